#pragma once
// Audio players on GStreamer: one playbin per player.
//
//   streaming threads ──bus sync handler──▶ BusEvent (plain struct, stamped with the source number)
//                                            │ Loop::postFromThread
//   UI loop ◀────────────────────────────────┘ GstAudioPlayer::handle(): state, events, play()
//   result
//
// Nothing but the bus hand-over and the gapless re-queue ("about-to-finish") runs off the UI
// thread, and those two touch only the small Shared block, never the player's own state.
//
// GStreamer itself starts on a worker thread as soon as the facility is made, so that reading
// its plug-in registry overlaps the rest of start-up instead of delaying the first frame. A
// player builds its playbin when it first plays, after GStreamer is up; players that are made
// at start-up and not played yet cost nothing.

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/completer.h"
#include "engine/facilities/audio_player.h"
#include "engine/loop.h"

namespace plugins {

// What a source string means: a file URI for an asset key, the URL itself for http(s).
// Throws std::runtime_error for an empty source, a missing asset or another scheme.
std::string audioSourceUri(const std::string& source);

// The sink every player uses: $VANTREL_AUDIO_SINK ("fakesink" runs in real time without a
// device; any other value is a gst-launch description), or nullptr for playbin's default.
GstElement* makeAudioSink();

// GStreamer's initialisation, started once per process on a worker thread (the first call starts
// it). The value is empty when GStreamer is up, else the reason it could not start.
std::shared_future<std::optional<std::string>> gstreamerReady();

// Waits for gstreamerReady() without blocking the loop (it resumes on the loop thread); throws
// std::runtime_error with the reason when GStreamer could not start.
engine::Task<void> awaitGStreamer();

class GstAudioPlayer final : public engine::AudioPlayer,
                             public std::enable_shared_from_this<GstAudioPlayer> {
 public:
  // Use create(): the bus hand-over needs a weak pointer to the player.
  static std::shared_ptr<GstAudioPlayer> create(std::string playerId);
  ~GstAudioPlayer() override;

  const std::string& playerId() const override { return id_; }
  engine::Task<void> setReleaseMode(engine::ReleaseMode mode) override;
  engine::Task<void> setVolume(double volume) override;
  engine::Task<void> setPlaybackRate(double rate) override;
  engine::Task<void> setAudioContext(engine::AudioContext context) override;
  engine::Task<void> play(std::string source, std::optional<double> volume = std::nullopt) override;
  engine::Task<void> pause() override;
  engine::Task<void> resume() override;
  engine::Task<void> stop() override;
  engine::Task<void> seek(Millis position) override;
  engine::Task<std::optional<Millis>> currentPosition() override;
  engine::Task<std::optional<Millis>> duration() override;
  engine::PlayerState state() const override { return state_; }

  engine::Stream<engine::PlaybackCompleted>& completions() override { return completions_; }
  engine::Stream<Millis>& positions() override { return positions_; }
  engine::Stream<Millis>& durations() override { return durations_; }
  engine::Stream<engine::PlayerState>& states() override { return states_; }
  engine::Stream<std::string>& logs() override { return logs_; }

  engine::Task<void> dispose() override;

  // The volume the pipeline itself holds (read back from playbin).
  double appliedVolume() const;
  // Whether the playbin has been built (it is, from the first play() on).
  bool hasPipeline() const { return playbin_ != nullptr; }

  // Shared with the streaming threads; guarded by its own mutex or atomics.
  struct Shared {
    std::atomic<uint64_t> source{0};  // bumped whenever the current source is dropped
    std::atomic<bool> loop{false};
    std::mutex mutex;
    std::string uri;  // under mutex
  };

  enum class BusKind {
    error,
    warning,
    endOfStream,
    playing,
    durationChanged,
    streamStarted,
    asyncDone
  };
  struct BusEvent {
    BusKind kind;
    uint64_t source = 0;
    std::string text;
  };
  // UI loop only: one message from the bus, dropped when it belongs to an earlier source.
  void handleBusEvent(const BusEvent& event);

 private:
  explicit GstAudioPlayer(std::string playerId);
  // Builds the playbin; GStreamer must be up.
  void init();
  void release();  // frees the pipeline; no events
  void setState(engine::PlayerState state);
  void dropSource();  // to READY and bump the source number; pending play() fails
  void failPendingStart(const std::string& reason);
  void startTicks();
  void tick();
  void reportDuration();
  std::optional<Millis> queryPosition() const;
  std::optional<Millis> queryDuration() const;
  void applyRate();

  std::string id_;
  engine::Loop* loop_;
  GstElement* playbin_ = nullptr;
  gulong aboutToFinish_ = 0;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();

  engine::PlayerState state_ = engine::PlayerState::stopped;
  engine::ReleaseMode mode_ = engine::ReleaseMode::stop;
  double volume_ = 1.0;
  double rate_ = 1.0;
  bool completedThisSource_ = false;
  // Bumped by every play(), stop() and dispose(): a play() that had to wait for GStreamer goes on
  // only when nothing newer was asked for meanwhile.
  uint64_t requests_ = 0;
  bool waitingForGStreamer_ = false;  // the latest play() waits for GStreamer to start
  bool holdAtStart_ = false;          // and a pause() came meanwhile
  std::optional<Millis> lastDuration_;
  std::optional<Millis> pendingSeek_;  // reported as the position until the seek settles
  std::shared_ptr<engine::Completer<void>> pendingStart_;
  engine::Timer ticks_;
  engine::Timer startLimit_;

  engine::Stream<engine::PlaybackCompleted> completions_;
  engine::Stream<Millis> positions_;
  engine::Stream<Millis> durations_;
  engine::Stream<engine::PlayerState> states_;
  engine::Stream<std::string> logs_;
};

class GstAudioPlayers final : public engine::AudioPlayers {
 public:
  // Starts GStreamer's initialisation in the background; never blocks on it.
  GstAudioPlayers();
  std::shared_ptr<engine::AudioPlayer> createPlayer(const std::string& playerId) override;
  // The audio session: completes once GStreamer is up, throws the reason when it cannot start.
  engine::Task<void> setGlobalAudioContext(engine::AudioContext context) override;

 private:
  engine::AudioContext context_;
};

}  // namespace plugins
