#include "app/core/common_widgets/glass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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
  std::string rule =
      fmt::format("* {{ border-radius: {}px; padding: {}px; ", options.radius, options.padding);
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
  // A label that does not fit shrinks (down to 70 %); if it still does not fit, the icon makes way
  // for it, and only then is it cut with an ellipsis. The room is measured on the button, not the
  // label: a shrunk label must be able to grow back.
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    auto style = get_style_context();
    const auto state = style->get_state();
    const Gtk::Border padding = style->get_padding(state), border = style->get_border(state);
    const int chrome =
        padding.get_left() + padding.get_right() + border.get_left() + border.get_right();
    // The icon's drawn width can exceed its pixel size (theme padding); the last width it was
    // given counts, also while it is hidden.
    if (icon_.get_visible() && icon_.get_allocated_width() > 1) {
      iconWidth_ = icon_.get_allocated_width();
    }
    fitLabel(allocation.get_width() - chrome,
             std::max(iconWidth_, icon_.get_pixel_size()) + row_.get_spacing());
  });
}

void GlassActionButton::fitLabel(int room, int iconRoom) {
  if (label_.get_text().empty() || !label_.get_visible() || room <= 0) return;
  constexpr double kMinScale = 0.7;
  int natural = 0, height = 0;
  label_.create_pango_layout(label_.get_text())->get_pixel_size(natural, height);
  // Scaled text does not shrink exactly in proportion (hinting): keep a little slack.
  room -= 3;
  bool showIcon = true;
  double scale = 1.0;
  if (natural > room - iconRoom) {
    scale = static_cast<double>(room - iconRoom) / natural;
    if (scale < kMinScale) {
      showIcon = false;
      scale = std::clamp(static_cast<double>(room) / natural, kMinScale, 1.0);
    }
  }
  if (std::abs(scale - labelScale_) < 0.02 && showIcon == iconShown_) return;
  labelScale_ = scale;
  iconShown_ = showIcon;
  Pango::AttrList attributes;
  if (scale < 1.0) {
    auto attribute = Pango::Attribute::create_attr_scale(scale);
    attributes.insert(attribute);
  }
  // Changing the size inside an allocation would re-enter it: apply on the next turn.
  fitPending_.disconnect();
  fitPending_ = Glib::signal_idle().connect([this, attributes, showIcon]() mutable {
    label_.set_attributes(attributes);
    icon_.set_visible(showIcon);
    return false;
  });
}

GlassActionButton::~GlassActionButton() {
  fitPending_.disconnect();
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
