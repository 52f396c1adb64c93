#include "app/core/common_widgets/glass.h"

#include <fmt/format.h>

namespace vantrel {

GlassCard::GlassCard(Gtk::Widget& child, Options options) {
  set_visible_window(false);
  get_style_context()->add_class("vt-glass");
  if (options.extraShadow) get_style_context()->add_class("vt-glass-raised");
  set_margin_start(options.margin);
  set_margin_end(options.margin);
  set_margin_top(options.margin);
  set_margin_bottom(options.margin);
  // Radius, padding, border and opacity differ per card, so each card carries its own small rule.
  std::string rule = fmt::format("* {{ border-radius: {}px; padding: {}px; ", options.radius,
                                 options.padding);
  if (options.borderColor) rule += fmt::format("border: 1.2px solid {}; ", *options.borderColor);
  if (options.opacity < 1.0) rule += fmt::format("opacity: {:.3f}; ", options.opacity);
  rule += "}";
  css_ = Gtk::CssProvider::create();
  css_->load_from_data(rule);
  get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  add(child);
  child.show();
}

GlassCard::~GlassCard() = default;

GlassActionButton::GlassActionButton(const std::string& iconName, std::optional<std::string> label,
                                     Look look)
    : look_(look) {
  auto style = get_style_context();
  style->add_class("vt-glass-button");
  if (look.primary) style->add_class("vt-primary");
  if (look.compact) style->add_class("vt-compact");
  setIcon(iconName);
  row_.set_spacing(look.compact ? 4 : 6);
  row_.set_halign(Gtk::ALIGN_CENTER);
  row_.pack_start(icon_, false, false);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_lines(1);
  row_.pack_start(label_, false, false);
  add(row_);
  if (label) {
    setLabel(*label);
  } else {
    style->add_class("vt-icon-only");
  }
  setSelected(look.selected);
  show_all_children();
  label_.set_visible(label.has_value());
}

void GlassActionButton::setSelected(bool selected) {
  look_.selected = selected;
  if (selected) {
    get_style_context()->add_class("vt-selected");
  } else {
    get_style_context()->remove_class("vt-selected");
  }
}

void GlassActionButton::setLabel(const std::string& text) {
  label_.set_text(text);
  label_.set_visible(!text.empty());
  if (auto accessible = get_accessible()) accessible->set_name(text);
}

void GlassActionButton::setIcon(const std::string& iconName) {
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(look_.compact ? 14 : 18);
}

}  // namespace vantrel
