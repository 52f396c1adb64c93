/*
 * Implements a page stack on top of a Gtk::Stack. pages_ owns the pages from bottom to top, and
 * each new page is added as a stack child under a unique name. A page that leaves is moved to
 * leaving_ rather than destroyed. It is removed from the stack only when no transition runs:
 * either when the transition-running property turns false, or in an idle callback. Fade-scale is
 * animated by a 16 ms timer that drives opacity and margins instead of a GTK transition.
 */
#include "app/core/navigation/navigator.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

// With homogeneous sizing off, the stack sizes itself to the visible page rather than to its
// largest child.
Navigator::Navigator() {
  set_hhomogeneous(false);
  set_vhomogeneous(false);
  set_interpolate_size(false);
  // When a slide finishes, the pages kept around for it are removed.
  transitionDone_ = property_transition_running().signal_changed().connect([this] {
    if (!get_transition_running()) dropLeaving();
  });
}

// Disconnecting first keeps the timer and idle callbacks, which capture this, from running on a
// destroyed navigator.
Navigator::~Navigator() {
  transitionDone_.disconnect();
  fadeTick_.disconnect();
  idleDrop_.disconnect();
}

void Navigator::push(std::unique_ptr<Gtk::Widget> page, PageTransition transition,
                     WillPop willPop) {
  Gtk::Widget& widget = *page;
  // The counter only grows, so child names never collide, even while leaving pages are still in
  // the stack.
  add(widget, "page-" + std::to_string(++counter_));
  widget.show();
  pages_.push_back(Entry{std::move(page), std::move(willPop)});
  show(widget, transition, false);
}

void Navigator::replace(std::unique_ptr<Gtk::Widget> page, PageTransition transition) {
  std::unique_ptr<Gtk::Widget> old;
  if (!pages_.empty()) {
    old = std::move(pages_.back().widget);
    pages_.pop_back();
  }
  // The old top leaves pages_ before the push, so it never sits under the new page. It is retired
  // only after the new page is shown, which keeps it drawable during the slide.
  push(std::move(page), transition);
  if (old) retire(std::move(old));
}

void Navigator::pushAndRemoveAll(std::unique_ptr<Gtk::Widget> page, PageTransition transition) {
  // clear() makes the moved-from vector certainly empty. Every old page, not only the top one, is
  // retired after the new page is shown.
  std::vector<Entry> old = std::move(pages_);
  pages_.clear();
  push(std::move(page), transition);
  for (auto& entry : old) retire(std::move(entry.widget));
}

bool Navigator::pop() {
  // The last page is never popped, and a refusal from willPop leaves everything as it was.
  if (pages_.size() < 2) return false;
  if (pages_.back().willPop && !pages_.back().willPop()) return false;
  auto old = std::move(pages_.back().widget);
  pages_.pop_back();
  // The page below comes back with the backwards slide.
  show(*pages_.back().widget, PageTransition::slide, true);
  retire(std::move(old));
  return true;
}

int Navigator::indexOf(const Gtk::Widget& page) const {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].widget.get() == &page) return static_cast<int>(i);
  }
  return -1;
}

bool Navigator::removePage(const Gtk::Widget& page) {
  const int index = indexOf(page);
  if (index < 0) return false;
  // This is the top page: the page below it, if any, is shown with the backwards slide.
  if (static_cast<size_t>(index) + 1 == pages_.size()) {
    auto old = std::move(pages_.back().widget);
    pages_.pop_back();
    if (!pages_.empty()) show(*pages_.back().widget, PageTransition::slide, true);
    retire(std::move(old));
    return true;
  }
  // A page under the top one leaves without being seen.
  auto old = std::move(pages_[index].widget);
  pages_.erase(pages_.begin() + index);
  retire(std::move(old));
  dropLeavingSoon();
  return true;
}

bool Navigator::replacePage(const Gtk::Widget& page, std::unique_ptr<Gtk::Widget> next,
                            PageTransition transition) {
  const int index = indexOf(page);
  if (index < 0) return false;
  if (static_cast<size_t>(index) + 1 == pages_.size()) {
    replace(std::move(next), transition);
    return true;
  }
  // A page below the top is swapped in place: it is added and shown as a widget, but not made the
  // visible child.
  Gtk::Widget& widget = *next;
  add(widget, "page-" + std::to_string(++counter_));
  widget.show();
  auto old = std::move(pages_[index].widget);
  // The new page does not inherit the old page's willPop, so it never refuses a pop.
  pages_[index] = Entry{std::move(next), {}};
  retire(std::move(old));
  dropLeavingSoon();
  return true;
}

void Navigator::dropLeavingSoon() {
  // While a transition runs, the transition-running handler drops the pages when it ends, so no
  // idle callback is needed.
  if (get_transition_running()) return;
  idleDrop_.disconnect();
  // Any pending idle callback is replaced. The handler runs once, since it returns false, and
  // checks again because a transition may have started in between.
  idleDrop_ = Glib::signal_idle().connect([this] {
    if (!get_transition_running()) dropLeaving();
    return false;
  });
}

void Navigator::show(Gtk::Widget& page, PageTransition transition, bool backwards) {
  switch (transition) {
    case PageTransition::slide:
      set_transition_type(backwards ? Gtk::STACK_TRANSITION_TYPE_OVER_RIGHT
                                    : Gtk::STACK_TRANSITION_TYPE_OVER_LEFT);
      set_transition_duration(kSlideMs);
      break;
    case PageTransition::fadeScale:
      set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
      set_transition_duration(0);
      startFadeScale(page);
      break;
    case PageTransition::none:
      set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
      set_transition_duration(0);
      break;
  }
  set_visible_child(page);
  // No animation ran (none, fade-scale, or nothing mapped yet): leave the old pages at once
  // after this turn, when GTK no longer draws them.
  dropLeavingSoon();
}

void Navigator::retire(std::unique_ptr<Gtk::Widget> page) {
  if (!page) return;
  leaving_.push_back(std::move(page));
}

void Navigator::dropLeaving() {
  // Calling Gtk::Stack::remove by its qualified name runs the stack's own removal; clear() then
  // destroys the widgets through their unique_ptrs.
  for (auto& page : leaving_) Gtk::Stack::remove(*page);
  leaving_.clear();
}

// GTK 3 cannot scale a widget, so the growth from 95 % is drawn as margins shrinking to zero
// while the opacity rises; on screen it reads as the page settling into place.
void Navigator::startFadeScale(Gtk::Widget& page) {
  // A new fade cancels any earlier one still running.
  fadeTick_.disconnect();
  page.set_opacity(0.0);
  const gint64 start = g_get_monotonic_time();
  Gtk::Widget* target = &page;
  // The step stops as soon as the page is no longer in pages_, so a page that left mid-fade is not
  // animated further.
  auto step = [this, target, start]() -> bool {
    const bool stillHere = std::any_of(pages_.begin(), pages_.end(),
                                       [&](const Entry& e) { return e.widget.get() == target; });
    if (!stillHere) return false;
    const double t =
        std::clamp((g_get_monotonic_time() - start) / (kFadeScaleMs * 1000.0), 0.0, 1.0);
    const double eased = 1.0 - std::pow(1.0 - t, 3.0);  // ease-out cubic
    target->set_opacity(eased);
    // At t = 0, eased is 0 and shrink is (1 − 0.95) / 2 = 0.025, so on an 800-wide stack each side
    // margin is 20 px. At t = 1, shrink and all margins reach 0.
    const double shrink = (1.0 - (0.95 + 0.05 * eased)) / 2.0;
    const int w = get_allocated_width(), h = get_allocated_height();
    target->set_margin_start(static_cast<int>(w * shrink));
    target->set_margin_end(static_cast<int>(w * shrink));
    target->set_margin_top(static_cast<int>(h * shrink));
    target->set_margin_bottom(static_cast<int>(h * shrink));
    // Returning false once t reaches 1 ends the timeout.
    return t < 1.0;
  };
  // Running one step at once gives the first frame its opacity and margins before the timer first
  // fires.
  step();
  fadeTick_ = Glib::signal_timeout().connect(step, 16);
}

}  // namespace vantrel
