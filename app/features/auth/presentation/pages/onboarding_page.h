#pragma once
// The first-run slides: three full-window pictures with a title and a line each, dots for where
// the listener is, and "Next" / "Get Started".

#include <gtkmm.h>

#include <array>
#include <string>

#include "app/features/auth/presentation/pages/account_flow.h"
#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

// One slide: its texts come from the text set, by slide.
struct OnboardingContent {
  AppLocalizations::Text (AppLocalizations::*title)() const;
  AppLocalizations::Text (AppLocalizations::*text)() const;
  const char* picture;
  account::PictureAnchor anchor;
};

const std::array<OnboardingContent, 3>& onboardingSlides();

// The row of dots: the current one long and in the accent colour, the change animated.
class SlideDots : public Gtk::DrawingArea {
 public:
  static constexpr int kAnimationMs = 300;
  explicit SlideDots(int count);
  ~SlideDots() override;
  void setCurrent(int index);
  int current() const { return current_; }
  // The width of each dot now (8 still, 24 current, in between while animating).
  double dotWidth(int index) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int count_;
  int current_ = 0;
  int previous_ = 0;
  double progress_ = 1.0;
  gint64 started_ = 0;
  sigc::connection tick_;
};

class OnboardingPage : public Gtk::Overlay {
 public:
  static constexpr int kNextMs = 500;
  static constexpr int kButtonHeight = 60;

  explicit OnboardingPage(AccountFlow& flow);
  ~OnboardingPage() override;

  int current() const { return current_; }
  int slideCount() const { return static_cast<int>(onboardingSlides().size()); }
  // Swiping (drag, wheel, arrow keys) lands on a slide.
  void showSlide(int index);
  // "Next" or, on the last slide, "Get Started".
  void pressButton();
  // Whether "Get Started" is storing the seen flag.
  bool finishing() const { return finishing_; }

  account::MainButton& button() { return button_; }
  SlideDots& dots() { return dots_; }
  Gtk::Stack& slides() { return slides_; }
  Gtk::Label& slideTitle(int index) { return *titles_[index]; }
  Gtk::Label& slideText(int index) { return *texts_[index]; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_scroll_event(GdkEventScroll* event) override;

 private:
  void applyTexts();
  void refresh();
  engine::Task<void> finish();

  AccountFlow& flow_;
  Gtk::Stack slides_;
  std::array<std::unique_ptr<Gtk::Overlay>, 3> slidePages_;
  std::array<std::unique_ptr<account::CoverPicture>, 3> pictures_;
  std::array<std::unique_ptr<Gtk::Label>, 3> titles_, texts_;
  std::array<std::unique_ptr<Gtk::Box>, 3> textBoxes_;
  Gtk::Box bottom_{Gtk::ORIENTATION_VERTICAL, 22};
  SlideDots dots_;
  account::MainButton button_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  int current_ = 0;
  bool finishing_ = false;
  gint64 lastWheel_ = 0;
  engine::Subscription languageSub_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
