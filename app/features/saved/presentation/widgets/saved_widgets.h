#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/common_widgets/article_image.h"
#include "app/core/common_widgets/glass.h"
#include "app/core/common_widgets/in_place_repaint.h"
#include "app/core/common_widgets/on_screen_ticker.h"
#include "app/data/models/feed_item.h"
#include "app/features/segments/presentation/widgets/digest_components.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

// The card at the top of the saved page: a pulsing live dot, "Instant News Radio" and one button
// that starts feed radio, or pauses it while it is on air.
class InstantRadioCard : public Gtk::Box {
 public:
  // Each way of the dot's pulse.
  static constexpr int kPulseMs = 900;
  static constexpr double kDimOpacity = 0.35;
  // The dot is repainted each time its opacity has moved by a sixth of its swing (0.11): an 8-unit
  // dot still reads as a smooth pulse at that grain, at about 7 repaints a second on average
  // (closer together mid-swing, where the opacity moves fastest, sparse at the turns). Each
  // repaint wakes the otherwise idle client, and those wake-ups are nearly all it spends while
  // idle: about 0.29 % of a core at this grain against 0.37 % at tenths.
  static constexpr int kStepsEachWay = 6;

  InstantRadioCard(const AppLocalizations& texts, std::function<void()> onTap);

  void update(const AppLocalizations& texts, bool onAir);
  // The dot's opacity `ms` into the pulse: 0.35 at 0, 1.0 at 900, 0.35 again at 1800.
  static double dotOpacityAt(int64_t ms);
  // How long after `ms` into the pulse the dot is repainted next: when its opacity reaches the
  // next of the kStepsEachWay levels between 0.35 and 1.0 (the turns at 0 and 900 are levels).
  static int64_t msToNextDotStep(int64_t ms);

  bool onAir() const { return onAir_; }
  Gtk::Button& button() { return button_; }
  std::string buttonText() const { return buttonLabel_.get_text(); }
  double dotOpacity() const { return dotOpacity_; }
  Gtk::Widget& liveDot() { return dot_; }
  // The dot pulses (its steps run) only while the card is on screen.
  bool pulsing() const { return pulse_.running(); }
  const InPlaceRepaint& dotRepaints() const { return dotPaint_; }

 private:
  engine::Millis stepDot(int64_t nowMs);
  void drawDot(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

  std::function<void()> onTap_;
  bool onAir_ = false;
  double dotOpacity_ = kDimOpacity;
  int64_t pulseStart_ = -1;
  Gtk::Box badgeRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::DrawingArea dot_;
  Gtk::Label badge_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Button button_;
  Gtk::Box buttonRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image buttonIcon_;
  Gtk::Label buttonLabel_;
  InPlaceRepaint dotPaint_{
      dot_, [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) { drawDot(cr, w, h); }};
  OnScreenStepper pulse_{dot_, [this](int64_t nowMs) { return stepDot(nowMs); }};
};

// "Play All": a round gradient button (pause while a queue plays, the product mark otherwise), the
// title and "N stories • back-to-back". The whole banner is one button.
class PlayAllBanner : public Gtk::Button {
 public:
  PlayAllBanner(const AppLocalizations& texts, std::function<void()> onTap);
  void update(const AppLocalizations& texts, int count, bool showsPause);

  std::string lineText() const { return line_.get_text(); }
  std::string titleText() const { return title_.get_text(); }
  bool showsPause() const { return showsPause_; }

 private:
  std::function<void()> onTap_;
  bool showsPause_ = false;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box circle_;
  Gtk::Image mark_;
  Gtk::Image pause_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Label line_;
};

struct SavedItemLook {
  bool listened = false;
  bool playing = false;
  bool selected = false;
  bool operator==(const SavedItemLook&) const = default;
};

struct SavedItemActions {
  std::function<void(const FeedItemPtr&)> listen;
  std::function<void(const FeedItemPtr&)> read;
  std::function<void(const FeedItemPtr&)> share;
  std::function<void(const FeedItemPtr&)> remove;
};

// One saved item: the segment's category icon or the article's picture, the source line, the title
// and (for articles) the description, then Listen, Read (articles) and Share. An item not yet
// listened has a small remove button at the top right; a listened one fades to 45 %.
class SavedItemCard : public Gtk::EventBox {
 public:
  static constexpr int kPictureSize = 76;
  static constexpr double kListenedOpacity = 0.45;
  static constexpr int kFadeMs = 280;

  SavedItemCard(FeedItemPtr item, const AppLocalizations& texts, SavedItemLook look,
                SavedItemActions actions);
  ~SavedItemCard() override;

  void update(FeedItemPtr item, const AppLocalizations& texts, SavedItemLook look);

  const FeedItemPtr& item() const { return item_; }
  const SavedItemLook& look() const { return look_; }
  std::string sourceText() const { return source_.get_text(); }
  std::string titleText() const { return title_.get_text(); }
  std::string descriptionText() const {
    return description_.get_visible() ? std::string(description_.get_text()) : std::string();
  }
  bool removeShown() const { return remove_.get_visible(); }
  // The opacity the fade is heading for (the card reaches it within kFadeMs).
  double targetOpacity() const { return targetOpacity_; }
  Gtk::Button& listenButton() { return listen_; }
  Gtk::Button& readButton() { return read_; }
  Gtk::Button& shareButton() { return share_; }
  Gtk::Button& removeButton() { return remove_; }
  bool readShown() const { return read_.get_visible(); }
  SegmentCategoryIcon* segmentIcon() { return icon_.get(); }
  ArticleImage* picture() { return picture_.get(); }

 private:
  void fadeTo(double opacity);

  FeedItemPtr item_;
  const AppLocalizations* texts_ = nullptr;
  SavedItemLook look_;
  SavedItemActions actions_;
  double targetOpacity_ = 1.0;
  double fadeFrom_ = 1.0;
  int64_t fadeStart_ = -1;
  guint fadeTick_ = 0;

  Gtk::Overlay layer_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL, 12};
  std::unique_ptr<SegmentCategoryIcon> icon_;
  std::unique_ptr<ArticleImage> picture_;
  Gtk::Box textColumn_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label source_;
  Gtk::Label title_;
  Gtk::Label description_;
  Gtk::Box actionsRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  GlassActionButton listen_;
  GlassActionButton read_;
  GlassActionButton share_;
  Gtk::Button remove_;
};

}  // namespace vantrel
