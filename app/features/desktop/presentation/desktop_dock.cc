/*
 * Builds the desktop playback bar and keeps it in step with two models: transport_, derived from
 * the last PlaybackState by dockTransportFor, and volumes_, the DockVolumes the sliders edit. No
 * control acts on playback directly; each turns the current state into an optional PlaybackEvent,
 * and send passes it to the playback port. updating_ separates the dock's own slider moves from
 * the user's, so refreshes do not echo back as seeks or volume changes. The volume controls stay
 * disabled until startLoadingVolumes has read the stored values through the ports.
 */
#include "app/features/desktop/presentation/desktop_dock.h"

#include "app/core/l10n/language_codes.h"
#include "app/core/utils/text.h"

namespace vantrel {

using std::chrono::milliseconds;

namespace {

// Gives icon-only controls the same text as their tooltip and their screen-reader name.
void nameControl(Gtk::Widget& widget, const std::string& text) {
  widget.set_tooltip_text(text);
  if (auto accessible = widget.get_accessible()) accessible->set_name(text);
}

// Turns a locale into the code the language toggle shows.
std::string displayCodeOf(const Locale& locale) {
  return languageCodeFromLocale(locale);
}

}  // namespace

DesktopDock::DesktopDock(DesktopDockPorts ports, const AppLocalizations& texts, Locale locale)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 14),
      ports_(std::move(ports)),
      texts_(&texts),
      locale_(std::move(locale)) {
  get_style_context()->add_class("vt-dock");
  set_size_request(-1, kHeight);
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(12);

  settings_.get_style_context()->add_class("vt-dock-settings");
  settings_.set_valign(Gtk::ALIGN_CENTER);
  // setIcon adds the button's image on the first call and only changes the icon after that.
  setIcon(settings_, "emblem-system-symbolic", 18);
  settings_.signal_clicked().connect([this] {
    if (ports_.openSettings) ports_.openSettings();
  });
  pack_start(settings_, false, false);

  setIcon(previous_, "media-skip-backward-symbolic", 18);
  setIcon(back10_, "media-seek-backward-symbolic", 18);
  setIcon(playPause_, "media-playback-start-symbolic", 18);
  setIcon(forward10_, "media-seek-forward-symbolic", 18);
  setIcon(next_, "media-skip-forward-symbolic", 18);
  playPause_.get_style_context()->add_class("vt-dock-play");
  playPause_.set_size_request(36, 36);
  // All five transport buttons are centred vertically and placed in transportBox_ in this order.
  for (auto* b : {&previous_, &back10_, &playPause_, &forward10_, &next_}) {
    b->set_valign(Gtk::ALIGN_CENTER);
    transportBox_.pack_start(*b, false, false);
  }
  previous_.signal_clicked().connect([this] { previous(); });
  // Skips are 10000 ms either way. Whether a skip does anything is decided by dockSkipEvent from
  // the current state.
  back10_.signal_clicked().connect([this] { skip(milliseconds(-10000)); });
  playPause_.signal_clicked().connect([this] { playPause(); });
  forward10_.signal_clicked().connect([this] { skip(milliseconds(10000)); });
  next_.signal_clicked().connect([this] { next(); });
  pack_start(transportBox_, false, false);

  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-dock-title");
  elapsed_.get_style_context()->add_class("vt-dock-time");
  remaining_.get_style_context()->add_class("vt-dock-time");
  elapsed_.set_width_chars(5);
  remaining_.set_width_chars(6);
  // The timeline works in a 0 to 1 range. Arrow keys move it by 0.01 and page keys by 0.05.
  timeline_.set_range(0.0, 1.0);
  timeline_.set_increments(0.01, 0.05);
  timeline_.set_draw_value(false);
  timeline_.set_hexpand(true);
  timeline_.get_style_context()->add_class("vt-dock-timeline");
  timeline_.signal_value_changed().connect([this] {
    // This handler is ignored while refreshTransport sets the value itself. Without the check,
    // every state update would send a seek back to playback.
    if (updating_) return;
    send(dockSeekEvent(state_, timeline_.get_value()));
  });
  timeRow_.pack_start(elapsed_, false, false);
  timeRow_.pack_start(timeline_, true, true);
  timeRow_.pack_start(remaining_, false, false);
  timelineBox_.set_valign(Gtk::ALIGN_CENTER);
  titleButton_.add(title_);
  titleButton_.set_relief(Gtk::RELIEF_NONE);
  titleButton_.get_style_context()->add_class("vt-dock-title-button");
  titleButton_.signal_clicked().connect([this] { openPlayer(); });
  timelineBox_.pack_start(titleButton_, false, false);
  timelineBox_.pack_start(timeRow_, false, false);
  pack_start(timelineBox_, true, true);

  musicIcon_.set_from_icon_name("audio-x-generic-symbolic", Gtk::ICON_SIZE_MENU);
  // The range comes from DockVolumes, so the model and the slider share the same limits.
  music_.set_range(DockVolumes::kMusicMin, DockVolumes::kMusicMax);
  music_.set_increments(0.005, 0.02);
  music_.set_draw_value(false);
  music_.set_size_request(90, -1);
  music_.signal_value_changed().connect([this] {
    // Moves made before the music volume has loaded never reach the port.
    if (updating_ || !volumes_.musicLoaded()) return;
    // setMusic returns the value it keeps, and the port receives that value rather than the raw
    // slider position.
    const double v = volumes_.setMusic(music_.get_value());
    if (ports_.setMusicVolume) ports_.setMusicVolume(v);
  });
  musicBox_.set_valign(Gtk::ALIGN_CENTER);
  musicBox_.pack_start(musicIcon_, false, false);
  musicBox_.pack_start(music_, false, false);
  pack_start(musicBox_, false, false);

  setIcon(mute_, "audio-volume-high-symbolic", 18);
  mute_.signal_clicked().connect([this] { toggleMute(); });
  volume_.set_range(0.0, 1.0);
  volume_.set_increments(0.01, 0.1);
  volume_.set_draw_value(false);
  volume_.set_size_request(100, -1);
  volume_.signal_value_changed().connect([this] {
    if (updating_ || !volumes_.masterLoaded()) return;
    // The master volume is applied, then stored. refreshVolumes then redraws the sliders and the
    // mute icon from the model.
    const double v = volumes_.setMaster(volume_.get_value());
    if (ports_.applyMasterVolume) ports_.applyMasterVolume(v);
    if (ports_.storeMasterVolume) ports_.storeMasterVolume(v);
    refreshVolumes();
  });
  volumeBox_.set_valign(Gtk::ALIGN_CENTER);
  volumeBox_.pack_start(mute_, false, false);
  volumeBox_.pack_start(volume_, false, false);
  pack_start(volumeBox_, false, false);

  // The toggle starts at the constructor's locale, and a choice made on it goes through
  // chooseLanguage.
  language_ = std::make_unique<LanguageToggle>(
      displayCodeOf(locale_), [this](const std::string& code) { chooseLanguage(code); });
  language_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*language_, false, false);

  // This runs after every control exists, because setLanguage names them and calls setCurrent on
  // language_.
  setLanguage(texts, locale_);
  refreshTransport();
  refreshVolumes();
  show_all_children();
}

DesktopDock::~DesktopDock() = default;

void DesktopDock::startLoadingVolumes() {
  // The task is held by tasks_, which ends it when the dock is destroyed.
  tasks_.spawn(loadVolumes());
}

void DesktopDock::setIcon(Gtk::Button& button, const char* icon, int size) {
  // If the button already has an image child, only its icon and size change. The first call adds a
  // managed image, flattens the relief and adds the style class once.
  auto* image = dynamic_cast<Gtk::Image*>(button.get_child());
  if (!image) {
    image = Gtk::manage(new Gtk::Image());
    button.add(*image);
    button.set_relief(Gtk::RELIEF_NONE);
    button.get_style_context()->add_class("vt-dock-button");
  }
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
}

std::string DesktopDock::playPauseIcon() const {
  return transport_.showPause ? "media-playback-pause-symbolic" : "media-playback-start-symbolic";
}

std::string DesktopDock::muteIcon() const {
  return volumes_.muted() ? "audio-volume-muted-symbolic" : "audio-volume-high-symbolic";
}

void DesktopDock::setPlaybackState(const PlaybackState& state) {
  // The state is copied, so every later button press builds its event from this snapshot.
  state_ = state;
  refreshTransport();
}

void DesktopDock::setLanguage(const AppLocalizations& texts, const Locale& locale) {
  // Only a pointer to the texts is kept, so they must outlive the dock or be replaced by a later
  // setLanguage call.
  texts_ = &texts;
  locale_ = locale;
  nameControl(settings_, std::string(texts.dockSettings()));
  nameControl(musicBox_, std::string(texts.dockBackgroundMusic()));
  nameControl(music_, std::string(texts.dockBackgroundMusic()));
  // The transport icons speak for themselves; their names are for screen readers.
  nameControl(previous_, std::string(texts.controlPrevious()));
  nameControl(back10_, std::string(texts.controlBack10()));
  nameControl(forward10_, std::string(texts.controlForward10()));
  nameControl(next_, std::string(texts.controlNext()));
  // The button reads as the title it shows; what a press does is its tooltip and description.
  titleButton_.set_tooltip_text(std::string(texts.playerOpen()));
  if (auto accessible = titleButton_.get_accessible()) {
    accessible->set_description(std::string(texts.playerOpen()));
  }
  language_->setCurrent(displayCodeOf(locale));
  // This re-applies the texts that depend on the state: the play/pause name and the idle title.
  refreshTransport();
}

void DesktopDock::refreshTransport() {
  // The sensitivity of every control, the title and both times come from transport_. With no
  // title, the idle text is shown and the title's tooltip is turned off.
  transport_ = dockTransportFor(state_);
  previous_.set_sensitive(transport_.previous);
  back10_.set_sensitive(transport_.back10);
  playPause_.set_sensitive(transport_.playPause);
  forward10_.set_sensitive(transport_.forward10);
  next_.set_sensitive(transport_.next);
  timeline_.set_sensitive(transport_.timeline);
  setIcon(playPause_, playPauseIcon().c_str(), 18);
  nameControl(playPause_,
              std::string(transport_.showPause ? texts_->controlPause() : texts_->controlPlay()));
  title_.set_text(transport_.title.value_or(std::string(texts_->dockIdleTitle())));
  titleButton_.set_has_tooltip(transport_.title.has_value());
  // The title button's accessible name follows whatever title is showing.
  if (auto accessible = titleButton_.get_accessible()) accessible->set_name(title_.get_text());
  elapsed_.set_text(transport_.elapsed);
  remaining_.set_text(transport_.remaining);
  // The guard makes this set_value reach the timeline handler as a no-op rather than a seek.
  updating_ = true;
  timeline_.set_value(transport_.sliderValue);
  updating_ = false;
}

void DesktopDock::refreshVolumes() {
  // Both sliders are set under updating_, so their handlers do not write the loaded values back
  // through the ports.
  updating_ = true;
  volume_.set_value(volumes_.master());
  music_.set_value(volumes_.music());
  updating_ = false;
  // Sensitivity follows loading: before loadMaster the volume slider and mute are disabled, and
  // before loadMusic the music slider is.
  volume_.set_sensitive(volumes_.masterLoaded());
  mute_.set_sensitive(volumes_.masterLoaded());
  music_.set_sensitive(volumes_.musicLoaded());
  setIcon(mute_, muteIcon().c_str(), 18);
  nameControl(mute_,
              std::string(volumes_.muted() ? texts_->controlUnmute() : texts_->controlMute()));
}

engine::Task<void> DesktopDock::loadVolumes() {
  std::optional<double> master;
  // The master volume is read and applied before the music volume is read. refreshVolumes runs
  // after each, so the volume slider becomes usable without waiting for the music read.
  if (ports_.readMasterVolume) master = co_await ports_.readMasterVolume();
  // loadMaster receives an empty optional when no reader is wired or nothing was read, and returns
  // the value to apply.
  const double applied = volumes_.loadMaster(master);
  if (ports_.applyMasterVolume) ports_.applyMasterVolume(applied);
  refreshVolumes();
  // 0.15 is used when no music reader is wired.
  double music = 0.15;
  if (ports_.readMusicVolume) music = co_await ports_.readMusicVolume();
  volumes_.loadMusic(music);
  refreshVolumes();
}

void DesktopDock::send(std::optional<PlaybackEvent> event) {
  // Events the model declines arrive as empty optionals and are dropped here. All events are
  // dropped when no playback port is wired.
  if (event && ports_.playback) ports_.playback(std::move(*event));
}

void DesktopDock::playPause() {
  send(dockPlayPauseEvent(state_));
}
void DesktopDock::previous() {
  send(dockPreviousEvent(state_));
}
void DesktopDock::next() {
  send(dockNextEvent(state_));
}
void DesktopDock::skip(milliseconds by) {
  send(dockSkipEvent(state_, by));
}

void DesktopDock::toggleMute() {
  // Mute does nothing until the master volume has loaded, since muting needs a known level to go
  // back to.
  if (!volumes_.masterLoaded()) return;
  const double v = volumes_.toggleMute();
  if (ports_.applyMasterVolume) ports_.applyMasterVolume(v);
  if (ports_.storeMasterVolume) ports_.storeMasterVolume(v);
  refreshVolumes();
}

void DesktopDock::openPlayer() {
  // While the state is idle, a click on the title never opens the player.
  if (state_.isActive() && ports_.openPlayer) ports_.openPlayer();
}

void DesktopDock::chooseLanguage(const std::string& code) {
  // The code is lower-cased both for the lookup and for the value reported, so "ES" becomes "es".
  const Locale chosen = localeFromLanguageCode(text::toLower(code));
  // Playback is cut only when the language code actually changes. Choosing the current language
  // still calls selectLanguage.
  if (chosen.languageCode() != locale_.languageCode() && ports_.cutPlaybackImmediate) {
    ports_.cutPlaybackImmediate();
  }
  if (ports_.selectLanguage) ports_.selectLanguage(chosen, text::toLower(code));
}

}  // namespace vantrel
