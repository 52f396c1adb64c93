#include "app/core/services/audio_player_handler.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

#include "app/features/digests/presentation/bloc/playback_bloc.h"

namespace vantrel {
namespace {

using std::chrono::milliseconds;

// Positions arrive several times a second while playing; a position further than this from where
// the running clock puts it was reached by a jump (a seek, or a restart of the stream).
constexpr milliseconds kJumpTolerance{1000};
// A requested seek counts as carried out once the position is this close to its target.
constexpr milliseconds kSeekMatch{250};

engine::MediaSessionStatus sessionStatus(const std::optional<MediaItem>& item,
                                         const MediaPlaybackState& s) {
  if (!item) return engine::MediaSessionStatus::stopped;
  if (s.playing) return engine::MediaSessionStatus::playing;
  if (s.processingState == MediaProcessingState::idle ||
      s.processingState == MediaProcessingState::completed) {
    return engine::MediaSessionStatus::stopped;
  }
  return engine::MediaSessionStatus::paused;
}

// Where a seek to `target` lands: the controller clamps the same way.
milliseconds clampSeek(milliseconds target, const PlaybackState& state) {
  if (target < milliseconds(0)) target = milliseconds(0);
  if (state.duration > milliseconds(0) && target > state.duration) target = state.duration;
  return target;
}

}  // namespace

const std::shared_ptr<AudioPlayerHandler>& AudioPlayerHandler::instance() {
  static const auto handler = std::make_shared<AudioPlayerHandler>();
  return handler;
}

engine::Subscription AudioPlayerHandler::follow(PlaybackBloc& bloc) {
  connectController(bloc.stream(), bloc.state(), [&bloc](const PlaybackEvent& e) { bloc.add(e); });
  // The handler lives for the process; the controller it sends to does not have to.
  return engine::Subscription([this, mine = controllerGeneration_] {
    if (controllerGeneration_ == mine) disconnectController();
  });
}

void AudioPlayerHandler::disconnectController() {
  ++controllerGeneration_;
  controllerSub_.cancel();
  send_ = nullptr;
  controllerState_ = PlaybackState{};
  pushCapabilities();
}

std::optional<std::string> AudioPlayerHandler::artUri(const std::string& text) {
  if (text.empty()) return std::nullopt;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  // GLib lower-cases the scheme it reports.
  std::string scheme = g_uri_get_scheme(uri);
  g_uri_unref(uri);
  if (scheme == "http" || scheme == "https" || scheme == "file") return text;
  return std::nullopt;
}

void AudioPlayerHandler::publish(const MediaSessionUpdate& u) {
  if (u.title.empty()) {
    publishIdle();
    return;
  }
  MediaItem item;
  item.id = u.mediaId;
  item.title = u.title;
  item.album = u.album;
  item.artist = u.artist;
  item.duration = u.duration;
  item.artUri = artUri(u.artUrl);
  item.playable = true;
  item.displayTitle = u.title;
  item.displaySubtitle = u.displaySubtitle;
  mediaItem_.set(item);

  MediaPlaybackState s = playbackState_.value();
  s.processingState = u.processingState;
  s.playing = u.playing;
  s.controls = {MediaControlButton::previous,
                u.playing ? MediaControlButton::pause : MediaControlButton::play,
                MediaControlButton::next};
  s.compactControls = {0, 1, 2};
  s.systemActions = {MediaSystemAction::seek, MediaSystemAction::seekForward,
                     MediaSystemAction::seekBackward, MediaSystemAction::skipToNext,
                     MediaSystemAction::skipToPrevious};
  s.updatePosition = u.position;
  s.bufferedPosition = u.position;
  s.speed = 1.0;
  s.queueIndex = u.queueIndex;
  playbackState_.set(s);
}

void AudioPlayerHandler::publishIdle() {
  mediaItem_.set(std::nullopt);
  MediaPlaybackState s = playbackState_.value();
  s.processingState = MediaProcessingState::idle;
  s.playing = false;
  s.controls.clear();
  s.compactControls.clear();
  s.systemActions.clear();
  s.updatePosition = milliseconds(0);
  s.bufferedPosition = milliseconds(0);
  playbackState_.set(s);
}

engine::MediaSessionCapabilities AudioPlayerHandler::capabilitiesFor(const PlaybackState& s) {
  engine::MediaSessionCapabilities caps;
  const int length = s.queueLength.value_or(0);
  const int position = s.queuePosition.value_or(0);
  const bool active = s.isActive();
  caps.canGoNext = active && length >= 2 && position < length - 1;
  caps.canGoPrevious = active && length >= 2 && position > 0;
  // Play and pause belong to the loaded item, not to whether it sounds right now: desktop clients
  // read a player that cannot play as one with nothing loaded. Which of the two a request means is
  // decided when it arrives.
  caps.canPlay = active;
  caps.canPause = active;
  caps.canSeek = active && s.source == PlaybackSource::audio && s.duration >= milliseconds(1);
  return caps;
}

std::optional<PlaybackEvent> AudioPlayerHandler::eventFor(const engine::MediaControlRequest& r,
                                                          const PlaybackState& s) {
  const auto caps = capabilitiesFor(s);
  switch (r.control) {
    case engine::MediaControl::play:
      // Resuming works only from a pause; playing already is nothing to do.
      if (s.status == PlaybackStatus::paused) return ResumePlayback{};
      return std::nullopt;
    case engine::MediaControl::pause:
      // Pausing an item that is still preparing stops it, which is how the controller pauses it.
      if (s.status == PlaybackStatus::playing || s.status == PlaybackStatus::preparing) {
        return PausePlayback{};
      }
      return std::nullopt;
    case engine::MediaControl::playPause:
      // The dock's play/pause button.
      if (!s.isActive()) return std::nullopt;
      if (s.status == PlaybackStatus::playing) return PausePlayback{};
      return ResumePlayback{};
    case engine::MediaControl::stop:
      // The listener's own stop, as when the full player is dismissed.
      if (!s.isActive()) return std::nullopt;
      return HardStopPlayback{};
    case engine::MediaControl::next:
      if (caps.canGoNext) return PlayNext{};
      return std::nullopt;
    case engine::MediaControl::previous:
      if (caps.canGoPrevious) return PlayPrevious{};
      return std::nullopt;
    case engine::MediaControl::seek:
      if (caps.canSeek) return SeekPlayback{s.position + r.position};
      return std::nullopt;
    case engine::MediaControl::setPosition:
      if (caps.canSeek) return SeekPlayback{r.position};
      return std::nullopt;
  }
  return std::nullopt;
}

void AudioPlayerHandler::connectController(engine::Stream<PlaybackState>& states,
                                           const PlaybackState& current, Send send) {
  ++controllerGeneration_;
  controllerState_ = current;
  send_ = std::move(send);
  controllerSub_ = states.listen([this](const PlaybackState& s) {
    controllerState_ = s;
    pushCapabilities();
  });
  pushCapabilities();
}

void AudioPlayerHandler::attachSession(std::shared_ptr<engine::MediaSession> session) {
  requestSub_.cancel();
  itemSub_.cancel();
  stateSub_.cancel();
  lastMark_.reset();
  pendingSeek_.reset();
  session_ = std::move(session);
  if (!session_) return;
  requestSub_ =
      session_->requests().listen([this](const engine::MediaControlRequest& r) { onRequest(r); });
  // The controller publishes the item before its playback state; the position is judged once
  // the state of the new item arrives.
  itemSub_ = mediaItem_.listen([this](const std::optional<MediaItem>& item) {
    pushItem();
    session_->setStatus(sessionStatus(item, playbackState_.value()));
  });
  stateSub_ = playbackState_.listen([this](const MediaPlaybackState&) { pushPlaybackState(); });
  pushItem();
  pushPlaybackState();
  pushCapabilities();
}

bool AudioPlayerHandler::attachRegisteredSession(const engine::PluginRegistry& registry) {
  auto session = registry.find<engine::MediaSession>(engine::MediaSession::kName);
  attachSession(session);
  return session != nullptr;
}

void AudioPlayerHandler::pushItem() {
  if (!session_) return;
  const auto& item = mediaItem_.value();
  if (!item) {
    session_->setMetadata(std::nullopt);
    return;
  }
  engine::MediaSessionMetadata m;
  m.id = item->id;
  m.title = item->title;
  m.artist = item->artist;
  m.album = item->album;
  m.artUrl = item->artUri.value_or("");
  m.length = item->duration;
  session_->setMetadata(m);
}

void AudioPlayerHandler::pushPlaybackState() {
  if (!session_) return;
  const auto& item = mediaItem_.value();
  const auto& s = playbackState_.value();
  session_->setStatus(sessionStatus(item, s));

  const milliseconds pos = s.updatePosition;
  const auto now = engine::Loop::current().monotonicNow();
  const std::string itemId = item ? item->id : std::string();
  bool jumped = false;
  if (item && lastMark_ && lastMark_->itemId == itemId) {
    milliseconds expected = lastMark_->position;
    if (lastMark_->playing) {
      expected += std::chrono::duration_cast<milliseconds>(now - lastMark_->at);
    }
    jumped = std::abs((pos - expected).count()) > kJumpTolerance.count();
    if (pendingSeek_ && std::abs((pos - *pendingSeek_).count()) <= kSeekMatch.count()) {
      jumped = true;
      pendingSeek_.reset();
    }
  } else {
    // Another item (or none): its position starts afresh, which is no seek.
    pendingSeek_.reset();
  }
  session_->setPosition(pos);
  if (jumped) session_->seeked(pos);
  if (item) {
    lastMark_ = Mark{itemId, pos, s.playing, now};
  } else {
    lastMark_.reset();
  }
}

void AudioPlayerHandler::pushCapabilities() {
  if (!session_) return;
  session_->setCapabilities(send_ ? capabilitiesFor(controllerState_)
                                  : engine::MediaSessionCapabilities{});
}

void AudioPlayerHandler::onRequest(const engine::MediaControlRequest& r) {
  if (!send_) return;
  auto event = eventFor(r, controllerState_);
  if (!event) return;
  if (auto* seek = std::get_if<SeekPlayback>(&*event)) {
    pendingSeek_ = clampSeek(seek->position, controllerState_);
  }
  send_(*event);
}

}  // namespace vantrel
