/*
 * Shows the day's segments as a scrolled page: a header with heading, date subtitle and refresh
 * button, a first-run hint, and a stack that switches between a loading shimmer, an error with
 * retry, an empty notice and the loaded carousels. The controller drives the body: each state it
 * emits goes to onState, and a loaded state rebuilds the carousels from the fixed section list.
 * Language, playback and saved-set notices from the ports relabel or restyle what is already
 * built, and only a language notice whose normalized code differs from loadedCode_ starts a new
 * load. Card buttons call back into listen and toggleDigest, which turn clicks into playback
 * events, saved toggles or a login request through the ports.
 */
#include "app/features/segments/presentation/pages/segments_page.h"

#include "app/core/l10n/date_format.h"
#include "app/core/l10n/language_codes.h"

namespace vantrel {

// bloc_ reads ports_.repository after ports_ has been moved in, which works only because ports_ is
// declared before bloc_; hint_ calls ports_.texts() here, so the texts port must be set.
SegmentsPage::SegmentsPage(SegmentsPagePorts ports)
    : ports_(std::move(ports)),
      bloc_(std::make_unique<SegmentsBloc>(ports_.repository)),
      refreshButton_(kRefreshSpin, [this] { reload(); }),
      hint_(kHintKey, std::string(ports_.texts().segmentsHint()),
            std::string(ports_.texts().controlClose())) {
  get_style_context()->add_class("vt-segments-page");
  // The page scrolls only vertically; each carousel scrolls its own row sideways.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);

  heading_.set_xalign(0.0);
  heading_.get_style_context()->add_class("vt-headline");
  subtitle_.set_xalign(0.0);
  subtitle_.get_style_context()->add_class("vt-body-medium");
  titles_.pack_start(heading_, false, false);
  titles_.pack_start(subtitle_, false, false);
  headerRow_.set_margin_start(16);
  headerRow_.set_margin_end(12);
  headerRow_.set_margin_top(12);
  headerRow_.pack_start(titles_, true, true);
  headerRow_.pack_start(refreshButton_, false, false);

  error_.set_line_wrap(true);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.get_style_context()->add_class("vt-body-large");
  tryAgain_.get_style_context()->add_class("vt-accent-button");
  tryAgain_.set_halign(Gtk::ALIGN_CENTER);
  tryAgain_.signal_clicked().connect([this] { reload(); });
  errorBox_.set_margin_top(48);
  errorBox_.set_margin_start(24);
  errorBox_.set_margin_end(24);
  errorBox_.pack_start(error_, false, false);
  errorBox_.pack_start(tryAgain_, false, false);

  emptyIcon_.set_from_icon_name("weather-clear-night-symbolic", Gtk::ICON_SIZE_DIALOG);
  emptyIcon_.set_pixel_size(56);
  emptyIcon_.set_opacity(0.5);
  emptyText_.set_line_wrap(true);
  emptyText_.set_justify(Gtk::JUSTIFY_CENTER);
  emptyText_.get_style_context()->add_class("vt-body-medium");
  empty_.set_margin_top(48);
  empty_.set_margin_start(24);
  empty_.set_margin_end(24);
  empty_.pack_start(emptyIcon_, false, false);
  empty_.pack_start(emptyText_, false, false);

  sections_.set_margin_bottom(16);
  body_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  body_.set_transition_duration(150);
  // The stack takes the height of the visible child, not of its tallest child, so the short error
  // and empty views leave no blank space below.
  body_.set_vhomogeneous(false);
  // These child names are what bodyName() reports.
  body_.add(shimmer_, "loading");
  body_.add(errorBox_, "error");
  body_.add(empty_, "empty");
  body_.add(sections_, "loaded");

  column_.pack_start(headerRow_, false, false);
  column_.pack_start(hint_, false, false);
  column_.pack_start(body_, false, false);
  add(column_);
  show_all_children();

  // shownDate_ is still empty here, so the subtitle shows today's date until a loaded state
  // supplies the day.
  relabel();
  // The subscription is made before the first load is added, so the loading and loaded states of
  // that load reach onState.
  stateSub_ = bloc_->listen([this](const SegmentsState& state) { onState(state); });
  if (ports_.listenLanguage) {
    languageSub_ = ports_.listenLanguage([this] {
      relabel();
      // New texts and a possibly different date format need both steps even when no reload
      // follows.
      restyle();
      // A change between spellings of one language ("ua" and "uk") is no change of language.
      const std::string code = normalizeLanguageCode(language());
      // loadedCode_ is set before the load is added, so a repeated notice with the same code loads
      // nothing.
      if (code == loadedCode_) return;
      loadedCode_ = code;
      bloc_->add(LoadDailySegments{language()});
    });
  }
  // Playback and saved changes only update labels and icons on existing cards; nothing is rebuilt.
  if (ports_.listenPlayback) playbackSub_ = ports_.listenPlayback([this] { restyle(); });
  if (ports_.listenSaved) savedSub_ = ports_.listenSaved([this] { restyle(); });
  // Shows the controller's current state straight away rather than waiting for an emission.
  onState(bloc_->state());
  // Records the normalized code of this first load, so a language notice that repeats it is
  // skipped; the event itself carries the raw code.
  loadedCode_ = normalizeLanguageCode(language());
  bloc_->add(LoadDailySegments{language()});
}

// The state subscription goes before the controller is closed, so no state callback reaches a page
// being torn down; the other subscriptions are the last members declared and are released before
// any widget.
SegmentsPage::~SegmentsPage() {
  stateSub_ = {};
  bloc_->close();
}

// Read from the texts on each call, so it always follows the current interface language.
std::string SegmentsPage::language() const {
  return std::string(ports_.texts().languageCode());
}

void SegmentsPage::relabel() {
  const auto& t = ports_.texts();
  heading_.set_text(std::string(t.segmentsHeading()));
  // The loaded day wins over today, and the pattern is rendered in the page's language.
  subtitle_.set_text(
      formatLocalDatePattern(shownDate_.value_or(engine::now()), "EEEE, MMM d", language()));
  hint_.setTexts(std::string(t.segmentsHint()), std::string(t.controlClose()));
  tryAgain_.set_label(std::string(t.feedTryAgain()));
  emptyText_.set_text(std::string(t.segmentsEmpty()));
  refreshButton_.setName(std::string(t.controlRefresh()));
}

// Reloads in the current language without touching loadedCode_, since the language has not
// changed.
void SegmentsPage::reload() {
  bloc_->add(LoadDailySegments{language()});
  refreshButton_.spin();
}

// Initial and Loading share the shimmer; an error shows its message; a loaded state also records
// its date and relabels so the subtitle names that day. Any other alternative leaves the body as
// it was.
void SegmentsPage::onState(const SegmentsState& state) {
  if (std::holds_alternative<SegmentsInitial>(state) ||
      std::holds_alternative<SegmentsLoading>(state)) {
    body_.set_visible_child(shimmer_);
  } else if (const auto* error = std::get_if<SegmentsError>(&state)) {
    error_.set_text(error->message);
    body_.set_visible_child(errorBox_);
  } else if (const auto* loaded = std::get_if<SegmentsLoaded>(&state)) {
    // Kept so later relabels, such as after a language change, still show the loaded day.
    shownDate_ = loaded->date;
    relabel();
    showLoaded(*loaded);
  }
}

// Each call rebuilds every carousel. Old ones are removed from sections_ before the vector
// destroys them. A section with no segments gets no carousel: if 3 of the 5 categories have
// segments, 3 carousels are built, and if none do, the empty view is shown.
void SegmentsPage::showLoaded(const SegmentsLoaded& loaded) {
  for (auto& carousel : carousels_) sections_.remove(*carousel);
  carousels_.clear();
  const auto& texts = ports_.texts();
  // The cards call back into this page, which outlives them because it owns carousels_.
  SegmentActions actions{
      .digest = [this](const DailySegment& s) { toggleDigest(s); },
      .listen = [this](const DailySegment& s) { listen(s); },
  };
  auto look = [this](const DailySegment& s) { return lookOf(s); };
  for (const auto& section : segmentSections()) {
    const auto segments = loaded.ofCategory(section.category);
    if (segments.empty()) continue;
    auto carousel = std::make_unique<SegmentCarousel>(section, segments, texts, look, actions);
    sections_.pack_start(*carousel, false, false);
    carousel->show();
    carousels_.push_back(std::move(carousel));
  }
  // The cast gives both branches of the conditional one type.
  body_.set_visible_child(carousels_.empty() ? static_cast<Gtk::Widget&>(empty_) : sections_);
}

// Updates the cards already built, including section titles, using the same look lambda as
// showLoaded.
void SegmentsPage::restyle() {
  const auto& texts = ports_.texts();
  auto look = [this](const DailySegment& s) { return lookOf(s); };
  for (auto& carousel : carousels_) carousel->update(texts, look);
}

SegmentLook SegmentsPage::lookOf(const DailySegment& segment) const {
  SegmentLook look;
  // A missing port reads as not saved and not playing.
  look.saved = ports_.isSaved && ports_.isSaved(segment.id);
  look.playing = ports_.playback && segmentPlaying(ports_.playback(), segment);
  return look;
}

void SegmentsPage::listen(const DailySegment& segment) {
  // Without either playback port the click does nothing; segmentListenEvent chooses between pause,
  // resume and play.
  if (!ports_.playback || !ports_.sendPlayback) return;
  ports_.sendPlayback(segmentListenEvent(ports_.playback(), segment, language()));
}

void SegmentsPage::toggleDigest(const DailySegment& segment) {
  // A missing signedIn port counts as signed out; a signed-out click only opens login and never
  // toggles.
  if (!ports_.signedIn || !ports_.signedIn()) {
    if (ports_.openLogin) ports_.openLogin();
    return;
  }
  if (ports_.toggleSavedSegment) ports_.toggleSavedSegment(segment);
}

std::vector<SegmentCarousel*> SegmentsPage::carousels() {
  std::vector<SegmentCarousel*> out;
  for (auto& c : carousels_) out.push_back(c.get());
  return out;
}

// Linear search over every card of every carousel; returns the first id match, or nullptr.
SegmentCarouselCard* SegmentsPage::card(const std::string& segmentId) {
  for (auto& c : carousels_) {
    for (auto* card : c->cards()) {
      if (card->segment().id == segmentId) return card;
    }
  }
  return nullptr;
}

}  // namespace vantrel
