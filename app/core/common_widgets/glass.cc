#include "app/core/common_widgets/glass.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/core/common_widgets/self_drawn.h"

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
    : iconName_(iconName), look_(look) {
  auto style = get_style_context();
  style->add_class("vt-glass-button");
  if (look.primary) style->add_class("vt-primary");
  if (look.compact) style->add_class("vt-compact");
  if (label) {
    setLabel(*label);
  } else {
    style->add_class("vt-icon-only");
  }
  setSelected(look.selected);
}

GlassActionButton::~GlassActionButton() = default;

std::pair<int, int> GlassActionButton::chrome() const {
  auto style = get_style_context();
  const auto state = style->get_state();
  const Gtk::Border padding = style->get_padding(state), border = style->get_border(state);
  return {padding.get_left() + padding.get_right() + border.get_left() + border.get_right(),
          padding.get_top() + padding.get_bottom() + border.get_top() + border.get_bottom()};
}

Glib::RefPtr<Pango::Layout> GlassActionButton::layout() const {
  if (!layout_) {
    layout_ = const_cast<GlassActionButton*>(this)->create_pango_layout(text_);
    layout_->set_single_paragraph_mode(true);
  }
  return layout_;
}

int GlassActionButton::labelNaturalWidth() const {
  if (text_.empty()) return 0;
  int width = 0, height = 0;
  layout()->get_pixel_size(width, height);
  return width;
}

int GlassActionButton::iconRoom() const {
  if (iconName_.empty()) return 0;
  return iconSize() + (text_.empty() ? 0 : spacing());
}

std::pair<int, int> GlassActionButton::contentWidths() const {
  if (text_.empty()) return {iconRoom(), iconRoom()};
  // Like an ellipsized label: at least the ellipsis, beside the icon.
  // The list asks every button's widths several times while it lays out: the font's widths are
  // looked up once per font.
  if (!fontWidths_) fontWidths_ = &fontWidths(*const_cast<GlassActionButton*>(this));
  return {iconRoom() + fontWidths_->ellipsis, iconRoom() + labelNaturalWidth()};
}

int GlassActionButton::contentHeight() const {
  int text = 0;
  if (!text_.empty()) {
    int width = 0;
    layout()->get_pixel_size(width, text);
  }
  return std::max(iconName_.empty() ? 0 : iconSize(), text);
}

void GlassActionButton::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // The button alone gives its chrome and the stylesheet's least size; the content comes on top.
  Gtk::Button::get_preferred_width_vfunc(minimum, natural);
  const int chromeWidth = chrome().first;
  const auto [least, full] = contentWidths();
  minimum = std::max(minimum, least + chromeWidth);
  natural = std::max(natural, full + chromeWidth);
}

void GlassActionButton::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Button::get_preferred_height_vfunc(minimum, natural);
  const int height = contentHeight() + chrome().second;
  minimum = std::max(minimum, height);
  natural = std::max(natural, height);
}

void GlassActionButton::get_preferred_height_for_width_vfunc(int /*width*/, int& minimum,
                                                             int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void GlassActionButton::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Button::on_size_allocate(allocation);
  fitLabel(allocation.get_width() - chrome().first);
}

void GlassActionButton::on_style_updated() {
  Gtk::Button::on_style_updated();
  if (!takeFontChange(*this, font_)) return;
  layout_.reset();
  fontWidths_ = nullptr;
  drawn_ = {};
  queue_resize();
}

void GlassActionButton::on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) {
  Gtk::Button::on_screen_changed(previous);
  layout_.reset();
  fontWidths_ = nullptr;
  drawn_ = {};
  queue_resize();
}

// A label that does not fit shrinks (down to 70 %); if it still does not fit, the icon makes way
// for it, and only then is it cut with an ellipsis. The room is measured on the button, so a shrunk
// label grows back as the button widens.
void GlassActionButton::fitLabel(int room) {
  if (text_.empty() || room <= 0) return;
  constexpr double kMinScale = 0.7;
  const int natural = labelNaturalWidth();
  if (natural <= 0) return;
  // Scaled text does not shrink exactly in proportion (hinting): keep a little slack.
  room -= 3;
  const int iconRoom = this->iconRoom();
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
  queue_draw();
}

bool GlassActionButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The button's background, border and focus ring.
  Gtk::Button::on_draw(cr);
  auto style = get_style_context();
  const auto state = style->get_state();
  const Gtk::Border padding = style->get_padding(state), border = style->get_border(state);
  const int left = padding.get_left() + border.get_left();
  const int top = padding.get_top() + border.get_top();
  const auto [chromeWidth, chromeHeight] = chrome();
  const int room = get_allocated_width() - chromeWidth;
  const int inner = get_allocated_height() - chromeHeight;
  if (room <= 0 || inner <= 0) return false;

  const bool icon = !iconName_.empty() && (iconShown_ || text_.empty());
  const int iconPart = icon ? iconRoom() : 0;
  Glib::RefPtr<Pango::Layout> text;
  int textWidth = 0, textHeight = 0;
  if (!text_.empty()) {
    // The label as drawn (scaled, cut to the room) is laid out again only when either changes.
    const int width = std::max(1, room - iconPart);
    if (!drawn_.layout || drawn_.width != width || drawn_.scale != labelScale_) {
      drawn_.layout = layout()->copy();
      if (labelScale_ < 1.0) {
        Pango::AttrList attributes;
        auto scale = Pango::Attribute::create_attr_scale(labelScale_);
        attributes.insert(scale);
        drawn_.layout->set_attributes(attributes);
      }
      drawn_.layout->set_ellipsize(Pango::ELLIPSIZE_END);
      drawn_.layout->set_width(width * PANGO_SCALE);
      drawn_.width = width;
      drawn_.scale = labelScale_;
    }
    text = drawn_.layout;
    text->get_pixel_size(textWidth, textHeight);
  }
  // The icon and the label side by side, centred in the content box.
  double x = left + std::max(0, (room - iconPart - textWidth) / 2);
  if (icon) {
    if (auto surface = icon_.get(*this, iconName_, iconSize())) {
      const int y = top + (inner - iconSize()) / 2;
      cr->save();
      cr->set_source(surface, x, y);
      cr->rectangle(x, y, iconSize(), iconSize());
      cr->fill();
      cr->restore();
    }
    x += iconPart;
  }
  if (text) style->render_layout(cr, x, top + (inner - textHeight) / 2, text);
  return false;
}

void GlassActionButton::setSelected(bool selected) {
  look_.selected = selected;
  if (selected) {
    get_style_context()->add_class("vt-selected");
  } else {
    get_style_context()->remove_class("vt-selected");
  }
}

Glib::RefPtr<Atk::Object> GlassActionButton::get_accessible_vfunc() {
  auto accessible = Gtk::Button::get_accessible_vfunc();
  if (accessible && !accessibleNamed_) {
    accessibleNamed_ = true;
    if (labelled_) accessible->set_name(text_);
  }
  return accessible;
}

void GlassActionButton::setLabel(const std::string& text) {
  labelled_ = true;
  if (accessibleNamed_) {
    if (auto accessible = get_accessible()) accessible->set_name(text);
  }
  if (text == text_) return;
  text_ = text;
  if (layout_) layout_->set_text(text_);
  drawn_ = {};
  // A new label may need another scale: it is fitted again at the allocation this asks for.
  labelScale_ = 1.0;
  iconShown_ = true;
  queue_resize();
}

void GlassActionButton::setIcon(const std::string& iconName) {
  if (iconName == iconName_) return;
  const bool resized = iconName_.empty() != iconName.empty();
  iconName_ = iconName;
  if (resized) {
    queue_resize();
  } else {
    queue_draw();
  }
}

}  // namespace vantrel
