#pragma once
// The desktop's media session: what now-playing panels, media keys and other controllers show of
// the app's playback, and the control requests they send back.
//
// The app publishes the current item, the playback status, the position and what can be done right
// now; requests arrive on the UI loop as a stream. The facility only relays: it does not decide
// what a request means, but it drops requests that the published capabilities rule out, so a client
// never reaches a control the app said does not work at that moment.

#include <chrono>
#include <optional>
#include <string>

#include "engine/plugin_registry.h"
#include "engine/stream.h"

namespace engine {

struct MediaSessionMetadata {
  // Stable id of the item; any text (the facility turns it into what its protocol needs).
  std::string id;
  std::string title;
  std::string artist;
  std::string album;
  // Empty when there is no artwork.
  std::string artUrl;
  std::chrono::milliseconds length{0};
  bool operator==(const MediaSessionMetadata&) const = default;
};

enum class MediaSessionStatus { stopped, playing, paused };

struct MediaSessionCapabilities {
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  bool operator==(const MediaSessionCapabilities&) const = default;
};

enum class MediaControl { play, pause, playPause, stop, next, previous, seek, setPosition };

struct MediaControlRequest {
  MediaControl control = MediaControl::play;
  // seek: the offset from the current position (may be negative). setPosition: the target.
  std::chrono::milliseconds position{0};
  bool operator==(const MediaControlRequest&) const = default;
};

class MediaSession : public Facility {
 public:
  static constexpr const char* kName = "media_session";

  // Absent: nothing is loaded.
  virtual void setMetadata(const std::optional<MediaSessionMetadata>& metadata) = 0;
  virtual void setStatus(MediaSessionStatus status) = 0;
  // The current position. Positions move continuously while playing, so watchers are not told of
  // each one; jumps are announced with seeked().
  virtual void setPosition(std::chrono::milliseconds position) = 0;
  virtual void setCapabilities(const MediaSessionCapabilities& capabilities) = 0;
  // The position jumped (a seek was carried out) to `position`.
  virtual void seeked(std::chrono::milliseconds position) = 0;

  virtual Stream<MediaControlRequest>& requests() = 0;
};

}  // namespace engine
