#pragma once
// The rules the mini player, the full player and the music controls share, kept apart from the
// widgets so they read the same way everywhere and can be checked without a display.

#include <chrono>
#include <optional>
#include <string>

#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"

namespace vantrel {

// What the transport controls of a player show for one playback state.
struct PlayerTransport {
  bool active = false;     // preparing, playing or paused
  bool inQueue = false;    // queueLength of at least 2
  int index = 0;           // queuePosition, 0 when absent
  int length = 0;          // queueLength, 0 when absent
  bool previous = false;   // in a queue and past the first item
  bool next = false;       // in a queue and before the last item
  bool showPause = false;  // status playing
  bool operator==(const PlayerTransport&) const = default;
};
PlayerTransport playerTransportFor(const PlaybackState& state);

// The mini player's second line: "2/5 • " before the subtitle inside a queue.
std::string miniPlayerSubtitle(const PlaybackState& state);
// The full player's counter: "2 / 5" inside a queue, else empty.
std::string playerQueueCounter(const PlaybackState& state);

// Two-digit minutes (hours dropped, minutes modulo 60), a colon, two-digit seconds: 1 h 5 min
// reads "05:00". Negative times read "00:00".
std::string formatPlayerTime(std::chrono::milliseconds time);

// The events of the transport buttons; none when the control is disabled.
PlaybackEvent playerPlayPauseEvent(const PlaybackState& state);
std::optional<PlaybackEvent> playerPreviousEvent(const PlaybackState& state);
std::optional<PlaybackEvent> playerNextEvent(const PlaybackState& state);
// Back or forward from the current position; always sent, the controller holds the range.
PlaybackEvent playerSkipEvent(const PlaybackState& state, std::chrono::milliseconds by);

// The full player's seek slider: 0..max whole seconds (max 1 when the length is below a
// second); the value is the dragged value while a drag runs, else the position, held in range.
int seekMaxSeconds(const PlaybackState& state);
double seekValueSeconds(const PlaybackState& state, std::optional<double> dragSeconds);
// The event sent when the listener lets go of the slider at `seconds`.
PlaybackEvent seekReleaseEvent(double seconds);

// Drag to dismiss.
struct DismissRules {
  static constexpr double kMaxOffset = 420;
  static constexpr double kFadeDistance = 480;
  static constexpr double kMinOpacity = 0.45;
  static constexpr double kCloseOffset = 120;
  static constexpr double kCloseVelocity = 800;  // pixels per second, downwards

  // The offset for a drag that has moved `distance` pixels (positive: down) from its start.
  static double offsetFor(double distance);
  static double opacityFor(double offset);
  static bool closes(double offset, double velocity);
};

// The artwork's pulse while playing: 0.94 ↔ 1.0, 1400 ms each way.
struct PulseRules {
  static constexpr double kLow = 0.94;
  static constexpr double kHigh = 1.0;
  static constexpr int kPeriodMs = 1400;

  // Progress 0..1 of the pulse `elapsedMs` after it started, going up then back down.
  static double progressAt(long long elapsedMs);
  static double scaleFor(double progress);
  // Height of equalizer bar i (0, 1, 2) at pulse progress t.
  static double barHeight(int i, double t);
};

// The background music volume as a whole percentage: 0.15 -> "15%".
std::string musicVolumePercent(double volume);

}  // namespace vantrel
