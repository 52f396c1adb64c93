#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"

namespace vantrel {

// "4:05" below an hour, "1:02:09" from an hour on; negative times read "0:00".
std::string formatDockTime(std::chrono::milliseconds time);

// Everything the dock's transport and timeline show for one playback state.
struct DockTransport {
  bool previous = false;
  bool back10 = false;
  bool playPause = false;
  bool showPause = false;  // the play/pause button shows pause (status playing)
  bool forward10 = false;
  bool next = false;
  bool timeline = false;
  std::optional<std::string> title;  // absent: the idle title
  double sliderValue = 0;
  std::string elapsed;
  std::string remaining;  // with its leading "-"
  bool operator==(const DockTransport&) const = default;
};
DockTransport dockTransportFor(const PlaybackState& state);

// The events of the transport buttons and the timeline (none when the control is disabled).
std::optional<PlaybackEvent> dockPreviousEvent(const PlaybackState& state);
std::optional<PlaybackEvent> dockNextEvent(const PlaybackState& state);
std::optional<PlaybackEvent> dockPlayPauseEvent(const PlaybackState& state);
std::optional<PlaybackEvent> dockSkipEvent(const PlaybackState& state,
                                           std::chrono::milliseconds by);
std::optional<PlaybackEvent> dockSeekEvent(const PlaybackState& state, double fraction);

// The dock's two volumes, with mute memory and the music range.
class DockVolumes {
 public:
  static constexpr double kAudible = 0.001;
  static constexpr double kMusicMin = 0.10;
  static constexpr double kMusicMax = 0.20;

  double master() const { return master_; }
  double lastAudible() const { return lastAudible_; }
  double music() const { return music_; }
  bool masterLoaded() const { return masterLoaded_; }
  bool musicLoaded() const { return musicLoaded_; }
  bool muted() const { return master_ <= kAudible; }

  // The stored master volume (absent: 1.0); returns the value to apply.
  double loadMaster(std::optional<double> stored);
  void loadMusic(double stored);
  // Returns the value to apply and store.
  double setMaster(double value);
  double toggleMute();
  double setMusic(double value);

 private:
  double master_ = 1.0;
  double lastAudible_ = 1.0;
  double music_ = 0.15;
  bool masterLoaded_ = false;
  bool musicLoaded_ = false;
};

}  // namespace vantrel
