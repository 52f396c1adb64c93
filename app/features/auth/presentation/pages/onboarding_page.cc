/*
 * Shows the first-run slides and moves between them. onboardingSlides is a fixed list; each slide
 * becomes a Gtk::Overlay with a cover picture and its texts, held in a Gtk::Stack. The dots and
 * the button sit in a separate overlay, so they stay put while slides move. Drags, keys, the wheel
 * and the button all go through showSlide, which clamps the index, and refresh then sets the
 * button text and the dots. On the last slide the button spawns finish, which stores the seen flag
 * and replaces the page with the login page.
 */
#include "app/features/auth/presentation/pages/onboarding_page.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace vantrel {

// Built once, on the first call. The order here is the slide order, and index i matches
// slidePages_[i] and the label arrays.
const std::array<OnboardingContent, 3>& onboardingSlides() {
  static const std::array<OnboardingContent, 3> slides{{
      {&AppLocalizations::onboardingSlide1Title, &AppLocalizations::onboardingSlide1Text,
       "assets/pic1.jpeg", account::PictureAnchor::centre},
      {&AppLocalizations::onboardingSlide2Title, &AppLocalizations::onboardingSlide2Text,
       "assets/pic2.jpeg", account::PictureAnchor::centre},
      {&AppLocalizations::onboardingSlide3Title, &AppLocalizations::onboardingSlide3Text,
       "assets/pic3.jpeg", account::PictureAnchor::topCentre},
  }};
  return slides;
}

namespace {
constexpr double kDotSmall = 8.0;
constexpr double kDotLarge = 24.0;
constexpr double kDotGap = 8.0;
}  // namespace

SlideDots::SlideDots(int count) : count_(count) {
  // One large dot plus count minus one small dots, each with a gap before it. For count 3 that is
  // 24 + 2 * (8 + 8) = 56 pixels wide and 8 high.
  set_size_request(static_cast<int>(kDotLarge + (count - 1) * (kDotSmall + kDotGap)), 8);
  set_halign(Gtk::ALIGN_START);
}

SlideDots::~SlideDots() {
  tick_.disconnect();
}

void SlideDots::setCurrent(int index) {
  // Repeated calls with the same index, as refresh makes, do not restart the animation.
  if (index == current_) return;
  previous_ = current_;
  current_ = index;
  progress_ = 0.0;
  started_ = g_get_monotonic_time();
  tick_.disconnect();
  // Ticks about every 16 ms and stops itself by returning false once progress_ reaches 1.
  // Disconnecting the old tick first keeps two timers from racing when slides change quickly.
  tick_ = Glib::signal_timeout().connect(
      [this] {
        progress_ =
            std::clamp((g_get_monotonic_time() - started_) / (kAnimationMs * 1000.0), 0.0, 1.0);
        queue_draw();
        return progress_ < 1.0;
      },
      16);
  queue_draw();
}

double SlideDots::dotWidth(int index) const {
  // Cubic ease-out. With progress_ at 0.5, eased is 1 - 0.125 = 0.875. The current dot is then 8 +
  // 16 * 0.875 = 22 wide and the previous one 24 - 14 = 10. The two always add up to 32, so the
  // row keeps its 56-pixel width.
  const double eased = 1.0 - std::pow(1.0 - progress_, 3.0);
  if (index == current_) return kDotSmall + (kDotLarge - kDotSmall) * eased;
  // Before any change, current_ and previous_ are both 0, and the current branch above wins.
  if (index == previous_ && progress_ < 1.0) return kDotLarge - (kDotLarge - kDotSmall) * eased;
  return kDotSmall;
}

bool SlideDots::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double h = 8.0;
  double x = 0.0;
  for (int i = 0; i < count_; ++i) {
    const double w = dotWidth(i);
    if (i == current_) {
      cr->set_source_rgb(0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0);
    } else {
      cr->set_source_rgba(1, 1, 1, 0.35);
    }
    const double r = h / 2.0;
    cr->begin_new_sub_path();
    // Two half circles of radius 4 joined by the closing path form a pill of width w. The next dot
    // starts w plus one gap further right.
    cr->arc(x + w - r, r, r, -M_PI / 2, M_PI / 2);
    cr->arc(x + r, r, r, M_PI / 2, 3 * M_PI / 2);
    cr->close_path();
    cr->fill();
    x += w + kDotGap;
  }
  return true;
}

// The dot count matches the three-element arrays and the slide list.
OnboardingPage::OnboardingPage(AccountFlow& flow) : flow_(flow), dots_(3), button_(kButtonHeight) {
  get_style_context()->add_class("vt-onboarding-page");
  set_can_focus(true);
  // Focus and these event masks let the overlay receive the key presses and scrolls handled below.
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::KEY_PRESS_MASK);
  slides_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  // The slide animation lasts kNextMs, the same span the wheel handler waits between turns.
  slides_.set_transition_duration(kNextMs);
  const auto& contents = onboardingSlides();
  for (size_t i = 0; i < contents.size(); ++i) {
    slidePages_[i] = std::make_unique<Gtk::Overlay>();
    pictures_[i] = std::make_unique<account::CoverPicture>(contents[i].picture, contents[i].anchor);
    slidePages_[i]->add(*pictures_[i]);
    titles_[i] = std::make_unique<Gtk::Label>();
    texts_[i] = std::make_unique<Gtk::Label>();
    titles_[i]->get_style_context()->add_class("vt-onboarding-title");
    texts_[i]->get_style_context()->add_class("vt-onboarding-text");
    for (auto* label : {titles_[i].get(), texts_[i].get()}) {
      label->set_xalign(0.0);
      label->set_line_wrap(true);
      label->set_max_width_chars(34);
    }
    textBoxes_[i] = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
    textBoxes_[i]->pack_start(*titles_[i], false, false);
    textBoxes_[i]->pack_start(*texts_[i], false, false);
    textBoxes_[i]->set_valign(Gtk::ALIGN_END);
    textBoxes_[i]->set_halign(Gtk::ALIGN_START);
    // Room under the text for the dots and the button, which stay while the slides move.
    textBoxes_[i]->set_margin_bottom(190);
    textBoxes_[i]->set_margin_start(64);
    textBoxes_[i]->set_margin_end(64);
    slidePages_[i]->add_overlay(*textBoxes_[i]);
    slides_.add(*slidePages_[i], "slide-" + std::to_string(i));
  }
  add(slides_);

  bottom_.set_valign(Gtk::ALIGN_END);
  bottom_.set_halign(Gtk::ALIGN_START);
  bottom_.set_margin_start(64);
  bottom_.set_margin_bottom(48);
  button_.set_size_request(420, kButtonHeight);
  button_.set_hexpand(false);
  button_.signal_clicked().connect([this] { pressButton(); });
  bottom_.pack_start(dots_, false, false);
  bottom_.pack_start(button_, false, false);
  add_overlay(bottom_);

  // A drag across the picture turns the slide: left for the next, right for the previous.
  drag_ = Gtk::GestureDrag::create(slides_);
  drag_->signal_drag_end().connect([this](double dx, double dy) {
    // A drag counts only if it moves at least 60 pixels sideways, and more sideways than up or
    // down. For example, dx of -80 and dy of 20 turns to the next slide. showSlide's clamp makes
    // drags past either end do nothing.
    if (std::abs(dx) < 60 || std::abs(dx) < std::abs(dy)) return;
    showSlide(current_ + (dx < 0 ? 1 : -1));
  });

  show_all_children();
  applyTexts();
  refresh();
  if (flow_.ports().listenLanguage) {
    languageSub_ = flow_.ports().listenLanguage([this](const Locale&) { applyTexts(); });
  }
  // Each time the page is mapped, keyboard focus lands on the button, so Return or space presses
  // it straight away.
  signal_map().connect([this] { button_.grab_focus(); });
}

OnboardingPage::~OnboardingPage() {
  // Cancelling the task keeps finish from resuming after the page is gone, which is what the
  // comment in finish relies on.
  tasks_.cancelAll();
}

void OnboardingPage::applyTexts() {
  const auto& t = flow_.texts();
  const auto& contents = onboardingSlides();
  for (size_t i = 0; i < contents.size(); ++i) {
    // The pointer to member picks each slide's getter on the current text set.
    titles_[i]->set_text(std::string((t.*contents[i].title)()));
    texts_[i]->set_text(std::string((t.*contents[i].text)()));
  }
  // Also puts the button text into the new language.
  refresh();
}

void OnboardingPage::refresh() {
  const auto& t = flow_.texts();
  const bool last = current_ == slideCount() - 1;
  // Only the last slide says "Get Started"; the others say "Next".
  button_.setText(std::string(last ? t.setupGetStarted() : t.onboardingNext()));
  button_.setBusy(finishing_);
  dots_.setCurrent(current_);
}

void OnboardingPage::showSlide(int index) {
  // Out-of-range indexes become the first or last slide, which then equals current_ and does
  // nothing.
  index = std::clamp(index, 0, slideCount() - 1);
  if (index == current_) return;
  current_ = index;
  slides_.set_visible_child(*slidePages_[index]);
  refresh();
}

void OnboardingPage::pressButton() {
  // Blocks a second finish while the seen flag is being stored.
  if (finishing_) return;
  if (current_ < slideCount() - 1) {
    showSlide(current_ + 1);
    return;
  }
  finishing_ = true;
  refresh();
  tasks_.spawn(finish());
}

engine::Task<void> OnboardingPage::finish() {
  std::exception_ptr error;
  try {
    // Without the port, the page moves straight on to the login page. Any exception is kept, so
    // that finishing_ is reset on both paths below.
    if (flow_.ports().markOnboardingSeen) co_await flow_.ports().markOnboardingSeen();
  } catch (...) {
    error = std::current_exception();
  }
  // The task dies with the page: here the page still exists.
  finishing_ = false;
  refresh();
  if (error) {
    // The slides stay; they are shown again at the next start.
    engine::reportUncaught(error);
    co_return;
  }
  // The page may have been removed while the flag was stored. Replacing it keeps the slides out of
  // the back stack under the login page.
  if (flow_.navigator().contains(*this)) {
    flow_.navigator().replacePage(*this, flow_.makeLogin());
  }
}

bool OnboardingPage::on_key_press_event(GdkEventKey* event) {
  // Right and Page Down go forward, Left and Page Up back. Both are consumed even at the ends;
  // other keys go to the base class.
  if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_Page_Down) {
    showSlide(current_ + 1);
    return true;
  }
  if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_Page_Up) {
    showSlide(current_ - 1);
    return true;
  }
  return Gtk::Overlay::on_key_press_event(event);
}

bool OnboardingPage::on_scroll_event(GdkEventScroll* event) {
  // One wheel notch (or one touchpad swipe) turns one slide.
  const gint64 now = g_get_monotonic_time();
  // Events within 500 ms of the last accepted turn are swallowed. A notch at 0 ms turns a slide,
  // one at 300 ms is ignored, and one at 600 ms turns again.
  if (now - lastWheel_ < kNextMs * 1000) return true;
  int step = 0;
  if (event->direction == GDK_SCROLL_DOWN || event->direction == GDK_SCROLL_RIGHT) step = 1;
  if (event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_LEFT) step = -1;
  // For smooth scrolling, the larger axis decides. Deltas under 0.5 are ignored and do not reset
  // the timer, so a slow drift can still build up to a turn later.
  if (event->direction == GDK_SCROLL_SMOOTH) {
    const double d =
        std::abs(event->delta_x) > std::abs(event->delta_y) ? event->delta_x : event->delta_y;
    if (std::abs(d) >= 0.5) step = d > 0 ? 1 : -1;
  }
  if (step == 0) return true;
  lastWheel_ = now;
  showSlide(current_ + step);
  return true;
}

}  // namespace vantrel
