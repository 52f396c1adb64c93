/*
 * Plays three players around spoken stories: an intro clip, a looping music bed and a station
 * opener. playIntro clears what was playing, plays a random intro, waits for its punch-in point
 * near the end, then starts a fresh bed that fades in while the intro tail fades out; the opener
 * path works the same way without the bed. Coroutines that outlive a change check shared counters:
 * session_ (bumped by haltAll) voids session work, bedEpoch_ (bumped by pause and haltAll) voids
 * bed steps, and openerToken_ voids opener work. Completers wake waiters early, and a Ticker steps
 * the end-of-story fade-out; tasks_ owns every spawned task.
 */
#include "app/core/services/radio_bed_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/core/utils/audio_settings_prefs.h"
#include "engine/log.h"
#include "engine/plugin_registry.h"
#include "engine/timing.h"

namespace vantrel {

using engine::Task;
using Millis = RadioBedService::Millis;

// A repeating timer on the loop: re-arms itself before each run, stops when cancelled or dropped.
struct RadioBedService::Ticker : std::enable_shared_from_this<Ticker> {
  Millis interval;
  std::function<void()> fn;
  engine::Timer timer;
  // Cleared by cancel, so a callback that was already queued returns without running fn or arming
  // again.
  bool active = true;

  Ticker(Millis i, std::function<void()> f) : interval(i), fn(std::move(f)) {}
  void start() { arm(); }
  void cancel() {
    active = false;
    timer.cancel();
  }

 private:
  // Arms the next run before fn runs, so the time fn takes does not push later ticks back; the
  // weak pointer lets a dropped Ticker stop ticking.
  void arm() {
    std::weak_ptr<Ticker> weak = shared_from_this();
    timer = engine::Loop::current().schedule(interval, [weak] {
      auto self = weak.lock();
      if (!self || !self->active) return;
      self->arm();
      auto keep = self;  // fn may cancel and drop the last owner
      keep->fn();
    });
  }
};

namespace {

// Wraps the completer's future in a task that withTimeout can take; the shared_ptr keeps the
// completer alive for the whole wait.
Task<void> awaitSignal(std::shared_ptr<engine::Completer<void>> signal) {
  co_await signal->future();
}

// Reads the player's position and hands it to `consider`; a failed read is ignored. (A plain
// function, so that everything it uses lives in its own frame.)
Task<void> considerCurrentPosition(std::shared_ptr<engine::AudioPlayer> player,
                                   std::function<void(std::chrono::milliseconds)> consider) {
  try {
    auto p = co_await player->currentPosition();
    // A position the player cannot report counts as zero.
    consider(p.value_or(std::chrono::milliseconds(0)));
  } catch (...) {
  }
}

// A settings source that always answers from the listener's stored preferences.
class StoredBedSettings : public BedSettings {
 public:
  Task<bool> isBackgroundMusicEnabled() override;
  Task<double> backgroundMusicVolume() override;
};

}  // namespace

// Fade length divided by the step count, kept between 16 and 80 ms. For example, 4000 ms over 100
// steps gives 40 ms a step, while 10 steps would give 400 ms and be cut to 80, which makes the
// real fade shorter than kFadeOutLength.
Millis RadioBedService::fadeOutInterval() {
  auto ms = Millis(kFadeOutLength.count() / kFadeOutSteps);
  return std::clamp(ms, Millis(16), Millis(80));
}

std::string RadioBedService::bgmAsset(int n) {
  return "audio/music/bgm_" + std::to_string(n) + ".m4a";
}

std::string RadioBedService::introAsset(int n) {
  // Callers pass draw()+1, so n runs from 1 to the count; clips 1 to 5 are .wav files and the rest
  // are .mp3.
  return "audio/intros/intro_" + std::to_string(n) + (n <= 5 ? ".wav" : ".mp3");
}

std::string RadioBedService::openerAsset(int n) {
  return "audio/digest_openings/open-" + std::to_string(n) + ".m4a";
}

RadioBedService& RadioBedService::instance() {
  // Made on first use and not destroyed at exit. The player facility is looked up only then, so a
  // facility registered later is never seen.
  static RadioBedService* service = new RadioBedService(
      engine::PluginRegistry::instance().find<engine::AudioPlayers>(engine::AudioPlayers::kName));
  return *service;
}

// A null settings source falls back to the stored preferences. Without a player facility all three
// players stay null, and the methods below skip absent players.
RadioBedService::RadioBedService(std::shared_ptr<engine::AudioPlayers> players,
                                 std::shared_ptr<BedSettings> settings)
    : settings_(settings ? std::move(settings) : std::make_shared<StoredBedSettings>()),
      engine_(std::random_device{}()) {
  if (players) {
    introPlayer_ = players->createPlayer("vtl-intro");
    bedPlayer_ = players->createPlayer("vtl-bgm");
    openerPlayer_ = players->createPlayer("vtl-opener");
  } else {
    engine::log("[RadioBed] no audio player facility");
  }
}

// Stops the fade ticker and every spawned task, so no callback reaches a service that is gone.
RadioBedService::~RadioBedService() {
  if (fadeTicker_) fadeTicker_->cancel();
  tasks_.cancelAll();
}

engine::AudioContext RadioBedService::playbackContext() {
  engine::AudioContext c;
  c.systemChoosesRoute = true;
  c.takesAudioFocus = true;
  c.respectsSilentSwitch = false;
  c.keepsDeviceAwake = true;
  return c;
}

// An injected random_ has its answer clamped into 0..n-1; otherwise the draw is uniform from the
// engine seeded by random_device.
int RadioBedService::draw(int n) {
  if (random_) return std::clamp(random_(n), 0, n - 1);
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

// Redraws up to kBgmRedraws times to avoid repeating the last asset; after that a repeat is
// accepted. With a single asset, every redraw matches and the same one plays.
std::string RadioBedService::pickBgm() {
  std::string asset = bgmAsset(draw(kBgmCount) + 1);
  for (int i = 0; i < kBgmRedraws && lastBgmAsset_ && asset == *lastBgmAsset_; ++i) {
    asset = bgmAsset(draw(kBgmCount) + 1);
  }
  return asset;
}

// The task's failure is swallowed, and tasks_ owns it, so it ends with the service.
void RadioBedService::fireAndForget(Task<void> task) {
  tasks_.spawn(ignoreFailure(std::move(task)));
}

// A bed step may go on only while its session is current, nothing is halted, and no pause or halt
// has bumped bedEpoch_ since the step began.
bool RadioBedService::bedStepValid(int g, int epoch) const {
  return session_ == g && !halted_ && bedEpoch_ == epoch;
}

Task<void> RadioBedService::ensureContext() {
  // The flag is set before the awaits, so calls that overlap apply the context once; a failure is
  // logged and not tried again.
  if (contextApplied_) co_return;
  contextApplied_ = true;
  try {
    for (auto& p : {introPlayer_, bedPlayer_, openerPlayer_}) {
      if (p) co_await p->setAudioContext(playbackContext());
    }
  } catch (...) {
    engine::log("[RadioBed] audio context: " + engine::describeException(std::current_exception()));
  }
}

// ---- the music bed ------------------------------------------------------------------------------

Task<void> RadioBedService::startBed(int g) {
  // A bed already playing at full volume is kept; a new one starts only when none plays or the
  // current one is fading out.
  if (!halted_ && session_ == g && (!bedPlaying_ || fading_)) co_await startFreshBed(g);
}

Task<void> RadioBedService::startFreshBed(int g) {
  if (halted_ || session_ != g || !bedPlayer_) co_return;
  // The epoch is taken before the first await, so a pause during any later await is noticed.
  const int e = bedEpoch_;
  cancelFade();
  auto bed = bedPlayer_;
  co_await ignoreFailure(bed->stop());
  bedPlaying_ = false;

  // If the settings cannot be read, music counts as enabled and the last bedVolume_ is kept.
  bool enabled = true;
  try {
    enabled = co_await settings_->isBackgroundMusicEnabled();
  } catch (...) {
  }
  if (!enabled || !bedStepValid(g, e)) co_return;
  try {
    bedVolume_ =
        std::clamp(co_await settings_->backgroundMusicVolume(), kMinBedVolume, kMaxBedVolume);
  } catch (...) {
  }
  if (!bedStepValid(g, e)) co_return;

  const std::string asset = pickBgm();
  lastBgmAsset_ = asset;
  engine::log(fmt::format("[RadioBed] bgm {} vol={}", asset, bedVolume_));
  try {
    co_await bed->setReleaseMode(engine::ReleaseMode::loop);
    // Starting at zero lets fadeIn raise the volume from silence.
    co_await bed->setVolume(0.0);
    if (!bedStepValid(g, e)) co_return;
    co_await bed->play(asset);
    // A step voided while play was awaited stops the clip it just started.
    if (bedStepValid(g, e)) {
      bedPlaying_ = true;
      tasks_.spawn(fadeIn(g, e));
    } else {
      co_await bed->stop();
      bedPlaying_ = false;
    }
  } catch (...) {
    engine::log("[RadioBed] bgm failed: " + engine::describeException(std::current_exception()));
    bedPlaying_ = false;
  }
}

// Raises the volume in equal parts, one per kFadeInStep; with a bed volume of 0.4 and 4 steps the
// volume goes 0.1, 0.2, 0.3, 0.4. It gives up once a fade-out begins or the bed stops.
Task<void> RadioBedService::fadeIn(int g, int e) {
  auto bed = bedPlayer_;
  for (int i = 1; i <= kFadeInSteps; ++i) {
    co_await engine::delay(kFadeInStep);
    if (halted_ || session_ != g || bedEpoch_ != e || !bedPlaying_ || fading_) co_return;
    co_await ignoreFailure(bed->setVolume(bedVolume_ * i / kFadeInSteps));
  }
}

// ---- intro clips --------------------------------------------------------------------------------

Task<void> RadioBedService::playIntro(int g) {
  // Older intro, opener and bed are cleared first. Taking the caller's session makes tasks of
  // earlier sessions abandon their work.
  co_await abortIntro();
  co_await abortStationOpener();
  co_await stopBedImmediate();
  halted_ = false;
  session_ = g;
  co_await ensureContext();
  // A clip that failed to start skips the punch-in wait and goes straight to the bed.
  if (co_await startIntroClip(g)) co_await waitForPunchIn(introPlayer_, g, kIntroLeadTime);
  if (!halted_ && session_ == g) {
    // The bed and the intro's tail fade run side by side, so music comes up under the fading clip.
    tasks_.spawn(startFreshBed(g));
    tasks_.spawn(introTailFade(g));
  }
}

// The signal completes when the clip finishes, is aborted or fails to start. The completion
// listener is set before play so that an early end is not missed. Returns false when the clip did
// not start.
Task<bool> RadioBedService::startIntroClip(int g) {
  if (session_ != g || !introPlayer_) co_return false;
  auto signal = std::make_shared<engine::Completer<void>>();
  introSignal_ = signal;
  const std::string asset = introAsset(draw(kIntroCount) + 1);
  engine::log("[RadioBed] intro " + asset);
  auto intro = introPlayer_;
  try {
    co_await intro->setReleaseMode(engine::ReleaseMode::stop);
    co_await intro->setVolume(kClipVolume);
    std::weak_ptr<engine::Completer<void>> weak = signal;
    introCompletion_ = intro->completions().listen([weak](const auto&) {
      if (auto s = weak.lock()) s->complete();
    });
    co_await intro->play(asset);
  } catch (...) {
    engine::log("[RadioBed] intro failed: " + engine::describeException(std::current_exception()));
    signal->complete();
    co_return false;
  }
  co_return true;
}

// Lowers the intro from kClipVolume to silence in equal parts; with 4 steps it plays at 0.75, 0.5,
// 0.25 and 0 of it. Afterwards it stops the clip and wakes the intro signal.
Task<void> RadioBedService::introTailFade(int g) {
  auto intro = introPlayer_;
  for (int i = 1; i <= kTailFadeSteps; ++i) {
    co_await engine::delay(kTailFadeStep);
    if (session_ != g || halted_) co_return;
    co_await ignoreFailure(intro->setVolume((1.0 - double(i) / kTailFadeSteps) * kClipVolume));
  }
  if (session_ == g && !halted_) {
    co_await ignoreFailure(intro->stop());
    if (introSignal_) introSignal_->complete();
  }
}

Task<void> RadioBedService::abortIntro() {
  if (auto s = std::exchange(introSignal_, nullptr)) s->complete();
  // A stopped clip reports nothing more, so its punch-in wait would otherwise run to its limit
  // and hold a deferred narration back long after the listener resumed.
  if (auto p = std::exchange(introPunchIn_, nullptr)) p->complete();
  if (introPlayer_) co_await ignoreFailure(introPlayer_->stop());
}

// ---- punch-in -----------------------------------------------------------------------------------

Task<void> RadioBedService::waitForPunchIn(PlayerPtr player, int g, Millis leadTime,
                                           bool bindToSession, std::function<bool()> extraAbort) {
  // Ends at the punch-in point (duration minus kPunchInLead), when the clip completes, when
  // aborted, or after leadTime plus kPunchInExtraWait. A 10 000 ms clip with a 1 500 ms lead
  // punches in at position 8 500. Clips shorter than kPunchInMinClip never punch in by position.
  if (!player) co_return;
  // Unbound waits, as the opener uses, ignore the session and rely on extraAbort alone.
  auto aborted = [this, g, bindToSession, extraAbort] {
    return (bindToSession && session_ != g) || (extraAbort && extraAbort());
  };
  if (aborted()) co_return;

  auto done = std::make_shared<engine::Completer<void>>();
  // Registered so that invalidateOpener or abortIntro can end this wait at once.
  if (!bindToSession) openerPunchIn_ = done;
  if (player == introPlayer_) introPunchIn_ = done;
  // Shared, so the listeners, the poll and the spawned reads all see the same known duration.
  auto known = std::make_shared<std::optional<Millis>>();
  try {
    auto d = co_await player->duration();
    if (d && *d > Millis(0)) *known = *d;
  } catch (...) {
  }

  auto consider = [done, known, aborted](Millis p) {
    if (aborted()) {
      done->complete();
      return;
    }
    const auto& d = *known;
    if (!d || *d < kPunchInMinClip || p < *d - kPunchInLead) return;
    done->complete();
  };
  std::function<void(Millis)> considerFn = consider;
  auto considerCurrent = [player, considerFn] {
    return considerCurrentPosition(player, considerFn);
  };

  // A late duration report also checks the current position, since the position stream may already
  // be past the point.
  auto durationSub = player->durations().listen([this, known, considerCurrent](Millis d) {
    if (d <= Millis(0)) return;
    *known = d;
    tasks_.spawn(considerCurrent());
  });
  auto positionSub = player->positions().listen([consider](Millis p) { consider(p); });
  auto completionSub = player->completions().listen([done](const auto&) { done->complete(); });
  auto poll =
      std::make_shared<Ticker>(kPunchInPoll, [this, done, known, aborted, player, considerCurrent] {
        if (aborted()) {
          done->complete();
          return;
        }
        // The poll asks for the duration only while it is unknown; the check inside keeps a value
        // the stream set meanwhile.
        if (*known && **known > Millis(0)) return;
        tasks_.spawn([](PlayerPtr pl, std::shared_ptr<std::optional<Millis>> kn,
                        decltype(considerCurrent) cc) -> Task<void> {
          try {
            auto d = co_await pl->duration();
            if (d && *d > Millis(0) && !(*kn && **kn > Millis(0))) {
              *kn = *d;
              co_await cc();
            }
          } catch (...) {
          }
        }(player, known, considerCurrent));
      });
  poll->start();

  try {
    co_await engine::withTimeout(awaitSignal(done), leadTime + kPunchInExtraWait);
  } catch (...) {
    // Reaching the limit (or any failure) simply ends the wait.
  }
  // Cleanup runs on every path, and the shared slots are cleared only while they still hold this
  // wait.
  poll->cancel();
  durationSub.cancel();
  positionSub.cancel();
  completionSub.cancel();
  if (openerPunchIn_ == done) openerPunchIn_.reset();
  if (introPunchIn_ == done) introPunchIn_.reset();
}

// ---- station opener -----------------------------------------------------------------------------

Task<void> RadioBedService::playStationOpenerUntilPunchIn(int g) {
  // Any later call or invalidateOpener bumps the token, which voids this run.
  const int t = ++openerToken_;
  halted_ = false;
  session_ = g;
  co_await ensureContext();
  // Checked after ensureContext, because its awaits leave room for a newer run.
  if (openerToken_ != t || session_ != g || !openerPlayer_) co_return;

  const std::string asset = openerAsset(draw(kOpenerCount) + 1);
  engine::log("[RadioBed] station opener " + asset);
  auto signal = std::make_shared<engine::Completer<void>>();
  openerSignal_ = signal;
  auto opener = openerPlayer_;
  try {
    co_await opener->setReleaseMode(engine::ReleaseMode::stop);
    co_await opener->setVolume(kClipVolume);
    if (openerToken_ == t) {
      // The wait listens before the clip starts, so no early report is missed.
      auto punched = std::make_shared<engine::Completer<void>>();
      // The waiter is spawned before play and completes punched.
      tasks_.spawn([](RadioBedService* self, PlayerPtr pl, int gen, int token,
                      std::shared_ptr<engine::Completer<void>> out) -> Task<void> {
        co_await self->waitForPunchIn(pl, gen, kOpenerLeadTime, false,
                                      [self, token] { return self->openerToken_ != token; });
        out->complete();
      }(this, opener, g, t, punched));
      tasks_.spawn([](RadioBedService* self, PlayerPtr pl, std::string a, int token) -> Task<void> {
        try {
          co_await pl->play(a);
        } catch (...) {
          engine::log("[RadioBed] station opener failed: " +
                      engine::describeException(std::current_exception()));
          // A clip that never started never reaches its punch-in: let the voice in now.
          if (self->openerToken_ == token && self->openerPunchIn_) self->openerPunchIn_->complete();
        }
      }(this, opener, asset, t));
      // Waits for the punch-in, not for the end of the clip; the clip keeps playing and the tail
      // fade takes it down.
      co_await punched->future();
      if (openerToken_ == t) tasks_.spawn(openerTailFade(t));
    }
  } catch (...) {
    engine::log("[RadioBed] station opener failed: " +
                engine::describeException(std::current_exception()));
  }
  // A newer run owns openerSignal_ once it has replaced it, so only our own signal is completed
  // here.
  if (openerSignal_ == signal) {
    signal->complete();
    openerSignal_.reset();
  }
}

// Works like the intro tail fade but keys on the opener token instead of the session.
Task<void> RadioBedService::openerTailFade(int t) {
  auto opener = openerPlayer_;
  for (int i = 1; i <= kTailFadeSteps; ++i) {
    co_await engine::delay(kTailFadeStep);
    if (openerToken_ != t) co_return;
    co_await ignoreFailure(opener->setVolume((1.0 - double(i) / kTailFadeSteps) * kClipVolume));
  }
  if (openerToken_ == t) co_await ignoreFailure(opener->stop());
}

// Voids every opener run and wakes anything waiting on its clip or its punch-in.
void RadioBedService::invalidateOpener() {
  ++openerToken_;
  if (auto s = std::exchange(openerSignal_, nullptr)) s->complete();
  if (auto p = std::exchange(openerPunchIn_, nullptr)) p->complete();
}

Task<void> RadioBedService::abortStationOpener() {
  invalidateOpener();
  if (openerPlayer_) co_await ignoreFailure(openerPlayer_->stop());
}

// Only an opener that is paused resumes; other states are left as they are.
Task<void> RadioBedService::resumeOpenerIfPaused() {
  halted_ = false;
  if (openerPlayer_ && openerPlayer_->state() == engine::PlayerState::paused) {
    co_await ignoreFailure(openerPlayer_->resume());
  }
}

// ---- end-of-story fade-out ----------------------------------------------------------------------

void RadioBedService::armFadeForRemaining(Millis remaining, int g) {
  // The player reports the length again during the last seconds: a fade already on its way keeps
  // going rather than jumping back to full volume.
  if (fading_ && bedPlaying_ && fadeSession_ == g && session_ == g && remaining <= kFadeOutLength)
    return;
  cancelFade();
  if (!bedPlaying_ || session_ != g) return;
  // The fade starts kFadeOutLength before the story ends: 20 000 ms remaining with a 4 000 ms fade
  // gives a 16 000 ms delay, and 3 000 ms remaining gives 0, so the fade starts now. fadeDelay_ is
  // kept for resume.
  fadeDelay_ = std::max(Millis(0), remaining - kFadeOutLength);
  fadeStartAt_ = engine::now() + *fadeDelay_;
  scheduleFade(g);
}

void RadioBedService::scheduleFade(int g) {
  if (!fadeStartAt_ || session_ != g || !bedPlaying_) return;
  // A start time already passed fades at once.
  auto wait = std::chrono::duration_cast<Millis>(*fadeStartAt_ - engine::now());
  if (wait > Millis(0)) {
    // The timer is a member: it is cancelled when the service goes away.
    fadeStartTimer_ =
        engine::Loop::current().schedule(wait, [this, g] { tasks_.spawn(fadeOut(g)); });
  } else {
    tasks_.spawn(fadeOut(g));
  }
}

// The Ticker drives the steps; this waits for the last step, or until kFadeOutWaitLimit, and then
// completes the signal itself.
Task<void> RadioBedService::fadeOut(int g) {
  if (session_ != g || !bedPlaying_) co_return;
  fading_ = true;
  fadeSession_ = g;
  fadeStep_ = 0;
  if (fadeTicker_) fadeTicker_->cancel();
  auto signal = std::make_shared<engine::Completer<void>>();
  fadeSignal_ = signal;
  fadeTicker_ =
      std::make_shared<Ticker>(fadeOutInterval(), [this, g, signal] { fadeTick(g, signal); });
  fadeTicker_->start();
  try {
    co_await engine::withTimeout(awaitSignal(signal), kFadeOutWaitLimit);
  } catch (...) {
    signal->complete();
  }
}

// Each tick sets the volume to the part left; with 10 steps, step 3 leaves 0.7 of bedVolume_. The
// last step stops the bed, clears the fade state and wakes the waiter. Once the session has
// changed, the ticks leave the player alone.
void RadioBedService::fadeTick(int g, Signal signal) {
  ++fadeStep_;
  if (session_ == g && bedPlayer_) {
    double left = 1.0 - std::min(double(fadeStep_) / kFadeOutSteps, 1.0);
    fireAndForget(bedPlayer_->setVolume(bedVolume_ * left));
  }
  if (fadeStep_ < kFadeOutSteps) return;
  if (fadeTicker_) fadeTicker_->cancel();
  fading_ = false;
  fadeStartAt_.reset();
  fadeDelay_.reset();
  if (session_ == g) {
    if (bedPlayer_) fireAndForget(bedPlayer_->stop());
    bedPlaying_ = false;
  }
  signal->complete();
  if (fadeSignal_ == signal) fadeSignal_.reset();
}

// Completing the fade signal lets fadeOut and fadeOutNow, if they are waiting, return at once.
void RadioBedService::cancelFade() {
  fadeStartTimer_.cancel();
  if (fadeTicker_) fadeTicker_->cancel();
  fadeTicker_.reset();
  fadeStartAt_.reset();
  fadeDelay_.reset();
  fadeStep_ = 0;
  fading_ = false;
  if (auto s = std::exchange(fadeSignal_, nullptr)) s->complete();
}

// ---- control ------------------------------------------------------------------------------------

Task<void> RadioBedService::fadeOutNow() {
  // The session is taken now, so a session begun during the wait is not touched.
  const int s = session_;
  if (fading_ && bedPlaying_ && fadeSession_ == s && fadeSignal_) {
    // Let the running fade finish instead of starting it again from full volume.
    try {
      co_await engine::withTimeout(awaitSignal(fadeSignal_), kFadeOutWaitLimit);
    } catch (...) {
    }
    // A bed still marked as playing after the wait is stopped here.
    if (bedPlaying_ && session_ == s && !fading_) {
      if (bedPlayer_) co_await ignoreFailure(bedPlayer_->stop());
      bedPlaying_ = false;
    }
    co_return;
  }
  cancelFade();
  if (bedPlaying_ && session_ == s) {
    co_await fadeOut(s);
  } else {
    if (bedPlayer_) co_await ignoreFailure(bedPlayer_->stop());
    bedPlaying_ = false;
  }
}

Task<void> RadioBedService::stopBedImmediate() {
  cancelFade();
  bedPlaying_ = false;
  if (bedPlayer_) co_await ignoreFailure(bedPlayer_->stop());
}

Task<void> RadioBedService::pause() {
  // Keeps what is left of the fade wait: zero when mid-fade, so resume fades at once; the time
  // left when a fade is scheduled (a fade due in 7 s keeps 7 000 ms); nothing otherwise.
  if (fading_) {
    pausedFadeLeft_ = Millis(0);
  } else if (fadeStartAt_ && bedPlaying_) {
    pausedFadeLeft_ =
        std::max(Millis(0), std::chrono::duration_cast<Millis>(*fadeStartAt_ - engine::now()));
  } else {
    pausedFadeLeft_.reset();
  }
  halted_ = true;
  // Bumping the epoch stops bed starts and fade-ins that are in flight.
  ++bedEpoch_;
  co_await abortIntro();
  cancelFade();
  bedPlaying_ = false;
  if (openerPlayer_) co_await ignoreFailure(openerPlayer_->pause());
  // Stopped rather than paused: a resume starts a new music asset.
  if (bedPlayer_) co_await ignoreFailure(bedPlayer_->stop());
}

// Clears the halt; a bed still playing resumes, otherwise a fresh bed starts and takes over the
// fade time that pause kept.
Task<void> RadioBedService::resume() {
  halted_ = false;
  const bool wasFading = fading_;
  const auto pausedFadeLeft = std::exchange(pausedFadeLeft_, std::nullopt);
  if (bedPlaying_) {
    co_await ignoreFailure(bedPlayer_->resume());
  } else {
    // The pause cleared the fade with the bed; the fresh bed takes the story's fade over.
    std::optional<engine::WallTime> fadeAt;
    if (pausedFadeLeft) fadeAt = engine::now() + *pausedFadeLeft;
    tasks_.spawn(freshBedAfterPause(session_, fadeAt));
  }
  // A fade that was running restarts; a scheduled one is armed again with the whole fadeDelay_.
  if (wasFading && bedPlaying_) {
    tasks_.spawn(fadeOut(session_));
  } else if (fadeDelay_ && bedPlaying_) {
    fadeStartAt_ = engine::now() + *fadeDelay_;
    scheduleFade(session_);
  }
}

// The fade keeps its absolute time from the pause: with 7 000 ms left and a bed that takes 500 ms
// to start, fadeDelay_ becomes 6 500 ms.
Task<void> RadioBedService::freshBedAfterPause(int g, std::optional<engine::WallTime> fadeAt) {
  co_await startFreshBed(g);
  if (!fadeAt || halted_ || session_ != g || !bedPlaying_ || fading_) co_return;
  const auto left = std::chrono::duration_cast<Millis>(*fadeAt - engine::now());
  fadeDelay_ = std::max(Millis(0), left);
  fadeStartAt_ = *fadeAt;
  scheduleFade(g);
}

// Bumping the session voids all session-bound work and invalidateOpener voids opener work; it
// makes no player calls, which its callers add.
void RadioBedService::haltAll() {
  pausedFadeLeft_.reset();
  ++session_;
  halted_ = true;
  ++bedEpoch_;
  cancelFade();
  bedPlaying_ = false;
  if (auto s = std::exchange(introSignal_, nullptr)) s->complete();
  invalidateOpener();
}

Task<void> RadioBedService::stop() {
  haltAll();
  for (auto& p : {introPlayer_, openerPlayer_, bedPlayer_}) {
    if (p) co_await ignoreFailure(p->stop());
  }
}

// Volumes go to zero first, so sound ends even before the stops land; neither call is awaited.
void RadioBedService::silenceImmediate() {
  haltAll();
  for (auto& p : {introPlayer_, bedPlayer_, openerPlayer_}) {
    if (p) fireAndForget(p->setVolume(0.0));
  }
  for (auto& p : {introPlayer_, bedPlayer_, openerPlayer_}) {
    if (p) fireAndForget(p->stop());
  }
}

// ---- listener settings --------------------------------------------------------------------------

Task<void> RadioBedService::applyVolume(double volume) {
  // Not applied during a fade, so the fade is not undone; the following fade steps use the new
  // value.
  bedVolume_ = std::clamp(volume, kMinBedVolume, kMaxBedVolume);
  if (bedPlaying_ && !fading_ && bedPlayer_)
    co_await ignoreFailure(bedPlayer_->setVolume(bedVolume_));
}

Task<void> RadioBedService::applyBackgroundMusicEnabled(bool enabled) {
  // Enabling starts nothing now; the next bed start reads the setting.
  if (enabled) co_return;
  bedPlaying_ = false;
  cancelFade();
  if (bedPlayer_) co_await ignoreFailure(bedPlayer_->stop());
}

}  // namespace vantrel

namespace vantrel {
namespace {
// Both answers come from AudioSettingsPrefs.
Task<bool> StoredBedSettings::isBackgroundMusicEnabled() {
  co_return co_await AudioSettingsPrefs::isBackgroundMusicEnabled();
}
Task<double> StoredBedSettings::backgroundMusicVolume() {
  co_return co_await AudioSettingsPrefs::backgroundMusicVolume();
}
}  // namespace
}  // namespace vantrel
