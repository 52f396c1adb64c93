/*
 * Sizes and draws the chip by hand. The name and age layouts and the padding-plus-border sum are
 * made when first needed and cached; set() and style changes reset those caches. Size requests
 * read only the caches. Allocation decides how wide the name may be drawn and gives its layout
 * that width to ellipsize at. Drawing then places the icon, the name and the age from that width,
 * so it relies on an allocation having happened first.
 */
#include "app/features/feed/presentation/widgets/source_chip.h"

#include <algorithm>

#include "app/core/common_widgets/self_drawn.h"

namespace vantrel {

SourceChip::SourceChip() {
  set_has_window(false);
  get_style_context()->add_class("vt-source-label");
}

void SourceChip::set(const std::string& source, const std::string& age) {
  // Unchanged text keeps the cached layouts and asks for no new size.
  if (source == source_ && age == age_) return;
  source_ = source;
  age_ = age;
  layouts_.reset();
  // Until the accessible object exists there is nothing to rename; get_accessible_vfunc names it
  // when it is made.
  if (accessibleMade_) get_accessible()->set_name(accessibleName());
  queue_resize();
}

std::string SourceChip::accessibleName() const {
  return age_.empty() ? source_ : source_ + " • " + age_;
}

Glib::RefPtr<Atk::Object> SourceChip::get_accessible_vfunc() {
  auto accessible = Gtk::Widget::get_accessible_vfunc();
  if (accessible && !accessibleMade_) {
    accessibleMade_ = true;
    accessible->set_role(Atk::ROLE_LABEL);
    // With both texts empty the name is left unset.
    if (!source_.empty() || !age_.empty()) accessible->set_name(accessibleName());
  }
  return accessible;
}

const SourceChip::Layouts& SourceChip::layouts() const {
  if (layouts_) return *layouts_;
  // Layouts are built lazily from const size queries, while create_pango_layout is not const.
  auto* self = const_cast<SourceChip*>(this);
  Layouts made;
  made.source = self->create_pango_layout(source_);
  made.source->set_single_paragraph_mode(true);
  made.source->set_ellipsize(Pango::ELLIPSIZE_END);
  made.source->get_pixel_size(made.sourceWidth, made.height);
  made.age = self->create_pango_layout(age_.empty() ? std::string() : "• " + age_);
  made.age->set_single_paragraph_mode(true);
  int ageHeight = 0;
  made.age->get_pixel_size(made.ageWidth, ageHeight);
  made.height = std::max(made.height, ageHeight);
  // As a label limited to so many characters: the font's average character width times that.
  const FontWidths& font = fontWidths(*self);
  // The average width is in Pango units, so the product is rounded up to pixels; the 64-bit cast
  // keeps it from overflowing. Example: an average of 7 px (7168 units) × 28 = 200704 units, which
  // gives 196 px.
  made.maxSourceWidth = PANGO_PIXELS_CEIL(static_cast<int64_t>(font.averageChar) * kMaxSourceChars);
  made.ellipsisWidth = font.ellipsis;
  layouts_ = std::move(made);
  return *layouts_;
}

Gtk::Border SourceChip::chrome() const {
  if (chrome_) return *chrome_;
  auto style = get_style_context();
  const auto state = style->get_state();
  const Gtk::Border padding = style->get_padding(state), border = style->get_border(state);
  Gtk::Border sum;
  sum.set_left(padding.get_left() + border.get_left());
  sum.set_right(padding.get_right() + border.get_right());
  sum.set_top(padding.get_top() + border.get_top());
  sum.set_bottom(padding.get_bottom() + border.get_bottom());
  chrome_ = sum;
  return sum;
}

int SourceChip::ageRoom() const {
  return age_.empty() ? 0 : kSpacing + layouts().ageWidth;
}

Gtk::SizeRequestMode SourceChip::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void SourceChip::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const Gtk::Border c = chrome();
  const auto& l = layouts();
  const int fixed = c.get_left() + c.get_right() + kIconSize + kSpacing + ageRoom();
  // At minimum the name may shrink to the ellipsis alone (or its own width if narrower); naturally
  // it is capped at the character limit, so a 250 px name asks for 196 px under the example above.
  minimum = fixed + std::min(l.sourceWidth, l.ellipsisWidth);
  natural = fixed + std::min(l.sourceWidth, l.maxSourceWidth);
}

void SourceChip::get_preferred_height_vfunc(int& minimum, int& natural) const {
  const Gtk::Border c = chrome();
  // The height never depends on the width, which matches the constant-size request mode.
  minimum = natural = c.get_top() + c.get_bottom() + std::max(kIconSize, layouts().height);
}

void SourceChip::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void SourceChip::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void SourceChip::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Widget::on_size_allocate(allocation);
  const Gtk::Border c = chrome();
  const int room =
      allocation.get_width() - c.get_left() - c.get_right() - kIconSize - kSpacing - ageRoom();
  const auto& l = layouts();
  // The name gets its capped width, cut further to the room left after icon, gaps and age;
  // negative room gives 0. Example: room 120, name 250, cap 196 gives 120.
  drawnSourceWidth_ = std::clamp(std::min(l.sourceWidth, l.maxSourceWidth), 0, std::max(room, 0));
  // A width shorter than the name makes Pango ellipsize it; -1 lifts any earlier width so a name
  // that now fits is drawn whole.
  l.source->set_width(drawnSourceWidth_ < l.sourceWidth ? drawnSourceWidth_ * PANGO_SCALE : -1);
}

void SourceChip::on_style_updated() {
  Gtk::Widget::on_style_updated();
  chrome_.reset();  // GTK asks for a new size itself when padding or border change
  // The layouts are rebuilt only when takeFontChange reports a change of font.
  if (!takeFontChange(*this, font_)) return;
  layouts_.reset();
  queue_resize();
}

bool SourceChip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto style = get_style_context();
  const int w = get_allocated_width(), h = get_allocated_height();
  style->render_background(cr, 0, 0, w, h);
  style->render_frame(cr, 0, 0, w, h);
  const Gtk::Border c = chrome();
  const int inner = h - c.get_top() - c.get_bottom();
  double x = c.get_left();
  if (auto icon = icon_.get(*this, "insert-link-symbolic", kIconSize)) {
    // Icon and text are each centred vertically in the space inside padding and border.
    const int y = c.get_top() + (inner - kIconSize) / 2;
    cr->save();
    cr->set_source(icon, x, y);
    cr->rectangle(x, y, kIconSize, kIconSize);
    cr->fill();
    cr->restore();
  }
  // The text keeps its place whether or not an icon was found.
  x += kIconSize + kSpacing;
  const auto& l = layouts();
  style->render_layout(cr, x, c.get_top() + (inner - l.height) / 2, l.source);
  if (!age_.empty()) {
    // The age follows the name as drawn, so it sits right after an ellipsized name rather than
    // after its full width.
    x += drawnSourceWidth_ + kSpacing;
    style->render_layout(cr, x, c.get_top() + (inner - l.height) / 2, l.age);
  }
  return false;
}

}  // namespace vantrel
