/*
 * A bloc that plays narrated articles, either one story at a time or as a queue (digest or feed
 * radio), through a voice player and a radio bed. It emits PlaybackState changes and mirrors each
 * one into a media session. Every start and stop increments generation_; asynchronous steps
 * capture their generation and give up once current(g) fails, so the newest command owns the
 * engines and the state. A queue starts with stopAllEngines, then a state emit, then the station
 * opener, then ContinueSavedQueue, playQueueItem, startTts, storyLeadIn (which waits for the
 * opener) and the voice; each completion goes through finishArticle to PlayNext or StopPlayback.
 * The flags userHalted_, voiceStarted_, pendingVoiceUrl_, openerActive_/openerDone_ and
 * introPlayed_ carry the pause, deferral and lead-in decisions between these steps.
 */
#include "app/features/digests/presentation/bloc/playback_bloc.h"

#include <algorithm>
#include <cctype>

#include "app/core/services/audio_player_handler.h"
#include "app/core/utils/article_listen_progress.h"
#include "app/core/utils/audio_settings_prefs.h"
#include "app/core/utils/text.h"
#include "engine/log.h"
#include "engine/overloaded.h"
#include "engine/plugin_registry.h"
#include "engine/timing.h"

namespace vantrel {

using engine::Task;
using Millis = PlaybackBloc::Millis;

namespace {

constexpr const char* kStoryFallbackSubtitle = "Vantrel • Story";
constexpr const char* kDigestTitle = "My Digest Radio";
constexpr const char* kFeedRadioTitle = "Feed Radio";
constexpr const char* kQueueSubtitle = "Vantrel";
constexpr const char* kDigestAlbum = "Vantrel Digest";
constexpr const char* kDefaultMediaId = "vantrel-audio";
constexpr const char* kDefaultArtist = "Vantrel";
constexpr Millis kUnknownMediaDuration{90000};

// A lead-in that has already finished, so the resume path can reuse playRemoteUrl without a bed or
// an intro.
Task<void> alreadyDone() {
  co_return;
}

// The scheme of an absolute URI ("http" of "http://…"), lower-cased; empty when the text is not
// one.
std::string uriScheme(const std::string& text) {
  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return "";
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return "";
  }
  return text::asciiLower(text.substr(0, colon));
}

// The default stores when Services supplies none; each call forwards to the static preference and
// listen-progress utilities.
class StoredPlaybackStores : public PlaybackStores {
 public:
  Task<std::string> getVoiceForLanguage(std::string code) override;
  Task<void> ensureListenProgressLoaded() override;
  Task<void> recordListenProgress(std::string id, Millis duration, Millis position) override;
  Task<void> markListened(std::string id) override;
};

}  // namespace

// ---- construction -------------------------------------------------------------------------------

PlaybackBloc::PlaybackBloc(std::string initialLanguage, engine::Stream<std::string>& appLanguages,
                           Services services)
    : Bloc(PlaybackState{}),
      media_(services.media ? std::move(services.media)
                            : std::shared_ptr<PlaybackMediaSink>(AudioPlayerHandler::instance())),
      radioBed_(services.radioBed ? *services.radioBed : RadioBedService::instance()),
      stores_(services.stores ? std::move(services.stores)
                              : std::make_shared<StoredPlaybackStores>()) {
  // Without a players plugin, voicePlayer_ stays null, and the player setup and subscriptions
  // below are skipped.
  auto players = services.players ? std::move(services.players)
                                  : engine::PluginRegistry::instance().find<engine::AudioPlayers>(
                                        engine::AudioPlayers::kName);
  if (players) voicePlayer_ = players->createPlayer("vtl-voice");
  // The media session starts out idle, before any state is published.
  publishIdle();
  appLanguage_ = normalizeLang(initialLanguage);

  fireAndForget(stores_->ensureListenProgressLoaded());
  if (voicePlayer_) {
    // The coroutine lambda takes its inputs as parameters because the lambda object is a
    // temporary: the parameters are copied into the coroutine frame, whereas captures would
    // dangle.
    tasks_.spawn([](std::shared_ptr<engine::AudioPlayer> voice,
                    std::shared_ptr<engine::AudioPlayers> f, double volume) -> Task<void> {
      try {
        co_await voice->setReleaseMode(engine::ReleaseMode::stop);
        co_await voice->setVolume(volume);
        co_await voice->setAudioContext(RadioBedService::playbackContext());
        if (f) co_await f->setGlobalAudioContext(RadioBedService::playbackContext());
      } catch (...) {
        engine::log("[Playback] audio context: " +
                    engine::describeException(std::current_exception()));
      }
    }(voicePlayer_, players, masterVolume_));

    subscriptions_.push_back(voicePlayer_->logs().listen(
        [](const std::string& message) { engine::log("[VoicePlayer] " + message); }));
    subscriptions_.push_back(voicePlayer_->states().listen([](engine::PlayerState s) {
      engine::log("[VoicePlayer] state=" + std::string(engine::playerStateName(s)));
    }));
    // Positions and durations come in as events, so the state changes they cause run inside
    // handle().
    subscriptions_.push_back(
        voicePlayer_->positions().listen([this](Millis p) { add(UpdatePlaybackPosition{p}); }));
    subscriptions_.push_back(
        voicePlayer_->durations().listen([this](Millis d) { add(UpdatePlaybackDuration{d}); }));
    subscriptions_.push_back(
        voicePlayer_->completions().listen([this](const auto&) { finishArticle(); }));
  }
  subscriptions_.push_back(
      appLanguages.listen([this](const std::string& code) { onAppLanguage(code); }));
}

// The subscriptions are cleared first so no player callback can add events while the tasks are
// being cancelled.
PlaybackBloc::~PlaybackBloc() {
  subscriptions_.clear();
  tasks_.cancelAll();
}

// Returns at once if already closed. Dispose and bed stop are spawned outside tasks_, so the
// destructor's cancelAll does not cut them off.
void PlaybackBloc::close() {
  if (isClosed()) return;
  subscriptions_.clear();
  if (voicePlayer_) engine::spawn(ignoreFailure(voicePlayer_->dispose()));
  engine::spawn(ignoreFailure(radioBed_.stop()));
  Bloc::close();
}

void PlaybackBloc::fireAndForget(Task<void> task) {
  tasks_.spawn(ignoreFailure(std::move(task)));
}

// The shared_ptr copy keeps the store alive in the coroutine frame across the suspension.
Task<std::string> PlaybackBloc::voiceFor(const std::string& code) {
  auto stores = stores_;
  co_return co_await stores->getVoiceForLanguage(code);
}

// ---- helpers ------------------------------------------------------------------------------------

std::string PlaybackBloc::normalizeLang(const std::string& code) {
  // Example: "pt-BR" gives "pt"; with no hyphen, find returns npos and the whole lower-cased code
  // is kept.
  std::string lower = text::toLower(code);
  return lower.substr(0, lower.find('-'));
}

std::optional<std::string> PlaybackBloc::remoteAudioUrl(const FeedItemPtr& item,
                                                        const std::string& languageCode) {
  if (!item) return std::nullopt;
  auto raw = item->audioUrlFor(languageCode);
  if (!raw) return std::nullopt;
  std::string url = text::trim(*raw);
  if (url.empty()) return std::nullopt;
  std::string scheme = uriScheme(url);
  if (scheme == "http" || scheme == "https") return url;
  engine::log("[Playback] ignoring non-http voice url: " + url);
  return std::nullopt;
}

// Each field falls back when the item lacks it. The album is the digest album for a digest queue,
// otherwise the item's category; the artist is the display subtitle, or the default artist when
// that is empty.
MediaSessionUpdate PlaybackBloc::mediaSessionFor(const PlaybackState& s) {
  MediaSessionUpdate u;
  const auto& item = s.feedItem;
  u.mediaId = item && !item->id.empty() ? item->id : kDefaultMediaId;
  u.title = s.title;
  if (s.isDigestQueueActive) {
    u.album = kDigestAlbum;
  } else {
    u.album = item && !item->category.empty() ? item->category : kDigestAlbum;
  }
  u.displaySubtitle = item && !item->sourceName.empty() ? item->sourceName : s.subtitle;
  u.artist = u.displaySubtitle.empty() ? kDefaultArtist : u.displaySubtitle;
  // A duration that is not positive is reported as kUnknownMediaDuration.
  u.duration = s.duration > Millis(0) ? s.duration : kUnknownMediaDuration;
  u.artUrl = s.imageUrl;
  u.playing = s.status == PlaybackStatus::playing;
  u.position = s.position;
  // Any status not listed here is published as idle.
  switch (s.status) {
    case PlaybackStatus::preparing:
      u.processingState = MediaProcessingState::buffering;
      break;
    case PlaybackStatus::completed:
      u.processingState = MediaProcessingState::completed;
      break;
    case PlaybackStatus::playing:
    case PlaybackStatus::paused:
      u.processingState = MediaProcessingState::ready;
      break;
    default:
      u.processingState = MediaProcessingState::idle;
      break;
  }
  u.queueIndex = s.queuePosition;
  return u;
}

void PlaybackBloc::publishMediaSession() {
  if (!media_) return;
  auto update = mediaSessionFor(state());
  // A state with no title is published as idle rather than as an untitled item.
  if (update.title.empty()) {
    media_->publishIdle();
  } else {
    media_->publish(update);
  }
}

void PlaybackBloc::publishIdle() {
  if (media_) media_->publishIdle();
}

// ---- events -------------------------------------------------------------------------------------

Task<void> PlaybackBloc::handle(PlaybackEvent event) {
  // The handlers that finish at once are wrapped so every alternative answers with a task (the
  // wrapper keeps its own copy of the call: the task starts only when awaited).
  auto now = [](auto done) -> Task<void> {
    done();
    co_return;
  };
  co_await std::visit(
      engine::Overloaded{
          [&](PlayArticleTts& e) { return onPlayArticle(std::move(e)); },
          [&](PlaySavedQueue& e) { return onPlaySavedQueue(std::move(e)); },
          [&](PlayFeedRadioQueue& e) { return onPlayFeedRadio(std::move(e)); },
          [&](ContinueSavedQueue&) { return onContinueQueue(); },
          [&](PlayNext&) { return onPlayNext(); },
          [&](PlayPrevious&) { return onPlayPrevious(); },
          [&](UpdateSavedQueueOrder& e) { return now([&] { onUpdateQueueOrder(e); }); },
          [&](FinishCurrentArticle&) { return now([&] { finishArticle(); }); },
          [&](PausePlayback&) { return onPause(); },
          [&](ResumePlayback&) { return onResume(); },
          [&](StopPlayback&) { return onStop(); },
          [&](HardStopPlayback&) {
            // Resetting the intro flag and queue index before the regular stop makes the next
            // start play its intro again.
            introPlayed_ = false;
            queueIndex_ = 0;
            return onStop();
          },
          [&](ImmediateHardStopPlayback&) { return now([&] { onImmediateHardStop(); }); },
          [&](SeekPlayback& e) { return onSeek(e.position); },
          [&](UpdatePlaybackPosition& e) { return now([&] { onPosition(e.position); }); },
          [&](UpdatePlaybackDuration& e) { return now([&] { onDuration(e.duration); }); },
      },
      event);
}

// The voice is resolved first, and the open check follows the await. An article matching the
// active one acts as a toggle; any other article replaces current playback with a single story.
Task<void> PlaybackBloc::onPlayArticle(PlayArticleTts e) {
  const std::string voice = co_await voiceFor(e.languageCode);
  if (!isOpen()) co_return;
  const std::string lang = normalizeLang(e.languageCode);

  const auto& s = state();
  if (s.isActive()) {
    bool sameItem;
    // Items are matched by id when both have one, otherwise by title.
    if (s.feedItem && e.feedItem && !s.feedItem->id.empty() && !e.feedItem->id.empty()) {
      sameItem = s.feedItem->id == e.feedItem->id;
    } else {
      sameItem = s.title == e.title;
    }
    // Voice styles are compared case-insensitively, and an item with a remote url counts as the
    // same voice.
    const bool sameVoice = text::asciiLower(s.voiceStyle) == text::asciiLower(voice) ||
                           remoteAudioUrl(e.feedItem, e.languageCode).has_value();
    // Example: while article A plays, another play of A in the same language pauses it; a further
    // play resumes it; while preparing, the request is ignored.
    if (sameItem && voiceLanguage_ == lang && sameVoice) {
      switch (s.status) {
        case PlaybackStatus::playing:
          co_await onPause();
          co_return;
        case PlaybackStatus::paused:
          // The opener is cleared before resuming so that onResume takes the voice path instead of
          // resuming the opener.
          if (openerActive_) {
            co_await ignoreFailure(radioBed_.abortStationOpener());
            openerActive_ = false;
            openerDone_.reset();
          }
          co_await onResume();
          co_return;
        default:
          co_return;  // preparing: the start in progress goes on
      }
    }
  }

  // Clearing the queue makes startTts treat this as a single story, which clears the queue fields
  // in the state.
  co_await ignoreFailure(radioBed_.abortStationOpener());
  openerActive_ = false;
  openerDone_.reset();
  queue_.clear();
  queueIndex_ = 0;
  std::string subtitle = e.subtitle.empty() ? kStoryFallbackSubtitle : e.subtitle;
  co_await startTts(e.feedItem, e.imageUrl, e.languageCode, subtitle, e.title, true, false);
}

// With no usable remote url it returns before stopping anything, so the current playback
// continues. Otherwise it stops the engines, takes a new generation, emits the playing state and
// publishes it before any audio starts.
Task<void> PlaybackBloc::startTts(FeedItemPtr item, std::string imageUrl, std::string languageCode,
                                  std::string subtitle, std::string title, bool playIntro,
                                  bool keepBed) {
  auto url = remoteAudioUrl(item, languageCode);
  engine::log("[Playback] start lang=" + languageCode + " remote=" + (url ? *url : "none"));
  if (!url) {
    engine::log("[Playback] no R2 audio for lang=" + languageCode +
                " id=" + (item ? item->id : ""));
    co_return;
  }
  // stopAllEngines increments generation_ itself; the ++ below then makes g newer than that stop.
  co_await stopAllEngines(keepBed);
  if (!isOpen()) co_return;

  voiceLanguage_ = normalizeLang(languageCode);
  const int g = ++generation_;
  // When no intro is wanted it is marked as already played, so storyLeadIn skips it.
  introPlayed_ = !playIntro;
  voiceStarted_ = false;
  userHalted_ = false;
  pendingVoiceUrl_.reset();
  if (keepBed && !openerDone_) radioBed_.setSession(g);

  const std::string voice = co_await voiceFor(languageCode);
  // Checked after the await, since a newer start or stop may have arrived meanwhile.
  if (!current(g)) co_return;
  PlaybackState::Changes c;
  c.status = PlaybackStatus::playing;
  c.source = PlaybackSource::audio;
  c.title = title;
  c.subtitle = subtitle;
  c.imageUrl = imageUrl;
  c.position = Millis(0);
  c.duration = Millis(0);
  c.languageCode = languageCode;
  c.voiceStyle = voice;
  c.feedItem = item;
  // Queue items carry their position in the state; a single story clears the queue and
  // digest-session fields.
  if (!queue_.empty()) {
    c.queuePosition = queueIndex_;
    c.queueLength = static_cast<int>(queue_.size());
    c.prepareProgress = 100;
  } else {
    c.clearQueue = true;
    c.clearDigestSession = true;
  }
  emit(state().copyWith(c));
  publishMediaSession();

  // storyLeadIn only runs when playRemoteUrl awaits it, so the playing state is already emitted
  // when the lead-in begins.
  co_await playRemoteUrl(storyLeadIn(keepBed, playIntro, g), g, *url);
}

// Increments the generation so that older in-flight steps exit, and sets userHalted_ so
// completions during the stop do not advance the queue. The opener survives only for a bed-keeping
// start while it runs, which lets a queue's first item still wait on it.
Task<void> PlaybackBloc::stopAllEngines(bool keepBed) {
  ++generation_;
  userHalted_ = true;
  voiceStarted_ = false;
  pendingVoiceUrl_.reset();
  const bool openerStays = keepBed && openerActive_;
  if (!openerStays) {
    openerActive_ = false;
    openerDone_.reset();
  }
  if (voicePlayer_) co_await ignoreFailure(voicePlayer_->stop());
  // All bed steps fail as a group: if abortIntro throws, the bed stop and setSession are skipped.
  if (keepBed) {
    try {
      co_await radioBed_.abortIntro();
      co_await radioBed_.stopBedImmediate();
      // The caller's next increment makes this the new session.
      if (!openerStays) radioBed_.setSession(generation_ + 1);
    } catch (...) {
    }
  } else {
    // A playing bed fades out completely before a single story starts.
    co_await ignoreFailure(radioBed_.fadeOutNow());
    co_await ignoreFailure(radioBed_.stop());
  }
}

namespace {

// The opener's failure is swallowed so the lead-in still reaches its generation check.
Task<void> waitForOpener(std::shared_ptr<engine::Completer<void>> done) {
  try {
    co_await done->future();
  } catch (...) {
  }
}

}  // namespace

// Exactly one lead-in applies, in this order: waiting on a pending opener, the intro, or (when
// keeping the bed) starting the bed.
Task<void> PlaybackBloc::storyLeadIn(bool keepBed, bool playIntro, int g) {
  // exchange clears openerDone_, so only this start waits on that opener.
  if (auto done = std::exchange(openerDone_, nullptr)) {
    // A queue's first item: the voice waits for the opener's punch-in point.
    co_await waitForOpener(done);
    // The opener also ends when a newer start cuts it: that start owns the bed and the flags now.
    if (!current(g)) co_return;
    openerActive_ = false;
    // The bed restarts after the opener only when it has not been halted.
    if (keepBed && !radioBed_.halted()) {
      radioBed_.setSession(g);
      fireAndForget(radioBed_.startBed(g));
    }
    co_return;
  }
  // The intro plays once until introPlayed_ is reset by a hard stop, an immediate hard stop, or a
  // start that requests an intro.
  if (playIntro && !introPlayed_) {
    introPlayed_ = true;
    co_await radioBed_.playIntro(g);
    co_return;
  }
  if (keepBed) {
    radioBed_.setSession(g);
    fireAndForget(radioBed_.startBed(g));
  }
}

// Errors from the lead-in or the voice start both reach the catch; if this generation is still
// current, the item is skipped or playback stops.
Task<void> PlaybackBloc::playRemoteUrl(Task<void> leadIn, int g, std::string url) {
  try {
    co_await std::move(leadIn);
    if (!current(g)) co_return;
    // The listener paused during the lead-in: the narration starts from its beginning on resume.
    if (state().status != PlaybackStatus::playing || userHalted_) {
      pendingVoiceUrl_ = url;
      co_return;
    }
    co_await startVoiceUrl(url);
    if (!current(g)) co_return;
    voiceStarted_ = true;
    pendingVoiceUrl_.reset();
    armDigestBedFade();
    engine::log("[Playback] streaming remote " + url +
                " state=" + std::string(engine::playerStateName(voicePlayer_->state())));
    // A watchdog that checks once that the narration actually advanced.
    tasks_.spawn(ensureVoiceActuallyPlaying(g, url));
  } catch (...) {
    engine::log("[Playback] remote stream failed: " +
                engine::describeException(std::current_exception()));
    if (current(g)) skipFailedRemote();
  }
}

// Compares with g0, the generation at entry, after each await so a superseded start stops
// configuring a player that a newer start now uses.
Task<void> PlaybackBloc::startVoiceUrl(std::string url) {
  const int g0 = generation_;
  auto voice = voicePlayer_;
  if (!voice) throw std::runtime_error("no audio player");
  co_await voice->stop();
  if (generation_ != g0) co_return;
  co_await voice->setReleaseMode(engine::ReleaseMode::stop);
  if (generation_ != g0) co_return;
  co_await voice->setVolume(masterVolume_);
  if (generation_ != g0) co_return;
  co_await voice->setPlaybackRate(1.0);
  if (generation_ != g0) co_return;
  try {
    // Failures of the bounded play reach the catch and are rethrown only while this start is still
    // the newest.
    co_await engine::withTimeout(voice->play(url, masterVolume_), kStreamStartLimit);
  } catch (...) {
    // A newer start superseded this one (the player fails the older play): not our failure.
    if (generation_ == g0) throw;
  }
  // If superseded after play returned, this stream is muted and stopped so it does not overlap the
  // newer one.
  if (generation_ != g0) {
    fireAndForget(voice->setVolume(0.0));
    fireAndForget(voice->stop());
  }
}

// After kStartCheckDelay, a position still at 0 triggers one restart; the restart does not spawn
// another watchdog, so there is only one retry.
Task<void> PlaybackBloc::ensureVoiceActuallyPlaying(int g, std::string url) {
  co_await engine::delay(kStartCheckDelay);
  // Only a playing audio state of this generation is checked; a pause or stop ends the check.
  if (!current(g) || state().status != PlaybackStatus::playing ||
      state().source != PlaybackSource::audio) {
    co_return;
  }
  Millis position{0};
  try {
    position = (co_await voicePlayer_->currentPosition()).value_or(Millis(0));
  } catch (...) {
  }
  // A newer start may have come in while the position was read: its narration is not ours to
  // restart.
  if (!current(g)) co_return;
  if (position > Millis(0)) co_return;
  engine::log("[Playback] voice position still 0 (state=" +
              std::string(engine::playerStateName(voicePlayer_->state())) + "), retrying " + url);
  try {
    co_await startVoiceUrl(url);
  } catch (...) {
    engine::log("[Playback] voice retry failed: " +
                engine::describeException(std::current_exception()));
    if (current(g)) skipFailedRemote();
  }
}

// Example: in a queue of 3 at index 2, no item remains, so playback stops; at index 1 it moves to
// the next item.
void PlaybackBloc::skipFailedRemote() {
  if (!queue_.empty() && queueIndex_ < static_cast<int>(queue_.size()) - 1) {
    add(PlayNext{});
  } else {
    add(StopPlayback{});
  }
}

// ---- queues -------------------------------------------------------------------------------------

Task<void> PlaybackBloc::onPlaySavedQueue(PlaySavedQueue e) {
  // A repeated digest-queue request (not feed radio) toggles: it is ignored while preparing,
  // pauses while playing and resumes while paused.
  const auto& s = state();
  if (s.isDigestQueueActive && !s.isFeedRadioActive) {
    switch (s.status) {
      case PlaybackStatus::preparing:
        co_return;
      case PlaybackStatus::playing:
        co_await onPause();
        co_return;
      case PlaybackStatus::paused:
        co_await onResume();
        co_return;
      default:
        break;
    }
  }
  // The start index refers to the caller's list, so it is resolved to an id before filtering by
  // audio. Example: items [A, B, C], startIndex 1 and B without audio give playable [A, C]; B is
  // not found, so index 0.
  std::vector<FeedItemPtr> candidates;
  for (const auto& item : e.items) {
    if (item && !item->id.empty()) candidates.push_back(item);
  }
  std::optional<std::string> startId;
  if (!candidates.empty()) {
    // Example: startIndex 7 with 3 candidates clamps to 2.
    int i = std::clamp(e.startIndex, 0, static_cast<int>(candidates.size()) - 1);
    startId = candidates[i]->id;
  }
  std::vector<FeedItemPtr> playable;
  for (const auto& item : candidates) {
    if (remoteAudioUrl(item, e.languageCode)) playable.push_back(item);
  }
  if (playable.empty()) {
    engine::log("[Playback] queue has no R2 audio for " + e.languageCode);
    co_return;
  }
  int index = 0;
  if (startId) {
    for (size_t i = 0; i < playable.size(); ++i) {
      if (playable[i]->id == *startId) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  co_await startQueue(std::move(playable), index, e.languageCode, kDigestTitle, false);
}

// Feed radio always starts at the first playable item.
Task<void> PlaybackBloc::onPlayFeedRadio(PlayFeedRadioQueue e) {
  std::vector<FeedItemPtr> playable;
  for (const auto& item : e.items) {
    if (item && !item->id.empty() && remoteAudioUrl(item, e.languageCode)) playable.push_back(item);
  }
  if (playable.empty()) {
    engine::log("[Playback] feed radio has no R2 audio for " + e.languageCode);
    co_return;
  }
  co_await startQueue(std::move(playable), 0, e.languageCode, kFeedRadioTitle, true);
}

// The opener is armed in a spawned task after the state is emitted, so the queue appears as
// playing while the opener starts.
Task<void> PlaybackBloc::startQueue(std::vector<FeedItemPtr> playable, int startIndex,
                                    std::string languageCode, std::string title, bool feedRadio) {
  co_await stopAllEngines();
  if (!isOpen()) co_return;
  queue_ = std::move(playable);
  queueIndex_ = startIndex;
  queueLanguage_ = languageCode;
  voiceLanguage_ = normalizeLang(languageCode);
  const int g = ++generation_;

  const std::string voice = co_await voiceFor(languageCode);
  if (!current(g)) co_return;
  // Set before the emit so that pause and next requests during the opener act on the opener.
  openerActive_ = true;
  PlaybackState::Changes c;
  c.status = PlaybackStatus::playing;
  c.source = PlaybackSource::audio;
  c.title = title;
  c.subtitle = std::string(kQueueSubtitle);
  c.imageUrl = std::string();
  c.position = Millis(0);
  c.duration = Millis(0);
  c.languageCode = languageCode;
  c.voiceStyle = voice;
  c.clearFeedItem = true;
  c.queuePosition = queueIndex_;
  c.queueLength = static_cast<int>(queue_.size());
  c.isDigestQueueActive = true;
  c.isFeedRadioActive = feedRadio;
  c.prepareProgress = 100;
  c.hasDigestOpeningPlayed = true;
  emit(state().copyWith(c));
  publishMediaSession();
  tasks_.spawn(armStationOpenerAndStartQueue());
}

// The opener's result is forwarded into openerDone_, which storyLeadIn awaits for the first item;
// ContinueSavedQueue then starts that item.
Task<void> PlaybackBloc::armStationOpenerAndStartQueue() {
  const int g = generation_;
  if (voicePlayer_) co_await ignoreFailure(voicePlayer_->stop());
  if (!current(g)) co_return;
  radioBed_.setSession(generation_);
  auto done = std::make_shared<engine::Completer<void>>();
  openerDone_ = done;
  tasks_.spawn(engine::forwardInto(radioBed_.playStationOpenerUntilPunchIn(generation_), done));
  // Skipped when a stop cleared openerActive_ in the meantime.
  if (isOpen() && openerActive_) add(ContinueSavedQueue{});
}

// Nothing happens for an empty queue or a stopped state. startTts emits playing, so a pause made
// before this point is reapplied afterwards.
Task<void> PlaybackBloc::onContinueQueue() {
  if (queue_.empty() || state().status == PlaybackStatus::stopped) co_return;
  const bool wasPaused = state().status == PlaybackStatus::paused;
  co_await playQueueItem();
  if (wasPaused && isOpen() && state().status == PlaybackStatus::playing) co_await onPause();
}

// Example: queue [A without audio, B] at index 0 skips to B; if no remaining item has audio,
// playback stops.
Task<void> PlaybackBloc::playQueueItem() {
  const int size = static_cast<int>(queue_.size());
  while (queueIndex_ < size && !remoteAudioUrl(queue_[queueIndex_], queueLanguage_)) {
    engine::log("[Playback] skip " + queue_[queueIndex_]->id + ": no R2 audio for " +
                queueLanguage_);
    ++queueIndex_;
  }
  if (queueIndex_ >= size) {
    co_await onStop();
    co_return;
  }
  FeedItemPtr item = queue_[queueIndex_];
  const std::string lang = queueLanguage_;
  // The first item waits on the opener; items after it get the intro lead-in. Both keep the bed.
  co_await startTts(item, item->imageUrl, lang, item->sourceName + " • Vantrel",
                    item->titleFor(lang), queueIndex_ > 0, true);
}

// While the opener runs, Next only aborts it and leaves the index where it is; at the last item it
// does nothing.
Task<void> PlaybackBloc::onPlayNext() {
  if (openerActive_) {
    co_await ignoreFailure(radioBed_.abortStationOpener());
  } else if (!queue_.empty() && queueIndex_ < static_cast<int>(queue_.size()) - 1) {
    ++queueIndex_;
    co_await playQueueItem();
  }
}

Task<void> PlaybackBloc::onPlayPrevious() {
  if (openerActive_) {
    co_await ignoreFailure(radioBed_.abortStationOpener());
  } else if (!queue_.empty() && queueIndex_ > 0) {
    --queueIndex_;
    co_await playQueueItem();
  }
}

// The current item keeps playing and its index follows it by id. Example: [A, B, C] at B reordered
// to [C, B, A] gives index 1; if B is gone from [C, A], the old index 1 clamps to 1 (A).
void PlaybackBloc::onUpdateQueueOrder(const UpdateSavedQueueOrder& e) {
  if (queue_.empty() || !state().isDigestQueueActive) return;
  std::vector<FeedItemPtr> candidates;
  for (const auto& item : e.items) {
    if (item && !item->id.empty()) candidates.push_back(item);
  }
  if (candidates.empty()) return;
  std::optional<std::string> currentId;
  if (queueIndex_ >= 0 && queueIndex_ < static_cast<int>(queue_.size())) {
    currentId = queue_[queueIndex_]->id;
  }
  std::vector<FeedItemPtr> next;
  next.reserve(candidates.size());
  for (const auto& item : candidates) next.push_back(FeedItem::forLanguage(item, queueLanguage_));
  queue_ = std::move(next);
  int index = -1;
  for (size_t i = 0; currentId && i < queue_.size(); ++i) {
    if (queue_[i]->id == *currentId) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) index = std::clamp(queueIndex_, 0, static_cast<int>(queue_.size()) - 1);
  queueIndex_ = index;
  PlaybackState::Changes c;
  c.queuePosition = queueIndex_;
  c.queueLength = static_cast<int>(queue_.size());
  emit(state().copyWith(c));
  publishMediaSession();
}

// Ignored while a halt is in progress or when not playing, so a completion caused by a stop does
// not advance the queue.
void PlaybackBloc::finishArticle() {
  if (!isOpen() || userHalted_ || state().status != PlaybackStatus::playing) return;
  if (state().feedItem && !state().feedItem->id.empty()) {
    fireAndForget(stores_->markListened(state().feedItem->id));
  }
  if (!queue_.empty() && queueIndex_ < static_cast<int>(queue_.size()) - 1) {
    add(PlayNext{});
  } else {
    add(StopPlayback{});
  }
}

// ---- progress -----------------------------------------------------------------------------------

void PlaybackBloc::onPosition(Millis position) {
  PlaybackState::Changes c;
  c.position = position;
  emit(state().copyWith(c));
  publishMediaSession();
  recordListenProgress();
}

void PlaybackBloc::onDuration(Millis duration) {
  PlaybackState::Changes c;
  c.duration = duration;
  emit(state().copyWith(c));
  publishMediaSession();
  recordListenProgress();
  armDigestBedFade();
}

// Progress is recorded only for states with an item id, so a queue's opener phase records nothing.
void PlaybackBloc::recordListenProgress() {
  const auto& s = state();
  if (!s.feedItem || s.feedItem->id.empty()) return;
  fireAndForget(stores_->recordListenProgress(s.feedItem->id, s.duration, s.position));
}

// Example: duration 180,000 ms at position 30,000 arms the bed fade for 150,000 ms; it applies to
// digest queues only.
void PlaybackBloc::armDigestBedFade() {
  const auto& s = state();
  if (!s.isDigestQueueActive) return;
  Millis remaining = s.duration - s.position;
  if (remaining > Millis(0)) radioBed_.armFadeForRemaining(remaining, generation_);
}

// ---- pause, resume, stops -----------------------------------------------------------------------

Task<void> PlaybackBloc::onPause() {
  const auto status = state().status;
  if (status == PlaybackStatus::preparing) {
    co_await onStop();
    co_return;
  }
  if (status != PlaybackStatus::playing) co_return;
  userHalted_ = true;
  const int g = generation_;
  if (voicePlayer_) co_await ignoreFailure(voicePlayer_->pause());
  co_await ignoreFailure(radioBed_.pause());
  // A stop or a new start while the engines paused owns the state now.
  if (!current(g)) co_return;
  PlaybackState::Changes c;
  c.status = PlaybackStatus::paused;
  emit(state().copyWith(c));
  publishMediaSession();
}

// Playing is emitted first so that playRemoteUrl's status check passes. The paths are: resume the
// opener; advance when the voice completed while paused; resume voice and bed; or start the
// narration that was deferred.
Task<void> PlaybackBloc::onResume() {
  if (state().status != PlaybackStatus::paused) co_return;
  userHalted_ = false;
  PlaybackState::Changes c;
  c.status = PlaybackStatus::playing;
  emit(state().copyWith(c));
  if (openerActive_) {
    co_await ignoreFailure(radioBed_.resumeOpenerIfPaused());
  } else {
    co_await ignoreFailure(radioBed_.abortStationOpener());
    if (voiceStarted_ || !pendingVoiceUrl_) {
      if (voicePlayer_ && voicePlayer_->state() == engine::PlayerState::completed) {
        finishArticle();
      } else if (voicePlayer_) {
        co_await ignoreFailure(voicePlayer_->resume());
      }
      co_await ignoreFailure(radioBed_.resume());
    } else {
      // The narration was deferred by a pause during its lead-in: it starts from its beginning.
      std::string url = *pendingVoiceUrl_;
      // Passing the current generation makes that narration current.
      co_await playRemoteUrl(alreadyDone(), generation_, url);
    }
  }
  publishMediaSession();
}

// The flags are cleared and the generation bumped synchronously; the bed fades out, then the voice
// is stopped and rewound. The state resets only if no newer start arrived. introPlayed_ is left as
// it is.
Task<void> PlaybackBloc::onStop() {
  userHalted_ = true;
  voiceStarted_ = false;
  pendingVoiceUrl_.reset();
  openerActive_ = false;
  openerDone_.reset();
  const int g = ++generation_;
  try {
    co_await radioBed_.fadeOutNow();
    co_await radioBed_.stop();
  } catch (...) {
  }
  // A newer start during the fade owns the engines and the state now.
  if (!current(g)) co_return;
  if (voicePlayer_) {
    try {
      co_await voicePlayer_->stop();
      co_await voicePlayer_->seek(Millis(0));
    } catch (...) {
    }
  }
  if (!current(g)) co_return;
  queue_.clear();
  queueIndex_ = 0;
  voiceLanguage_.clear();
  publishIdle();
  PlaybackState::Changes c;
  c.status = PlaybackStatus::stopped;
  c.source = PlaybackSource::none;
  c.position = Millis(0);
  c.duration = Millis(0);
  c.clearFeedItem = true;
  c.clearQueue = true;
  c.clearDigestSession = true;
  emit(state().copyWith(c));
}

// Resets the bloc's bookkeeping at once; the engine calls are spawned, not awaited.
void PlaybackBloc::silenceEnginesImmediate() {
  userHalted_ = true;
  voiceStarted_ = false;
  pendingVoiceUrl_.reset();
  openerActive_ = false;
  openerDone_.reset();
  ++generation_;
  queue_.clear();
  queueIndex_ = 0;
  voiceLanguage_.clear();
  radioBed_.silenceImmediate();
  if (voicePlayer_) {
    fireAndForget(voicePlayer_->setVolume(0.0));
    fireAndForget(voicePlayer_->stop());
  }
}

// Returns to the default state and lets the intro play again.
void PlaybackBloc::onImmediateHardStop() {
  silenceEnginesImmediate();
  introPlayed_ = false;
  publishIdle();
  emit(PlaybackState{});
  if (voicePlayer_) fireAndForget(voicePlayer_->seek(Millis(0)));
  fireAndForget(radioBed_.stop());
}

// Silences immediately, then leaves the state reset to the event handler.
void PlaybackBloc::cutPlaybackImmediate() {
  silenceEnginesImmediate();
  if (isOpen()) add(ImmediateHardStopPlayback{});
}

// The clamped value is also kept for later starts, which apply masterVolume_.
void PlaybackBloc::applyMasterVolume(double volume) {
  masterVolume_ = std::clamp(volume, 0.0, 1.0);
  if (voicePlayer_) fireAndForget(voicePlayer_->setVolume(masterVolume_));
}

// Example: -5,000 becomes 0; 400,000 with a duration of 300,000 becomes 300,000. The position is
// emitted even if the player's seek fails.
Task<void> PlaybackBloc::onSeek(Millis position) {
  Millis target = std::max(position, Millis(0));
  const Millis duration = state().duration;
  if (duration > Millis(0) && target > duration) target = duration;
  if (state().source != PlaybackSource::audio || !voicePlayer_) co_return;
  co_await ignoreFailure(voicePlayer_->seek(target));
  PlaybackState::Changes c;
  c.position = target;
  emit(state().copyWith(c));
  publishMediaSession();
}

// Example: "en-US" after "en" normalizes to the same language and changes nothing; a different
// language cuts playback.
void PlaybackBloc::onAppLanguage(const std::string& code) {
  std::string lang = normalizeLang(code);
  if (lang == appLanguage_) return;
  appLanguage_ = lang;
  if (isOpen()) cutPlaybackImmediate();
}

}  // namespace vantrel

namespace vantrel {
namespace {
// Each override forwards to the static preference or listen-progress utility.
Task<std::string> StoredPlaybackStores::getVoiceForLanguage(std::string code) {
  co_return co_await AudioSettingsPrefs::getVoiceForLanguage(std::move(code));
}
Task<void> StoredPlaybackStores::ensureListenProgressLoaded() {
  co_await ArticleListenProgress::ensureLoaded();
}
Task<void> StoredPlaybackStores::recordListenProgress(std::string id, Millis duration,
                                                      Millis position) {
  co_await ArticleListenProgress::record(std::move(id), duration, position);
}
Task<void> StoredPlaybackStores::markListened(std::string id) {
  co_await ArticleListenProgress::mark(std::move(id));
}
}  // namespace
}  // namespace vantrel
