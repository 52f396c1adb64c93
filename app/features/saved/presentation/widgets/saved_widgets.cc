/*
 * Builds the saved screen's three widgets: the radio card with its pulsing dot, the Play All
 * banner and the card for one saved item. Each widget is laid out once in its constructor and then
 * refreshed through update(), which rewrites its texts, icons and visibility from the localisation
 * and the flags it is given. The constructors call update themselves, so a new widget is already
 * filled. The dot's pulse is quantised to kStepsEachWay levels each way: stepDot, called by the
 * on-screen stepper, repaints only when the level changes and returns the delay to the next
 * change. The item card fades between full and listened opacity on the frame clock.
 */
#include "app/features/saved/presentation/widgets/saved_widgets.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/utils/headline_text.h"
#include "engine/assets.h"

namespace vantrel {

namespace {

// Ease in and out, so the pulse and the fade slow down at their ends.
double ease(double t) {
  // Example: ease(0.25) = 2 × 0.0625 = 0.125, ease(0.5) = 0.5, ease(0.75) = 1 − 0.25 / 2 = 0.875;
  // the two halves meet at 0.5 and the curve is symmetric about it.
  return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

// The t in 0..1 at which ease(t) reaches v in 0..1.
double easeInverse(double v) {
  // Undoes each half of ease on its own, e.g. v = 0.125 gives sqrt(0.0625) = 0.25; the branch
  // point 0.5 maps to 0.5 either way.
  return v < 0.5 ? std::sqrt(v / 2) : 1 - std::sqrt(2 * (1 - v)) / 2;
}

// The times in one cycle of the pulse (0 up to 2 × kPulseMs) at which the dot's opacity reaches
// one of its levels, rounded up to the millisecond so the level has been reached when the step
// runs.
const std::vector<int64_t>& dotStepTimes() {
  // Built once on first use and shared by every card, since the times depend only on the class
  // constants.
  static const std::vector<int64_t> times = [] {
    constexpr int n = InstantRadioCard::kStepsEachWay;
    constexpr int64_t way = InstantRadioCard::kPulseMs;
    std::vector<int64_t> t;
    for (int k = 0; k <= n; ++k) {
      // With 6 levels and 900 ms each way, k = 1 gives sqrt(1/12) × 900 ≈ 259.8 ms up and ≈ 1540.2
      // ms down, rounded up to 260 and 1541. The 1e-9 taken off first keeps a time that is whole
      // up to floating error from landing a millisecond late. k = 3 gives 450 and 1350.
      const double up = easeInverse(double(k) / n) * way;
      for (double at : {up, 2 * way - up})  // on the way up, and the same level on the way down
        t.push_back(static_cast<int64_t>(std::ceil(at - 1e-9)));
    }
    // Sorting and dropping repeats removes the second 900, where the top turn is reached once.
    // After the pop a cycle holds 12 step times: 0, six on the way up ending at 900, and five on
    // the way down.
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    // The last element is 1800, level 0 on the way down; without it every time stays inside the
    // phase range 0..1799, and that step is reached through msToNextDotStep's wrap to the next
    // cycle's 0.
    t.pop_back();  // the cycle's end is the next cycle's start
    return t;
  }();
  return times;
}

}  // namespace

InstantRadioCard::InstantRadioCard(const AppLocalizations& texts, std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), onTap_(std::move(onTap)) {
  get_style_context()->add_class("vt-glass");
  get_style_context()->add_class("vt-radio-card");
  dot_.set_size_request(8, 8);
  dot_.set_valign(Gtk::ALIGN_CENTER);
  badge_.get_style_context()->add_class("vt-radio-badge");
  badgeRow_.pack_start(dot_, false, false);
  badgeRow_.pack_start(badge_, false, false);
  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-radio-title");
  subtitle_.set_xalign(0.0);
  subtitle_.set_line_wrap(true);
  subtitle_.get_style_context()->add_class("vt-body-medium");
  buttonRow_.set_halign(Gtk::ALIGN_CENTER);
  buttonRow_.pack_start(buttonIcon_, false, false);
  buttonRow_.pack_start(buttonLabel_, false, false);
  button_.add(buttonRow_);
  button_.get_style_context()->add_class("vt-accent-button");
  button_.get_style_context()->add_class("vt-radio-button");
  // onTap_ may be empty; a click then does nothing.
  button_.signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  pack_start(badgeRow_, false, false);
  pack_start(title_, false, false);
  pack_start(subtitle_, false, false);
  pack_start(button_, false, false);
  // Starts with the start label and icon until the owner reports the radio on air.
  update(texts, false);
  show_all_children();
}

void InstantRadioCard::drawDot(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  const double w = width, h = height;
  // A full circle with half the shorter side as radius, so a non-square allocation still draws a
  // round dot; only the alpha changes between repaints.
  cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
  cr->set_source_rgba(0xFF / 255.0, 0x3B / 255.0, 0x5C / 255.0, dotOpacity_);
  cr->fill();
}

double InstantRadioCard::dotOpacityAt(int64_t ms) {
  const int64_t cycle = 2 * kPulseMs;
  // % keeps the sign of ms, so a negative ms gives a negative phase; adding the cycle brings it
  // into 0..1799, e.g. −100 becomes 1700.
  int64_t phase = ms % cycle;
  if (phase < 0) phase += cycle;
  // Folds the cycle into one ramp: phase 450 gives 0.5 and phase 1350 gives (1800 − 1350) / 900 =
  // 0.5 too, so both reach 0.35 + 0.65 × ease(0.5) = 0.675.
  const double up = phase <= kPulseMs ? static_cast<double>(phase) / kPulseMs
                                      : static_cast<double>(cycle - phase) / kPulseMs;
  return kDimOpacity + (1.0 - kDimOpacity) * ease(up);
}

int64_t InstantRadioCard::msToNextDotStep(int64_t ms) {
  const int64_t cycle = 2 * kPulseMs;
  int64_t phase = ms % cycle;
  if (phase < 0) phase += cycle;
  const auto& times = dotStepTimes();
  // upper_bound finds the first step strictly after the phase, so a call made exactly at a step
  // waits for the next one instead of returning 0. Example: phase 0 gives 260; phase 1700 lies
  // past the last step (1541) and wraps to 1800 + 0 − 1700 = 100.
  const auto next = std::upper_bound(times.begin(), times.end(), phase);
  return (next == times.end() ? cycle + times.front() : *next) - phase;
}

// Only the dot's own square is repainted, straight onto the window when it can be: no restyle,
// no new layout, no frame of the window.
engine::Millis InstantRadioCard::stepDot(int64_t nowMs) {
  // The first step fixes the pulse's origin, so the dot begins dim, at level 0, whenever stepping
  // first runs.
  if (pulseStart_ < 0) pulseStart_ = nowMs;
  const int64_t ms = nowMs - pulseStart_;
  // Shown at the level reached (a step runs when one is), so each level looks the same every
  // cycle and its square can be kept.
  const int level = static_cast<int>(
      std::lround((dotOpacityAt(ms) - kDimOpacity) / (1.0 - kDimOpacity) * kStepsEachWay));
  // Because step times are rounded up, the opacity has just reached level k when a step runs and
  // the rounding gives k. The dot is redrawn only when that quantised opacity differs from the one
  // drawn.
  const double opacity = kDimOpacity + (1.0 - kDimOpacity) * level / kStepsEachWay;
  if (opacity != dotOpacity_) {
    dotOpacity_ = opacity;
    dotPaint_.repaint(level);
  }
  // The delay returned is how long the stepper waits before calling stepDot again.
  return engine::Millis(msToNextDotStep(ms));
}

// onAir picks only the button's label and icon; the badge, title and subtitle are rewritten on
// every call, so a language change reaches them too.
void InstantRadioCard::update(const AppLocalizations& texts, bool onAir) {
  onAir_ = onAir;
  badge_.set_text(std::string(texts.radioBadge()));
  title_.set_text(std::string(texts.radioTitle()));
  subtitle_.set_text(std::string(texts.radioSubtitle()));
  buttonLabel_.set_text(std::string(onAir ? texts.radioStop() : texts.radioStart()));
  buttonIcon_.set_from_icon_name(
      onAir ? "media-playback-pause-symbolic" : "media-playback-start-symbolic",
      Gtk::ICON_SIZE_BUTTON);
}

PlayAllBanner::PlayAllBanner(const AppLocalizations& texts, std::function<void()> onTap)
    : onTap_(std::move(onTap)) {
  get_style_context()->add_class("vt-play-all");
  set_relief(Gtk::RELIEF_NONE);
  circle_.get_style_context()->add_class("vt-play-all-circle");
  circle_.set_size_request(48, 48);
  circle_.set_valign(Gtk::ALIGN_CENTER);
  // If the mark image cannot be loaded, the Glib error is caught and a themed playlist icon is
  // shown in its place.
  try {
    mark_.set(Gdk::Pixbuf::create_from_file(engine::assetPath("assets/VTL2.png"), 28, 28, true));
  } catch (const Glib::Error&) {
    mark_.set_from_icon_name("media-playlist-consecutive-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  }
  pause_.set_from_icon_name("media-playback-pause-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  // no_show_all keeps show_all_children from showing both images; update alone decides which one
  // is visible.
  for (auto* image : {&mark_, &pause_}) {
    image->set_no_show_all(true);
    image->set_halign(Gtk::ALIGN_CENTER);
    image->set_valign(Gtk::ALIGN_CENTER);
    circle_.pack_start(*image, true, true);
  }
  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-play-all-title");
  line_.set_xalign(0.0);
  line_.get_style_context()->add_class("vt-body-medium");
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, false, false);
  texts_.pack_start(line_, false, false);
  row_.pack_start(circle_, false, false);
  row_.pack_start(texts_, true, true);
  add(row_);
  signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  update(texts, 0, false);
  show_all_children();
}

void PlayAllBanner::update(const AppLocalizations& texts, int count, bool showsPause) {
  showsPause_ = showsPause;
  title_.set_text(std::string(texts.savedPlayAll()));
  // The count goes directly before the localised suffix with nothing between them, so the suffix
  // carries its own spacing.
  line_.set_text(std::to_string(count) + std::string(texts.savedPlayAllLine()));
  mark_.set_visible(!showsPause);
  pause_.set_visible(showsPause);
  // The whole banner is one button: its name carries the count a sighted listener reads.
  const std::string name = std::string(showsPause ? texts.controlPause() : texts.savedPlayAll()) +
                           ", " + line_.get_text();
  // When no accessible object is returned, the name is left unset.
  if (auto a = get_accessible()) a->set_name(name);
}

SavedItemCard::SavedItemCard(FeedItemPtr item, const AppLocalizations& texts, SavedItemLook look,
                             SavedItemActions actions)
    : item_(std::move(item)),
      actions_(std::move(actions)),
      listen_("media-playback-start-symbolic", std::string(texts.feedListen()), {.compact = true}),
      read_("accessories-dictionary-symbolic", std::string(texts.savedRead()), {.compact = true}),
      share_("emblem-shared-symbolic",
             item_->isSegment() ? std::optional<std::string>(std::string(texts.feedShare()))
                                : std::nullopt,
             {.compact = true}) {
  get_style_context()->add_class("vt-saved-card");
  set_visible_window(false);
  // Whether the first item is a segment decides whether icon_ or picture_ is made, and only that
  // one; update uses icon_ only when it exists.
  if (item_->isSegment()) {
    icon_ = std::make_unique<SegmentCategoryIcon>(*item_);
    top_.pack_start(*icon_, false, false);
  } else {
    ArticleImage::Options options;
    options.width = kPictureSize;
    options.height = kPictureSize;
    options.decodeWidth = 228;
    options.radius = 10;
    options.fallbackIconSize = 28;
    picture_ = std::make_unique<ArticleImage>(item_->imageUrl, options);
    picture_->set_valign(Gtk::ALIGN_START);
    top_.pack_start(*picture_, false, false);
  }
  source_.set_xalign(0.0);
  source_.set_ellipsize(Pango::ELLIPSIZE_END);
  source_.get_style_context()->add_class("vt-saved-source");
  title_.set_xalign(0.0);
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_.set_lines(2);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("vt-saved-title");
  description_.set_xalign(0.0);
  description_.set_line_wrap(true);
  description_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  description_.set_lines(2);
  description_.set_ellipsize(Pango::ELLIPSIZE_END);
  description_.get_style_context()->add_class("vt-card-description");
  description_.set_no_show_all(true);
  for (auto* label : {&source_, &title_, &description_}) label->set_width_chars(1);
  textColumn_.pack_start(source_, false, false);
  textColumn_.pack_start(title_, false, false);
  textColumn_.pack_start(description_, false, false);
  top_.pack_start(textColumn_, true, true);

  // read_, description_ and remove_ are kept out of show_all_children by no_show_all, so update
  // alone decides whether each shows.
  read_.set_no_show_all(true);
  // Labelled buttons share the row; the article's icon-only Share keeps its own small width.
  actionsRow_.pack_start(listen_, true, true);
  actionsRow_.pack_start(read_, true, true);
  // Share expands like the others only for a segment, which gives it a label; an article's Share
  // was built without one.
  actionsRow_.pack_start(share_, item_->isSegment(), item_->isSegment());
  column_.pack_start(top_, false, false);
  column_.pack_start(actionsRow_, false, false);
  column_.get_style_context()->add_class("vt-saved-card-body");
  layer_.add(column_);

  auto* x = Gtk::manage(new Gtk::Image());
  x->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  remove_.add(*x);
  remove_.set_relief(Gtk::RELIEF_NONE);
  remove_.get_style_context()->add_class("vt-saved-remove");
  remove_.set_halign(Gtk::ALIGN_END);
  remove_.set_valign(Gtk::ALIGN_START);
  remove_.set_margin_top(6);
  remove_.set_margin_end(6);
  remove_.set_no_show_all(true);
  // The close image sits inside remove_, which show_all_children skips, so it is shown here;
  // remove_ then shows or hides as a whole.
  x->show();
  layer_.add_overlay(remove_);
  add(layer_);

  listen_.signal_clicked().connect([this] {
    if (actions_.listen) actions_.listen(item_);
  });
  read_.signal_clicked().connect([this] {
    if (actions_.read) actions_.read(item_);
  });
  share_.signal_clicked().connect([this] {
    if (actions_.share) actions_.share(item_);
  });
  remove_.signal_clicked().connect([this] {
    if (actions_.remove) actions_.remove(item_);
  });
  show_all_children();
  // The negative target also defeats update's early return, so the first update always fills the
  // card.
  targetOpacity_ = -1;  // the first update sets the opacity without a fade
  update(item_, texts, look);
}

SavedItemCard::~SavedItemCard() {
  // The tick callback captures this; removing it keeps it from running on a destroyed card.
  if (fadeTick_) remove_tick_callback(fadeTick_);
}

void SavedItemCard::update(FeedItemPtr item, const AppLocalizations& texts, SavedItemLook look) {
  // Playback publishes many states; a card whose item, texts and look stay is left alone.
  if (item == item_ && &texts == texts_ && look == look_ && targetOpacity_ >= 0) return;
  texts_ = &texts;
  item_ = std::move(item);
  look_ = look;
  const std::string code(texts.languageCode());
  if (item_->isSegment()) {
    source_.set_text(std::string(texts.savedSegmentSource()));
    if (icon_) icon_->setItem(*item_);
  } else {
    // Example shape: the source name, a spaced bullet, then the time ago in the interface
    // language.
    source_.set_text(item_->sourceName + "  •  " + item_->displayTimeAgoFor(code));
  }
  title_.set_text(formatHeadlineNoWidow(item_->titleFor(code)));
  const bool article = !item_->isSegment();
  description_.set_text(article ? item_->descriptionFor(code) : std::string());
  // The description shows only for an article whose text in the interface language is not empty.
  description_.set_visible(article && !description_.get_text().empty());
  read_.setLabel(std::string(texts.savedRead()));
  read_.set_visible(article);
  if (item_->isSegment()) share_.setLabel(std::string(texts.feedShare()));
  share_.set_tooltip_text(std::string(texts.feedShare()));
  if (auto a = share_.get_accessible()) a->set_name(std::string(texts.feedShare()));
  listen_.setLabel(std::string(look.playing ? texts.feedPlaying() : texts.feedListen()));
  listen_.setIcon(look.playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic");
  listen_.setSelected(look.playing);
  remove_.set_tooltip_text(std::string(texts.savedRemove()));
  if (auto a = remove_.get_accessible()) a->set_name(std::string(texts.savedRemove()));
  remove_.set_visible(!look.listened);
  // The text keeps clear of the remove button while it is there.
  textColumn_.set_margin_end(look.listened ? 0 : 28);
  auto style = get_style_context();
  if (look.selected) {
    style->add_class("vt-selected");
  } else {
    style->remove_class("vt-selected");
  }
  // Heads for 0.45 when listened, else full opacity; how it gets there is up to fadeTo.
  fadeTo(look.listened ? kListenedOpacity : 1.0);
}

void SavedItemCard::fadeTo(double opacity) {
  // The first call snaps to the opacity with no animation.
  if (targetOpacity_ < 0) {
    targetOpacity_ = opacity;
    set_opacity(opacity);
    return;
  }
  if (opacity == targetOpacity_) return;
  targetOpacity_ = opacity;
  // A new target restarts the fade from the current opacity, so reversing mid-fade does not jump;
  // fadeStart_ = −1 makes the next frame the new start.
  fadeFrom_ = get_opacity();
  fadeStart_ = -1;
  // A running tick reads fadeFrom_, targetOpacity_ and fadeStart_ afresh on each frame, so it
  // carries the restarted fade and no second callback is added.
  if (fadeTick_) return;
  fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // The frame clock counts microseconds; dividing by 1000 gives the milliseconds kFadeMs is in.
    const int64_t now = clock->get_frame_time() / 1000;
    if (fadeStart_ < 0) fadeStart_ = now;
    const double t = std::min(1.0, static_cast<double>(now - fadeStart_) / kFadeMs);
    // Example: fading 1.0 → 0.45, at 140 ms t = 0.5 and ease gives 0.5, so opacity is 0.725; at
    // 280 ms t is 1, opacity is 0.45 and the callback ends.
    set_opacity(fadeFrom_ + (targetOpacity_ - fadeFrom_) * ease(t));
    if (t < 1.0) return true;
    // Clearing fadeTick_ lets a later fadeTo add a fresh callback and lets the destructor skip
    // removal.
    fadeTick_ = 0;
    return false;
  });
}

}  // namespace vantrel
