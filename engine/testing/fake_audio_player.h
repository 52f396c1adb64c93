#pragma once
// Audio players for tests, on FakeLoop's virtual time. Every call on every player is recorded with
// the virtual time it was made at, so a test can check the exact schedule of volumes, starts and
// stops. A playing source advances on its own: positions are reported every positionInterval, a
// known length is reported just after the start, and the source completes at its end (or starts
// over in loop mode). Tests can set lengths per source, make a start fail, hang or take time, keep
// a source stuck at position 0, and fire completion, position and duration reports by hand.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/facilities/audio_player.h"

namespace engine::testing {

class FakeAudioPlayerFactory;

struct AudioCall {
  Millis at{0};        // virtual time since the factory was made
  std::string player;  // player id
  std::string op;      // setReleaseMode, setVolume, setPlaybackRate, setAudioContext, play,
                       // pause, resume, stop, seek, currentPosition, duration, dispose
  std::string text;    // the source of play, the mode of setReleaseMode
  double value = 0;    // volume, rate, or milliseconds of seek
  bool operator==(const AudioCall&) const = default;
};

class FakeAudioPlayer final : public AudioPlayer,
                              public std::enable_shared_from_this<FakeAudioPlayer> {
 public:
  FakeAudioPlayer(FakeAudioPlayerFactory& factory, std::string id);
  ~FakeAudioPlayer() override;

  const std::string& playerId() const override { return id_; }
  Task<void> setReleaseMode(ReleaseMode mode) override;
  Task<void> setVolume(double volume) override;
  Task<void> setPlaybackRate(double rate) override;
  Task<void> setAudioContext(AudioContext context) override;
  Task<void> play(std::string source, std::optional<double> volume = std::nullopt) override;
  Task<void> pause() override;
  Task<void> resume() override;
  Task<void> stop() override;
  Task<void> seek(Millis position) override;
  Task<std::optional<Millis>> currentPosition() override;
  Task<std::optional<Millis>> duration() override;
  PlayerState state() const override { return state_; }
  Stream<PlaybackCompleted>& completions() override { return completions_; }
  Stream<Millis>& positions() override { return positions_; }
  Stream<Millis>& durations() override { return durations_; }
  Stream<PlayerState>& states() override { return states_; }
  Stream<std::string>& logs() override { return logs_; }
  Task<void> dispose() override;

  // What the player holds now.
  double volume() const { return volume_; }
  ReleaseMode releaseMode() const { return mode_; }
  const std::string& source() const { return source_; }
  Millis position() const { return position_; }

  // Reports as the real player would; completion also ends the source.
  void fireCompletion();
  void firePosition(Millis position);
  void fireDuration(Millis duration);
  void fireLog(const std::string& message) { logs_.add(message); }

 private:
  void record(std::string op, std::string text = {}, double value = 0);
  void setState(PlayerState s);
  void startTicking();
  void tick();

  FakeAudioPlayerFactory& factory_;
  std::string id_;
  PlayerState state_ = PlayerState::stopped;
  ReleaseMode mode_ = ReleaseMode::stop;
  double volume_ = 1.0;
  std::string source_;
  Millis position_{0};
  std::optional<Millis> duration_;
  uint64_t playSerial_ = 0;
  Timer ticker_;
  Stream<PlaybackCompleted> completions_;
  Stream<Millis> positions_;
  Stream<Millis> durations_;
  Stream<PlayerState> states_;
  Stream<std::string> logs_;
};

class FakeAudioPlayerFactory final : public AudioPlayers {
 public:
  FakeAudioPlayerFactory();

  std::shared_ptr<AudioPlayer> createPlayer(const std::string& id) override;
  Task<void> setGlobalAudioContext(AudioContext context) override;

  // The player made under that id (null when none was made).
  std::shared_ptr<FakeAudioPlayer> player(const std::string& id) const;

  // ---- behaviour ----
  // Length of a source; sources without one report no length and never complete by themselves.
  std::map<std::string, Millis> durations;
  // Length of any source not listed in `durations`.
  std::optional<Millis> defaultDuration;
  Millis positionInterval{100};
  // Starting these sources fails with an error.
  std::set<std::string> failingSources;
  // The next n starts (of any source on any player) fail.
  int failNextPlays = 0;
  // Starting takes this long (virtual time) before it succeeds or fails.
  Millis playLatency{0};
  std::map<std::string, Millis> playLatencyFor;
  // These sources start but stay at position 0 and report nothing.
  std::set<std::string> stalledSources;
  // setAudioContext and setGlobalAudioContext fail.
  bool failAudioContext = false;

  // ---- record ----
  const std::vector<AudioCall>& calls() const { return calls_; }
  // The calls of one player, optionally of one operation only.
  std::vector<AudioCall> callsOf(const std::string& player, const std::string& op = {}) const;
  void clearCalls() { calls_.clear(); }
  Millis elapsed() const;

 private:
  friend class FakeAudioPlayer;
  MonoTime origin_;
  std::map<std::string, std::shared_ptr<FakeAudioPlayer>> players_;
  std::vector<AudioCall> calls_;
};

}  // namespace engine::testing
