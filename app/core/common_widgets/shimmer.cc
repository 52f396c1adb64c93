/*
 * Draws grey loading placeholders shaped like the real content. ShimmerBox paints a rounded
 * rectangle in the theme's base colour, with a lighter band whose place comes from the monotonic
 * clock. The placeholder layouts use shimmer() and row() to pack such boxes into boxes with the
 * sizes their real cards use. on_draw only reads the clock, so the redraws that move the band come
 * from elsewhere.
 */
#include "app/core/common_widgets/shimmer.h"

#include <cmath>

namespace vantrel {

namespace {

Gdk::RGBA lookup(const Glib::RefPtr<Gtk::StyleContext>& style, const char* name,
                 const char* fallback) {
  Gdk::RGBA color;
  // When the theme does not define the named colour, the fallback hex is used.
  if (!style->lookup_color(name, color)) color.set(fallback);
  return color;
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r) {
  // The radius is capped at half of each side: a 70 by 22 chip with radius 11 becomes a pill with
  // round ends.
  r = std::min({r, w / 2, h / 2});
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  cr->arc(w - r, h - r, r, 0, M_PI / 2);
  cr->arc(r, h - r, r, M_PI / 2, M_PI);
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

ShimmerBox* shimmer(Gtk::Box& into, std::optional<int> width, int height, double radius,
                    bool expand = false) {
  auto* box = Gtk::manage(new ShimmerBox(width, height, radius));
  // Without start alignment the box's fill would stretch a fixed width; aligning start keeps the
  // outline at its natural width.
  if (width) box->set_halign(Gtk::ALIGN_START);
  into.pack_start(*box, expand, expand);
  return box;
}

Gtk::Box* row(Gtk::Box& into, int spacing) {
  auto* r = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, spacing));
  into.pack_start(*r, false, false);
  return r;
}

}  // namespace

ShimmerBox::ShimmerBox(std::optional<int> width, int height, double radius)
    : radius_(radius), width_(width) {
  set_size_request(-1, height);
  // Without a width the natural width is 0, so the box must expand to be seen.
  if (!width) set_hexpand(true);
  get_style_context()->add_class("vt-shimmer");
}

// A fixed width is what the outline asks for, not what it insists on: in a column narrower than
// the real content would be, the outline gives way instead of widening the whole window.
void ShimmerBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  natural = width_.value_or(0);
  minimum = std::min(natural, kMinimumWidth);
}

ShimmerBox::~ShimmerBox() = default;

bool ShimmerBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  auto style = get_style_context();
  const auto base = lookup(style, "vt_shimmer_base", "#212121");
  const auto light = lookup(style, "vt_shimmer_highlight", "#424242");
  roundedRect(cr, w, h, radius_);
  cr->clip();
  // The band's place follows the clock, so every placeholder on screen sweeps in step.
  const double phase = static_cast<double>((g_get_monotonic_time() / 1000) % kSweepMs) / kSweepMs;
  const double span = std::max(w, 200.0);
  // With w = 100, span is 200 and x goes from -200 to 300, so the band enters wholly from the left
  // and leaves wholly past the right edge.
  const double x = -span + phase * (w + 2 * span);
  auto gradient = Cairo::LinearGradient::create(x, 0, x + span, 0);
  gradient->add_color_stop_rgb(0.0, base.get_red(), base.get_green(), base.get_blue());
  gradient->add_color_stop_rgb(0.5, light.get_red(), light.get_green(), light.get_blue());
  gradient->add_color_stop_rgb(1.0, base.get_red(), base.get_green(), base.get_blue());
  cr->set_source_rgb(base.get_red(), base.get_green(), base.get_blue());
  cr->paint();
  cr->set_source(gradient);
  // Past its stops the gradient keeps its end colours, which are the base, so only the band shows
  // lighter.
  cr->paint();
  // Returning true stops other draw handlers from painting over the placeholder.
  return true;
}

FeedCardShimmer::FeedCardShimmer() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  get_style_context()->add_class("vt-card-shimmer");
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  auto* picture = shimmer(*this, std::nullopt, 180, 14);
  // Keep the picture at 16:9 of the width it gets.
  picture->signal_size_allocate().connect([picture](Gtk::Allocation& a) {
    // A width of 640 wants 360. Differences of one pixel are ignored, so setting the request does
    // not start another round of allocations over rounding.
    const int wanted = a.get_width() * 9 / 16;
    int w = 0, h = 0;
    picture->get_size_request(w, h);
    if (wanted > 0 && std::abs(wanted - h) > 1) picture->set_size_request(-1, wanted);
  });
  auto* chips = row(*this, 8);
  shimmer(*chips, 70, 22, 11);
  shimmer(*chips, 90, 22, 11);
  shimmer(*this, std::nullopt, 18, 6);
  shimmer(*this, 220, 18, 6);
  shimmer(*this, std::nullopt, 12, 6);
  shimmer(*this, 260, 12, 6);
  auto* actions = row(*this, 10);
  for (int i = 0; i < 3; ++i) shimmer(*actions, 88, 34, 12);
  show_all_children();
}

FeedShimmerList::FeedShimmerList() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  for (int i = 0; i < 3; ++i) pack_start(*Gtk::manage(new FeedCardShimmer()), false, false);
  show_all_children();
}

SavedItemCardShimmer::SavedItemCardShimmer() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(12);
  shimmer(*this, 100, 100, 12);
  auto* text = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  pack_start(*text, true, true);
  shimmer(*text, std::nullopt, 16, 6);
  shimmer(*text, 160, 16, 6);
  shimmer(*text, 110, 12, 6);
  auto* actions = row(*text, 8);
  for (int i = 0; i < 3; ++i) shimmer(*actions, 32, 28, 10);
  show_all_children();
}

SegmentsShimmer::SegmentsShimmer() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_margin_start(16);
  set_margin_end(16);
  for (int section = 0; section < 2; ++section) {
    shimmer(*this, 160, 20, 6);
    auto* cards = row(*this, 12);
    // Each of the two sections is a title bar followed by a row of two tall card outlines.
    for (int i = 0; i < 2; ++i) shimmer(*cards, 200, 292, 18);
  }
  show_all_children();
}

}  // namespace vantrel
