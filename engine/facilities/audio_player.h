#pragma once
// Independent audio players for narration, clips and the music bed. Each player plays one source
// at a time with its own volume; several players sound at once.
//
// Every operation is a Task. Events (completion, position, duration, state, log) are delivered on
// the UI loop, never from a decoding or streaming thread.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/plugin_registry.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace engine {

// What happens when a source reaches its end: `stop` ends playback and fires the completion
// event; `loop` starts the same source again without a gap (no completion event).
enum class ReleaseMode { stop, loop };

enum class PlayerState { stopped, playing, paused, completed, disposed };

// "stopped", "playing", "paused", "completed", "disposed".
constexpr std::string_view playerStateName(PlayerState state) {
  switch (state) {
    case PlayerState::stopped:
      return "stopped";
    case PlayerState::playing:
      return "playing";
    case PlayerState::paused:
      return "paused";
    case PlayerState::completed:
      return "completed";
    case PlayerState::disposed:
      return "disposed";
  }
  return "unknown";
}

// How playback relates to the rest of the desktop. On platforms without such settings a player
// accepts the values and ignores them.
struct AudioContext {
  bool systemChoosesRoute = true;     // output device picked by the system
  bool takesAudioFocus = true;        // "gain" focus: other media may pause or duck
  bool respectsSilentSwitch = false;  // play even when the device is set to silent
  bool keepsDeviceAwake = true;       // no idle sleep while playing
  bool operator==(const AudioContext&) const = default;
};

// The event a player fires when a source played to its end (never on stop()).
struct PlaybackCompleted {};

class AudioPlayer {
 public:
  using Millis = std::chrono::milliseconds;

  virtual ~AudioPlayer() = default;

  // The id the player was created with ("vtl-voice", …).
  virtual const std::string& playerId() const = 0;

  virtual Task<void> setReleaseMode(ReleaseMode mode) = 0;
  // 0.0 … 1.0 (clamped); applies at once, also while playing, to this player only.
  virtual Task<void> setVolume(double volume) = 0;
  // 1.0 is normal speed.
  virtual Task<void> setPlaybackRate(double rate) = 0;
  // Throws when the context cannot be applied; callers log that and go on.
  virtual Task<void> setAudioContext(AudioContext context) = 0;

  // Sets the source and starts it. `source` is an asset path under the application's assets
  // ("audio/music/bgm_1.m4a") or an http(s) URL. When `volume` is given it becomes the player's
  // volume before sound starts. Completes once playback has begun; throws (std::runtime_error with
  // the reason) when it could not begin. A newer play() or stop() makes a pending one throw.
  virtual Task<void> play(std::string source, std::optional<double> volume = std::nullopt) = 0;
  virtual Task<void> pause() = 0;
  // Continues a paused source; does nothing in any other state.
  virtual Task<void> resume() = 0;
  // Ends the source without a completion event.
  virtual Task<void> stop() = 0;
  // The next reported position is `position`.
  virtual Task<void> seek(Millis position) = 0;

  // Absent until a source is loaded and the value known.
  virtual Task<std::optional<Millis>> currentPosition() = 0;
  virtual Task<std::optional<Millis>> duration() = 0;
  virtual PlayerState state() const = 0;

  // Once per source that plays to its end (release mode stop).
  virtual Stream<PlaybackCompleted>& completions() = 0;
  // Several times a second while playing, and once after a seek.
  virtual Stream<Millis>& positions() = 0;
  // When the length of the source becomes known (or changes).
  virtual Stream<Millis>& durations() = 0;
  // Every change of state().
  virtual Stream<PlayerState>& states() = 0;
  // Diagnostic messages (errors from the decoder, buffering, …).
  virtual Stream<std::string>& logs() = 0;

  // Stops and releases the player; the state becomes disposed and later plays throw.
  virtual Task<void> dispose() = 0;
};

// The facility: creates players and holds the process-wide audio context.
class AudioPlayers : public Facility {
 public:
  static constexpr const char* kName = "audio_players";

  // A new, independent player; the id names it in logs.
  virtual std::shared_ptr<AudioPlayer> createPlayer(const std::string& playerId) = 0;
  // The context for every player; may throw like AudioPlayer::setAudioContext.
  virtual Task<void> setGlobalAudioContext(AudioContext context) = 0;
};

}  // namespace engine
