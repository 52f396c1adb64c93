#pragma once
// PlaybackBloc: the one long-lived controller of everything that sounds. It plays narration on its
// own voice player, drives the radio bed around it (station opener before a queue, intro clips,
// the music bed and its end-of-story fade), walks queues, marks items listened, publishes its state
// and the media session, and silences everything when the app language changes.
//
// Handlers run concurrently and interleave at their waits. Every start, stop and cut increments
// `generation`; work that waits remembers the generation it belongs to and gives up after any wait
// once a newer one exists. The same number is the radio bed's session.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/services/radio_bed_service.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_media_sink.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "engine/bloc.h"
#include "engine/completer.h"
#include "engine/facilities/audio_player.h"
#include "engine/stream.h"

namespace vantrel {

// The listener's stored choices the controller reads and writes: the voice per language and the
// listened marks. The default goes to AudioSettingsPrefs and ArticleListenProgress.
class PlaybackStores {
 public:
  virtual ~PlaybackStores() = default;
  virtual engine::Task<std::string> getVoiceForLanguage(std::string code) = 0;
  virtual engine::Task<void> ensureListenProgressLoaded() = 0;
  virtual engine::Task<void> recordListenProgress(std::string id,
                                                  std::chrono::milliseconds duration,
                                                  std::chrono::milliseconds position) = 0;
  virtual engine::Task<void> markListened(std::string id) = 0;
};

// What PlaybackBloc works with; an empty field takes the process-wide default (the registry's
// audio players, RadioBedService::instance, the stored preferences, AudioPlayerHandler::instance).
struct PlaybackServices {
  std::shared_ptr<engine::AudioPlayers> players;
  RadioBedService* radioBed = nullptr;
  std::shared_ptr<PlaybackMediaSink> media;
  std::shared_ptr<PlaybackStores> stores;
};

class PlaybackBloc : public engine::Bloc<PlaybackEvent, PlaybackState> {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr Millis kStreamStartLimit{12000};
  static constexpr Millis kStartCheckDelay{1500};

  using Services = PlaybackServices;

  PlaybackBloc(std::string initialLanguage, engine::Stream<std::string>& appLanguages,
               Services services = {});
  ~PlaybackBloc() override;

  // Silences every engine at once, then (unless closed) sends itself ImmediateHardStopPlayback.
  void cutPlaybackImmediate();
  // Held within 0..1; only the voice follows it.
  void applyMasterVolume(double volume);
  void close() override;

  // Lower-case, part before the first "-".
  static std::string normalizeLang(const std::string& code);
  // The item's narration URL for the language when it is an http(s) URL, else absent.
  static std::optional<std::string> remoteAudioUrl(const FeedItemPtr& item,
                                                   const std::string& languageCode);
  // The media session values for a state.
  static MediaSessionUpdate mediaSessionFor(const PlaybackState& state);

  // Read-only views for tests and diagnostics.
  int generation() const { return generation_; }
  const std::vector<FeedItemPtr>& queue() const { return queue_; }
  int queueIndex() const { return queueIndex_; }
  bool openerActive() const { return openerActive_; }
  bool userHalted() const { return userHalted_; }
  bool voiceStarted() const { return voiceStarted_; }
  const std::optional<std::string>& pendingVoiceUrl() const { return pendingVoiceUrl_; }
  double masterVolume() const { return masterVolume_; }
  const std::string& appLanguage() const { return appLanguage_; }

 protected:
  engine::Task<void> handle(PlaybackEvent event) override;

 private:
  using OpenerDone = std::shared_ptr<engine::Completer<void>>;

  engine::Task<void> onPlayArticle(PlayArticleTts e);
  engine::Task<void> startTts(FeedItemPtr item, std::string imageUrl, std::string languageCode,
                              std::string subtitle, std::string title, bool playIntro = true,
                              bool keepBed = false);
  engine::Task<void> stopAllEngines(bool keepBed = false);
  engine::Task<void> storyLeadIn(bool keepBed, bool playIntro, int g);
  engine::Task<void> playRemoteUrl(engine::Task<void> leadIn, int g, std::string url);
  engine::Task<void> startVoiceUrl(std::string url);
  engine::Task<void> ensureVoiceActuallyPlaying(int g, std::string url);
  void skipFailedRemote();
  engine::Task<void> onPlaySavedQueue(PlaySavedQueue e);
  engine::Task<void> onPlayFeedRadio(PlayFeedRadioQueue e);
  engine::Task<void> startQueue(std::vector<FeedItemPtr> playable, int startIndex,
                                std::string languageCode, std::string title, bool feedRadio);
  engine::Task<void> armStationOpenerAndStartQueue();
  engine::Task<void> onContinueQueue();
  engine::Task<void> playQueueItem();
  engine::Task<void> onPlayNext();
  engine::Task<void> onPlayPrevious();
  void onUpdateQueueOrder(const UpdateSavedQueueOrder& e);
  void finishArticle();
  void onPosition(Millis position);
  void onDuration(Millis duration);
  void recordListenProgress();
  void armDigestBedFade();
  engine::Task<void> onPause();
  engine::Task<void> onResume();
  engine::Task<void> onStop();
  void onImmediateHardStop();
  void silenceEnginesImmediate();
  engine::Task<void> onSeek(Millis position);
  void onAppLanguage(const std::string& code);
  void publishMediaSession();
  void publishIdle();
  engine::Task<std::string> voiceFor(const std::string& code);
  bool isOpen() const { return !isClosed(); }
  bool current(int g) const { return isOpen() && generation_ == g; }
  // Starts work without waiting; a failure is ignored.
  void fireAndForget(engine::Task<void> task);

  std::shared_ptr<engine::AudioPlayer> voicePlayer_;
  std::shared_ptr<PlaybackMediaSink> media_;
  RadioBedService& radioBed_;
  std::shared_ptr<PlaybackStores> stores_;

  int generation_ = 0;
  std::vector<FeedItemPtr> queue_;
  int queueIndex_ = 0;
  std::string queueLanguage_ = "en";
  std::string voiceLanguage_;
  std::string appLanguage_;
  bool introPlayed_ = false;
  bool voiceStarted_ = false;
  bool userHalted_ = false;
  std::optional<std::string> pendingVoiceUrl_;
  bool openerActive_ = false;
  OpenerDone openerDone_;
  double masterVolume_ = 1.0;

  std::vector<engine::Subscription> subscriptions_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
