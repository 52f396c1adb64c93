/*
 * Implements the value operations of PlaybackState: a printable name for each status, copyWith's
 * field-by-field merge where explicit clear flags override supplied values, and the checks screens
 * use to tell whether an item is the loaded, active one.
 */
#include "app/features/digests/presentation/bloc/playback_state.h"

namespace vantrel {

const char* toString(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::stopped:
      return "stopped";
    case PlaybackStatus::preparing:
      return "preparing";
    case PlaybackStatus::playing:
      return "playing";
    case PlaybackStatus::paused:
      return "paused";
    case PlaybackStatus::completed:
      return "completed";
  }
  // Reached only by a value outside the listed enumerators, which is then named "stopped".
  return "stopped";
}

PlaybackState PlaybackState::copyWith(const Changes& c) const {
  PlaybackState s = *this;
  if (c.status) s.status = *c.status;
  if (c.source) s.source = *c.source;
  if (c.title) s.title = *c.title;
  if (c.subtitle) s.subtitle = *c.subtitle;
  if (c.imageUrl) s.imageUrl = *c.imageUrl;
  if (c.position) s.position = *c.position;
  if (c.duration) s.duration = *c.duration;
  if (c.languageCode) s.languageCode = *c.languageCode;
  if (c.voiceStyle) s.voiceStyle = *c.voiceStyle;
  // A null pointer here means "keep", so an item can't be removed this way; clearFeedItem does
  // that, and because it runs after, it wins when both are given.
  if (c.feedItem) s.feedItem = c.feedItem;
  if (c.clearFeedItem) s.feedItem = nullptr;
  // clearQueue runs after these two, so it empties both even when new values were supplied.
  if (c.queuePosition) s.queuePosition = c.queuePosition;
  if (c.queueLength) s.queueLength = c.queueLength;
  if (c.clearQueue) {
    s.queuePosition.reset();
    s.queueLength.reset();
  }
  if (c.isDigestQueueActive) s.isDigestQueueActive = *c.isDigestQueueActive;
  if (c.isFeedRadioActive) s.isFeedRadioActive = *c.isFeedRadioActive;
  if (c.hasDigestOpeningPlayed) s.hasDigestOpeningPlayed = *c.hasDigestOpeningPlayed;
  if (c.prepareProgress) s.prepareProgress = *c.prepareProgress;
  // Applied after the individual flags and prepareProgress so it overrides them;
  // hasDigestOpeningPlayed is left as it is.
  if (c.clearDigestSession) {
    s.isDigestQueueActive = false;
    s.isFeedRadioActive = false;
    s.prepareProgress = 0;
  }
  return s;
}

bool PlaybackState::isActive() const {
  return status == PlaybackStatus::preparing || status == PlaybackStatus::playing ||
         status == PlaybackStatus::paused;
}

bool PlaybackState::isCurrentArticle(const std::string& id, const std::string& t) const {
  if (!isActive()) return false;
  // With an id and a loaded item, only the id decides: id "a" against a loaded item "b" is false
  // even if titles match. With no loaded item it falls through to the title.
  if (!id.empty() && feedItem) return feedItem->id == id;
  // An empty title never matches, even when the state's title is empty too.
  if (!t.empty()) return t == title;
  return false;
}

bool PlaybackState::isPlayingArticle(const std::string& id, const std::string& t) const {
  return isCurrentArticle(id, t) && status == PlaybackStatus::playing;
}

}  // namespace vantrel
