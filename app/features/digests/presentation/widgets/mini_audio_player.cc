/*
 * A horizontal bar that mirrors the playback controller. The constructor builds a clickable title
 * area and five icon buttons, then subscribes through the ports so that each new PlaybackState
 * goes through show. show stores the state, derives the transport flags and updates labels, icons,
 * sensitivity and visibility. Button clicks never change playback directly: they turn the stored
 * state into an event with the player_rules helpers and hand it to send. applyTexts reads the
 * transport flags, so show must set transport_ before calling it.
 */
#include "app/features/digests/presentation/widgets/mini_audio_player.h"

namespace vantrel {

using std::chrono::milliseconds;

MiniAudioPlayer::MiniAudioPlayer(PlayerPorts ports)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), ports_(std::move(ports)) {
  get_style_context()->add_class("vt-mini-player");
  set_size_request(-1, kHeight);
  // Hidden unless active: a parent's show_all must not bring it back.
  set_no_show_all(true);

  title_.set_xalign(0.0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_lines(1);
  title_.get_style_context()->add_class("vt-mini-title");
  subtitle_.set_xalign(0.0);
  subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  subtitle_.get_style_context()->add_class("vt-mini-subtitle");
  lines_.set_valign(Gtk::ALIGN_CENTER);
  lines_.pack_start(title_, false, false);
  lines_.pack_start(subtitle_, false, false);
  open_.add(lines_);
  open_.set_relief(Gtk::RELIEF_NONE);
  open_.get_style_context()->add_class("vt-mini-open");
  // Every port is a std::function that may be empty; the click is dropped when no full player is
  // wired.
  open_.signal_clicked().connect([this] {
    if (ports_.openFullPlayer) ports_.openFullPlayer();
  });
  pack_start(open_, true, true);

  setPlayerIcon(back10_, "media-seek-backward-symbolic", 18);
  setPlayerIcon(previous_, "media-skip-backward-symbolic", 18);
  setPlayerIcon(playPause_, "media-playback-start-symbolic", 20);
  setPlayerIcon(next_, "media-skip-forward-symbolic", 18);
  setPlayerIcon(forward10_, "media-seek-forward-symbolic", 18);
  playPause_.set_size_request(kPlaySize, kPlaySize);
  playPause_.get_style_context()->add_class("vt-player-play");
  // The five transport buttons go after the title area in this order, left to right, each centred
  // vertically in the 72-pixel bar.
  for (auto* b : {&back10_, &previous_, &playPause_, &next_, &forward10_}) {
    b->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*b, false, false);
  }
  // Seeks start from the position held in state_ at click time; the sign of the step picks the
  // direction, -10000 ms back and 10000 ms forward.
  back10_.signal_clicked().connect([this] { send(playerSkipEvent(state_, milliseconds(-10000))); });
  previous_.signal_clicked().connect([this] { send(playerPreviousEvent(state_)); });
  playPause_.signal_clicked().connect([this] { send(playerPlayPauseEvent(state_)); });
  next_.signal_clicked().connect([this] { send(playerNextEvent(state_)); });
  forward10_.signal_clicked().connect(
      [this] { send(playerSkipEvent(state_, milliseconds(10000))); });
  // The children are shown explicitly because no_show_all stops a parent's show_all from reaching
  // them; the bar's own visibility is left to show.
  show_all_children();

  if (ports_.listenPlayback) {
    // The subscription is kept in a member next to the widget, and its callback captures this.
    playbackSub_ = ports_.listenPlayback([this](const PlaybackState& s) { show(s); });
  }
  if (ports_.listenLanguage) languageSub_ = ports_.listenLanguage([this] { applyTexts(); });
  // The first paint uses the current state when a playback port exists, else a default-constructed
  // state, and the bar starts with whatever visibility that state's transport gives.
  show(ports_.playback ? ports_.playback() : PlaybackState{});
}

MiniAudioPlayer::~MiniAudioPlayer() = default;

std::string MiniAudioPlayer::playPauseIcon() const {
  return transport_.showPause ? "media-playback-pause-symbolic" : "media-playback-start-symbolic";
}

void MiniAudioPlayer::show(const PlaybackState& state) {
  state_ = state;
  // transport_ must be set before applyTexts and playPauseIcon below, since both read showPause
  // from it.
  transport_ = playerTransportFor(state);
  title_.set_text(state.title);
  subtitle_.set_text(miniPlayerSubtitle(state));
  // Outside a queue previous and next stay in place, faint.
  previous_.set_sensitive(transport_.previous);
  next_.set_sensitive(transport_.next);
  setPlayerIcon(playPause_, playPauseIcon(), 20);
  applyTexts();
  // An inactive state hides the whole bar, and no_show_all keeps it hidden until a later state is
  // active.
  set_visible(transport_.active);
}

void MiniAudioPlayer::applyTexts() {
  // Without a texts port the buttons keep whatever tooltip and accessible name they already had.
  if (!ports_.texts) return;
  const auto& t = ports_.texts();
  namePlayerControl(open_, t.playerOpen());
  namePlayerControl(back10_, t.controlBack10());
  namePlayerControl(previous_, t.controlPrevious());
  // The play/pause name follows the same flag as its icon, so both say pause while playing.
  namePlayerControl(playPause_, transport_.showPause ? t.controlPause() : t.controlPlay());
  namePlayerControl(next_, t.controlNext());
  namePlayerControl(forward10_, t.controlForward10());
}

void MiniAudioPlayer::send(std::optional<PlaybackEvent> event) {
  // An empty optional means the control is disabled for this state, for example previous at the
  // start of a queue, so nothing is sent.
  if (event && ports_.sendPlayback) ports_.sendPlayback(std::move(*event));
}

}  // namespace vantrel
