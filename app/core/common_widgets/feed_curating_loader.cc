/*
 * Shows the feed's loading view: three pulsing dots over a label. Each dot's look is computed from
 * the monotonic clock at every draw rather than stored, and the ticker queues a redraw on each
 * frame.
 */
#include "app/core/common_widgets/feed_curating_loader.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

FeedCuratingLoader::Dot FeedCuratingLoader::dotAt(int index, double v) {
  // Each dot lags the previous one by 0.15 of a cycle. Before its turn a dot rests at t = 0; for
  // example dot 2 at v = 0.2 gives t = 0, s = 0.5, opacity 0.675 and scale 0.8.
  const double t = std::clamp(v - 0.15 * index, 0.0, 1.0);
  const double s = (std::sin(2 * M_PI * t) + 1) / 2;
  return Dot{0.35 + 0.65 * s, 0.6 + 0.4 * s};
}

FeedCuratingLoader::FeedCuratingLoader(const std::string& text)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("vt-curating-loader");
  constexpr int gap = 8;
  dots_.set_size_request(3 * kDotSize + 2 * gap, kDotSize);
  dots_.set_halign(Gtk::ALIGN_CENTER);
  dots_.signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double v = static_cast<double>((g_get_monotonic_time() / 1000) % kCycleMs) / kCycleMs;
    for (int i = 0; i < 3; ++i) {
      const Dot dot = dotAt(i, v);
      const double cx = kDotSize / 2.0 + i * (kDotSize + gap);
      const double r = kDotSize / 2.0 * dot.scale;
      cr->set_source_rgba(0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0, dot.opacity);
      cr->arc(cx, kDotSize / 2.0, r, 0, 2 * M_PI);
      cr->fill();
    }
    return true;
  });
  label_.set_text(text);
  label_.get_style_context()->add_class("vt-body-medium");
  pack_start(dots_, false, false);
  pack_start(label_, false, false);
  show_all_children();
}

}  // namespace vantrel
