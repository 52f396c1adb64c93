#pragma once
// RadioBedService makes narration sound like a radio programme: a station opener before the first
// story of a queue, a short intro clip before other stories, and a looping music bed under the
// voice that fades in as a story starts and fades out over the last 1750 ms of a queue story. It
// decides when the voice may come in (the punch-in point near the end of a clip) and lets the
// playback controller wait for that moment.
//
// Everything runs on the UI loop and several operations can be in flight at once (a bed start, a
// fade-in, the fade-out ticker, a punch-in wait). They coordinate only through session, halted,
// bedEpoch, openerToken and the one-shot signals, re-checked after every wait: work that belongs
// to an older session, an older epoch or an older opener quietly gives up.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "engine/completer.h"
#include "engine/facilities/audio_player.h"
#include "engine/loop.h"
#include "engine/task.h"

namespace vantrel {

// Where the bed reads the listener's music settings; the default reads AudioSettingsPrefs.
class BedSettings {
 public:
  virtual ~BedSettings() = default;
  virtual engine::Task<bool> isBackgroundMusicEnabled() = 0;
  // 0.10..0.20
  virtual engine::Task<double> backgroundMusicVolume() = 0;
};

class RadioBedService {
 public:
  using Millis = std::chrono::milliseconds;
  using PlayerPtr = std::shared_ptr<engine::AudioPlayer>;

  static constexpr double kClipVolume = 0.9;
  static constexpr double kMinBedVolume = 0.10;
  static constexpr double kMaxBedVolume = 0.20;
  static constexpr double kDefaultBedVolume = 0.15;
  static constexpr int kFadeInSteps = 8;
  static constexpr Millis kFadeInStep{100};
  static constexpr int kTailFadeSteps = 10;
  static constexpr Millis kTailFadeStep{100};
  static constexpr Millis kFadeOutLength{1750};
  static constexpr int kFadeOutSteps = 30;
  static constexpr Millis kFadeOutWaitLimit = kFadeOutLength + Millis(400);
  static constexpr Millis kPunchInLead{1000};
  static constexpr Millis kPunchInMinClip{1500};
  static constexpr Millis kPunchInPoll{80};
  static constexpr Millis kIntroLeadTime{3000};
  static constexpr Millis kOpenerLeadTime{8000};
  static constexpr Millis kPunchInExtraWait{30000};
  static constexpr int kBgmCount = 16;
  static constexpr int kIntroCount = 17;
  static constexpr int kOpenerCount = 11;
  static constexpr int kBgmRedraws = 12;

  // Fade-out step interval: 1750/30 in whole milliseconds, held within 16..80 ms.
  static Millis fadeOutInterval();

  static std::string bgmAsset(int n);     // 1..16
  static std::string introAsset(int n);   // 1..17
  static std::string openerAsset(int n);  // 1..11

  // The process-wide service on the registry's audio players, created on first use.
  static RadioBedService& instance();

  // players: the facility the three players come from. settings: null reads AudioSettingsPrefs.
  explicit RadioBedService(std::shared_ptr<engine::AudioPlayers> players,
                           std::shared_ptr<BedSettings> settings = nullptr);
  ~RadioBedService();
  RadioBedService(const RadioBedService&) = delete;
  RadioBedService& operator=(const RadioBedService&) = delete;

  // Output route chosen by the system, gain focus, silent switch ignored, kept awake.
  static engine::AudioContext playbackContext();

  engine::Task<void> startBed(int g);
  engine::Task<void> startFreshBed(int g);
  // Intro clip, then a fresh bed; completes at the intro's punch-in point.
  engine::Task<void> playIntro(int g);
  // Completes at the opener's punch-in point, or as soon as the opener is aborted.
  engine::Task<void> playStationOpenerUntilPunchIn(int g);
  engine::Task<void> abortStationOpener();
  engine::Task<void> resumeOpenerIfPaused();
  engine::Task<void> abortIntro();
  void armFadeForRemaining(Millis remaining, int g);
  // Completes when the bed has faded out and stopped.
  engine::Task<void> fadeOutNow();
  engine::Task<void> stopBedImmediate();
  engine::Task<void> pause();
  engine::Task<void> resume();
  engine::Task<void> stop();
  // Synchronous: nothing of the bed, the intro or the opener sounds after this returns.
  void silenceImmediate();
  engine::Task<void> applyVolume(double volume);
  engine::Task<void> applyBackgroundMusicEnabled(bool enabled);

  int session() const { return session_; }
  void setSession(int g) { session_ = g; }
  bool halted() const { return halted_; }

  // Read-only views for the controller's tests and the settings screens.
  bool bedPlaying() const { return bedPlaying_; }
  bool fading() const { return fading_; }
  double bedVolume() const { return bedVolume_; }
  const std::optional<std::string>& lastBgmAsset() const { return lastBgmAsset_; }
  int openerToken() const { return openerToken_; }
  int bedEpoch() const { return bedEpoch_; }

  // Uniform draw in 0..n-1. Tests replace the source to make asset choices predictable.
  void setRandomSource(std::function<int(int n)> source) { random_ = std::move(source); }

  PlayerPtr introPlayer() const { return introPlayer_; }
  PlayerPtr bedPlayer() const { return bedPlayer_; }
  PlayerPtr openerPlayer() const { return openerPlayer_; }

 private:
  using Signal = std::shared_ptr<engine::Completer<void>>;
  struct Ticker;

  bool bedStepValid(int g, int epoch) const;
  engine::Task<void> ensureContext();
  engine::Task<void> fadeIn(int g, int epoch);
  // True when the clip started; a clip that failed to start has no punch-in point to wait for.
  engine::Task<bool> startIntroClip(int g);
  engine::Task<void> freshBedAfterPause(int g, std::optional<engine::WallTime> fadeAt);
  engine::Task<void> introTailFade(int g);
  engine::Task<void> openerTailFade(int t);
  engine::Task<void> waitForPunchIn(PlayerPtr player, int g, Millis leadTime,
                                    bool bindToSession = true,
                                    std::function<bool()> extraAbort = nullptr);
  void scheduleFade(int g);
  engine::Task<void> fadeOut(int g);
  void fadeTick(int g, Signal signal);
  void cancelFade();
  void invalidateOpener();
  void haltAll();
  std::string pickBgm();
  int draw(int n);
  // Runs a player call without waiting for it; its failure is ignored.
  void fireAndForget(engine::Task<void> task);

  PlayerPtr introPlayer_;
  PlayerPtr bedPlayer_;
  PlayerPtr openerPlayer_;
  std::shared_ptr<BedSettings> settings_;
  std::function<int(int)> random_;
  std::mt19937 engine_;

  int session_ = 0;
  bool halted_ = false;
  int bedEpoch_ = 0;
  bool bedPlaying_ = false;
  double bedVolume_ = kDefaultBedVolume;
  std::optional<std::string> lastBgmAsset_;
  int openerToken_ = 0;
  Signal openerSignal_;
  // The done signal of the running opener's punch-in wait, so that an abort resolves it at once.
  Signal openerPunchIn_;
  Signal introSignal_;
  // The done signal of the running intro's punch-in wait; aborting the intro resolves it.
  Signal introPunchIn_;
  engine::Subscription introCompletion_;
  bool fading_ = false;
  // The session of the running fade-out.
  int fadeSession_ = 0;
  // Time left before the end-of-story fade when a pause came (zero when it was already running);
  // the fresh bed after the resume fades out on that schedule.
  std::optional<Millis> pausedFadeLeft_;
  int fadeStep_ = 0;
  Signal fadeSignal_;
  std::shared_ptr<Ticker> fadeTicker_;
  engine::Timer fadeStartTimer_;
  std::optional<engine::WallTime> fadeStartAt_;
  std::optional<Millis> fadeDelay_;
  bool contextApplied_ = false;

  // Last: the service's tasks end before the players and signals they use.
  engine::TaskScope tasks_;
};

}  // namespace vantrel
