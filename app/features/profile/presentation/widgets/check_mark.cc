/*
 * Paints the choice-list mark in on_draw from the one checked_ flag. setChecked changes that flag
 * and asks for a redraw.
 */
#include "app/features/profile/presentation/widgets/check_mark.h"

#include <cmath>

#include "app/core/theme/app_theme.h"

namespace vantrel {

CheckMark::CheckMark() {
  set_size_request(kSize, kSize);
  set_valign(Gtk::ALIGN_CENTER);
}

void CheckMark::setChecked(bool checked) {
  // Setting the same value again does not trigger a redraw.
  if (checked_ == checked) return;
  checked_ = checked;
  queue_draw();
}

bool CheckMark::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The radius comes from the shorter side, less one pixel, so the shape fits the allocation; at
  // 22 by 22 this gives r = 10, centred at (11, 11).
  const double size = std::min(get_allocated_width(), get_allocated_height());
  const double r = size / 2.0 - 1.0;
  const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  if (checked_) {
    const auto a = AppTheme::kAccent;
    cr->set_source_rgb(a.r / 255.0, a.g / 255.0, a.b / 255.0);
    cr->arc(cx, cy, r, 0, 2 * M_PI);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(2.2);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    // The tick's three points are fractions of r, so the tick scales with the widget.
    cr->move_to(cx - r * 0.45, cy + r * 0.02);
    cr->line_to(cx - r * 0.1, cy + r * 0.38);
    cr->line_to(cx + r * 0.48, cy - r * 0.32);
    cr->stroke();
  } else {
    // The unchecked ring uses the widget's foreground colour for its current state, at 35%
    // opacity.
    const auto fg = get_style_context()->get_color(get_state_flags());
    cr->set_source_rgba(fg.get_red(), fg.get_green(), fg.get_blue(), 0.35);
    cr->set_line_width(1.6);
    // Shrinking the radius by half the 1.6 line width keeps the stroke's outer edge at r, inside
    // the allocation.
    cr->arc(cx, cy, r - 0.8, 0, 2 * M_PI);
    cr->stroke();
  }
  return true;
}

}  // namespace vantrel
