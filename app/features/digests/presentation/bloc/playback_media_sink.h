#pragma once
// What PlaybackBloc tells the media session after every change that matters. The controller
// computes the values (album, artist, id, the 90-second length default, the processing state);
// the media session handler only shows them.

#include <chrono>
#include <optional>
#include <string>

namespace vantrel {

enum class MediaProcessingState { idle, loading, buffering, ready, completed };

struct MediaSessionUpdate {
  std::string album;
  // The state's duration, or 90 s while it is unknown.
  std::chrono::milliseconds duration{0};
  // The state's image URL as it stands; the handler decides whether it is usable art.
  std::string artUrl;
  std::string mediaId;
  bool playing = false;
  std::chrono::milliseconds position{0};
  MediaProcessingState processingState = MediaProcessingState::idle;
  std::optional<int> queueIndex;
  // Falls back to "Vantrel".
  std::string artist;
  std::string title;
  // The artist before the "Vantrel" fallback (may be empty).
  std::string displaySubtitle;
  bool operator==(const MediaSessionUpdate&) const = default;
};

class PlaybackMediaSink {
 public:
  virtual ~PlaybackMediaSink() = default;
  // An update with an empty title is shown as idle.
  virtual void publish(const MediaSessionUpdate& update) = 0;
  virtual void publishIdle() = 0;
};

}  // namespace vantrel
