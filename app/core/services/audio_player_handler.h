#pragma once
// What the desktop's media session shows of the narration, and the way its controls come back.
//
// PlaybackBloc is the only writer: after every change that matters it publishes the values it
// computed (publish), and on stops it publishes idle. The handler keeps them as two observable
// values, the current media item and the media playback state.
//
// When a media session facility is attached, the handler mirrors those values onto it, advertises
// only the controls that work for the controller's current state (no next at the last item, no
// seek while stopped), announces position jumps, and turns the session's control requests into the
// same playback events the dock sends.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_media_sink.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "engine/facilities/media_session.h"
#include "engine/loop.h"
#include "engine/observable.h"
#include "engine/plugin_registry.h"

namespace vantrel {

class PlaybackBloc;

struct MediaItem {
  std::string id;
  std::string title;
  std::string album;
  std::string artist;
  std::chrono::milliseconds duration{0};
  // Only http, https and file URIs; absent otherwise.
  std::optional<std::string> artUri;
  bool playable = true;
  std::string displayTitle;
  std::string displaySubtitle;
  bool operator==(const MediaItem&) const = default;
};

enum class MediaControlButton { previous, play, pause, next };
enum class MediaSystemAction { seek, seekForward, seekBackward, skipToNext, skipToPrevious };

struct MediaPlaybackState {
  MediaProcessingState processingState = MediaProcessingState::idle;
  bool playing = false;
  std::vector<MediaControlButton> controls;
  std::vector<int> compactControls;
  std::vector<MediaSystemAction> systemActions;
  std::chrono::milliseconds updatePosition{0};
  std::chrono::milliseconds bufferedPosition{0};
  double speed = 1.0;
  std::optional<int> queueIndex;
  bool operator==(const MediaPlaybackState&) const = default;
};

class AudioPlayerHandler final : public PlaybackMediaSink {
 public:
  using Send = std::function<void(const PlaybackEvent&)>;

  AudioPlayerHandler() = default;
  ~AudioPlayerHandler() override = default;
  AudioPlayerHandler(const AudioPlayerHandler&) = delete;
  AudioPlayerHandler& operator=(const AudioPlayerHandler&) = delete;

  // The one handler of the process; the root hands it to PlaybackBloc as its media sink, then
  // lets it follow that controller and attaches the registry's media session:
  //   services.media = AudioPlayerHandler::instance();
  //   AudioPlayerHandler::instance()->follow(playbackBloc);
  //   AudioPlayerHandler::instance()->attachRegisteredSession();
  static const std::shared_ptr<AudioPlayerHandler>& instance();

  engine::Observable<std::optional<MediaItem>>& mediaItem() { return mediaItem_; }
  engine::Observable<MediaPlaybackState>& playbackState() { return playbackState_; }

  // An update with an empty title publishes idle.
  void publish(const MediaSessionUpdate& update) override;
  void publishIdle() override;

  // Follows the controller: its states decide what the session may offer, and `send` receives
  // the events that control requests turn into. Replaces an earlier controller.
  void connectController(engine::Stream<PlaybackState>& states, const PlaybackState& current,
                         Send send);
  // connectController for the app's playback controller. The controller must outlive the returned
  // subscription: ending it (or a later connection) stops the handler from reaching it.
  [[nodiscard]] engine::Subscription follow(PlaybackBloc& bloc);
  // Requests reach no controller any more and the session offers no controls.
  void disconnectController();
  // Mirrors the values onto `session` and listens to its requests; null detaches.
  void attachSession(std::shared_ptr<engine::MediaSession> session);
  // attachSession with the media session the launcher registered; false (and detached) when
  // there is none, which leaves playback as it is.
  bool attachRegisteredSession(
      const engine::PluginRegistry& registry = engine::PluginRegistry::instance());

  // The controls that work for `state`: the dock's rules for next, previous and the timeline.
  static engine::MediaSessionCapabilities capabilitiesFor(const PlaybackState& state);
  // The event a request stands for in `state`, or none when it cannot do anything there.
  static std::optional<PlaybackEvent> eventFor(const engine::MediaControlRequest& request,
                                               const PlaybackState& state);
  // `text` when it is an http, https or file URI.
  static std::optional<std::string> artUri(const std::string& text);

 private:
  void pushItem();
  void pushPlaybackState();
  void pushCapabilities();
  void onRequest(const engine::MediaControlRequest& request);

  engine::Observable<std::optional<MediaItem>> mediaItem_{std::nullopt};
  engine::Observable<MediaPlaybackState> playbackState_;

  PlaybackState controllerState_;
  Send send_;
  // Moves on with every connection, so ending an older one leaves a newer one alone.
  uint64_t controllerGeneration_ = 0;
  engine::Subscription controllerSub_;

  std::shared_ptr<engine::MediaSession> session_;
  engine::Subscription requestSub_;
  engine::Subscription itemSub_;
  engine::Subscription stateSub_;

  // For telling a jump of the position from its running on.
  struct Mark {
    std::string itemId;
    std::chrono::milliseconds position{0};
    bool playing = false;
    engine::MonoTime at;
  };
  std::optional<Mark> lastMark_;
  std::optional<std::chrono::milliseconds> pendingSeek_;
};

}  // namespace vantrel
