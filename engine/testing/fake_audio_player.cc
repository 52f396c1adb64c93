/*
 * Implements test audio players whose behaviour comes from the owning factory's public settings
 * and from timers on the current loop. Each operation first appends an AudioCall to the factory's
 * shared call list, stamped with the loop time elapsed since the factory was made. play takes a
 * new per-player serial, waits out any latency, then starts a self-rescheduling ticker that moves
 * the position up to the known length. stop, dispose and a newer play raise the serial, so a start
 * that is still waiting throws and a queued length report is dropped.
 */
#include "engine/testing/fake_audio_player.h"

#include <stdexcept>

#include "engine/timing.h"

namespace engine::testing {

namespace {
const char* modeName(ReleaseMode m) {
  return m == ReleaseMode::loop ? "loop" : "stop";
}
}  // namespace

// ---- player -------------------------------------------------------------------------------------

FakeAudioPlayer::FakeAudioPlayer(FakeAudioPlayerFactory& factory, std::string id)
    : factory_(factory), id_(std::move(id)) {}

FakeAudioPlayer::~FakeAudioPlayer() = default;

// Writes into the factory's list through friend access, so the calls of all players interleave in
// the order they were made.
void FakeAudioPlayer::record(std::string op, std::string text, double value) {
  factory_.calls_.push_back(
      AudioCall{factory_.elapsed(), id_, std::move(op), std::move(text), value});
}

void FakeAudioPlayer::setState(PlayerState s) {
  // Only real changes reach the states stream; a stop on a stopped player emits nothing.
  if (s == state_) return;
  state_ = s;
  states_.add(s);
}

Task<void> FakeAudioPlayer::setReleaseMode(ReleaseMode mode) {
  record("setReleaseMode", modeName(mode));
  mode_ = mode;
  co_return;
}

Task<void> FakeAudioPlayer::setVolume(double volume) {
  record("setVolume", {}, volume);
  volume_ = volume;
  co_return;
}

Task<void> FakeAudioPlayer::setPlaybackRate(double rate) {
  record("setPlaybackRate", {}, rate);
  co_return;
}

Task<void> FakeAudioPlayer::setAudioContext(AudioContext) {
  record("setAudioContext");
  // The call is recorded before the refusal, so a refused attempt still shows in the list.
  if (factory_.failAudioContext) throw std::runtime_error("audio context refused");
  co_return;
}

Task<void> FakeAudioPlayer::play(std::string source, std::optional<double> volume) {
  // A missing volume is recorded as -1.
  record("play", source, volume.value_or(-1));
  // Keeps the player alive through the latency wait even if every other owner drops it.
  auto self = shared_from_this();
  const uint64_t serial = ++playSerial_;
  // The previous source stops ticking at once, even while the new start is still waiting.
  ticker_.cancel();
  Millis latency = factory_.playLatency;
  if (auto it = factory_.playLatencyFor.find(source); it != factory_.playLatencyFor.end()) {
    latency = it->second;
  }
  if (latency > Millis(0)) co_await delay(latency);
  // A newer play or a stop while starting wins; this start fails, as the real player's does.
  if (serial != playSerial_) throw std::runtime_error("superseded: " + source);
  // The count is shared by all players. A start superseded during its wait throws earlier and does
  // not use up the count.
  if (factory_.failNextPlays > 0) {
    --factory_.failNextPlays;
    throw std::runtime_error("cannot play " + source);
  }
  if (factory_.failingSources.count(source)) throw std::runtime_error("cannot play " + source);
  source_ = source;
  if (volume) volume_ = *volume;
  position_ = Millis(0);
  duration_.reset();
  if (auto it = factory_.durations.find(source); it != factory_.durations.end()) {
    duration_ = it->second;
  } else {
    duration_ = factory_.defaultDuration;
  }
  setState(PlayerState::playing);
  // A stalled source is playing but schedules no length report and no ticks, so it stays at its
  // position and never completes.
  if (factory_.stalledSources.count(source)) co_return;
  if (duration_) {
    std::weak_ptr<FakeAudioPlayer> weak = self;
    Millis d = *duration_;
    // The length is reported at the next turn, and only if no play, stop or dispose has changed
    // the serial by then.
    Loop::current().post([weak, serial, d] {
      auto p = weak.lock();
      if (p && p->playSerial_ == serial) p->durations_.add(d);
    });
  }
  startTicking();
}

void FakeAudioPlayer::startTicking() {
  Millis step = factory_.positionInterval;
  // The step is shortened to land exactly on the end. With length 250 and interval 100, ticks fall
  // at 100 and 200, then a 50 ms step reaches 250.
  if (duration_ && *duration_ - position_ < step) step = *duration_ - position_;
  // After a seek past the end the remainder is negative, so the next tick comes without delay.
  if (step < Millis(0)) step = Millis(0);
  std::weak_ptr<FakeAudioPlayer> weak = shared_from_this();
  ticker_ = Loop::current().schedule(step, [weak, step] {
    auto p = weak.lock();
    if (!p || p->state_ != PlayerState::playing) return;
    p->position_ += step;
    p->tick();
  });
}

void FakeAudioPlayer::tick() {
  // Loop mode restarts at 0 without a completion event.
  if (duration_ && position_ >= *duration_) {
    position_ = *duration_;
    positions_.add(position_);
    if (mode_ == ReleaseMode::loop) {
      position_ = Millis(0);
      startTicking();
      return;
    }
    fireCompletion();
    return;
  }
  positions_.add(position_);
  startTicking();
}

Task<void> FakeAudioPlayer::pause() {
  record("pause");
  ticker_.cancel();
  // From any other state only the ticking is cancelled.
  if (state_ == PlayerState::playing) setState(PlayerState::paused);
  co_return;
}

Task<void> FakeAudioPlayer::resume() {
  record("resume");
  if (state_ == PlayerState::paused) {
    setState(PlayerState::playing);
    if (!factory_.stalledSources.count(source_)) startTicking();
  }
  co_return;
}

Task<void> FakeAudioPlayer::stop() {
  record("stop");
  ++playSerial_;
  ticker_.cancel();
  position_ = Millis(0);
  // A disposed player stays disposed.
  if (state_ != PlayerState::disposed) setState(PlayerState::stopped);
  co_return;
}

Task<void> FakeAudioPlayer::seek(Millis position) {
  record("seek", {}, static_cast<double>(position.count()));
  // The running ticker is left alone, so its next step adds to the new position.
  position_ = position;
  co_return;
}

Task<std::optional<Millis>> FakeAudioPlayer::currentPosition() {
  record("currentPosition");
  if (state_ == PlayerState::stopped || state_ == PlayerState::disposed) co_return std::nullopt;
  co_return position_;
}

Task<std::optional<Millis>> FakeAudioPlayer::duration() {
  record("duration");
  if (state_ == PlayerState::stopped || state_ == PlayerState::disposed) co_return std::nullopt;
  co_return duration_;
}

Task<void> FakeAudioPlayer::dispose() {
  record("dispose");
  ++playSerial_;
  ticker_.cancel();
  setState(PlayerState::disposed);
  co_return;
}

void FakeAudioPlayer::fireCompletion() {
  ticker_.cancel();
  setState(PlayerState::completed);
  completions_.add(PlaybackCompleted{});
}

void FakeAudioPlayer::firePosition(Millis position) {
  position_ = position;
  positions_.add(position);
}

void FakeAudioPlayer::fireDuration(Millis duration) {
  duration_ = duration;
  durations_.add(duration);
}

// ---- factory ------------------------------------------------------------------------------------

FakeAudioPlayerFactory::FakeAudioPlayerFactory() : origin_(Loop::current().monotonicNow()) {}

Millis FakeAudioPlayerFactory::elapsed() const {
  return std::chrono::duration_cast<Millis>(Loop::current().monotonicNow() - origin_);
}

std::shared_ptr<AudioPlayer> FakeAudioPlayerFactory::createPlayer(const std::string& id) {
  auto p = std::make_shared<FakeAudioPlayer>(*this, id);
  // A second player with the same id replaces the first here; player() no longer returns the
  // earlier one.
  players_[id] = p;
  return p;
}

Task<void> FakeAudioPlayerFactory::setGlobalAudioContext(AudioContext) {
  calls_.push_back(AudioCall{elapsed(), "", "setGlobalAudioContext", {}, 0});
  if (failAudioContext) throw std::runtime_error("audio context refused");
  co_return;
}

std::shared_ptr<FakeAudioPlayer> FakeAudioPlayerFactory::player(const std::string& id) const {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : it->second;
}

std::vector<AudioCall> FakeAudioPlayerFactory::callsOf(const std::string& player,
                                                       const std::string& op) const {
  std::vector<AudioCall> out;
  for (const auto& c : calls_) {
    // An empty op matches every operation. An empty player id selects the global calls.
    if (c.player == player && (op.empty() || c.op == op)) out.push_back(c);
  }
  return out;
}

}  // namespace engine::testing
