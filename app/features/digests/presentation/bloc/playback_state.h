#pragma once
// What the players, the dock and the media session show of the narration: one immutable record,
// compared by value over every field, replaced by copyWith.

#include <chrono>
#include <optional>
#include <string>

#include "app/data/models/feed_item.h"

namespace vantrel {

// The controller publishes only stopped, playing and paused; preparing counts as active and
// completed is mapped by the media session.
enum class PlaybackStatus { stopped, preparing, playing, paused, completed };

enum class PlaybackSource { none, audio };

const char* toString(PlaybackStatus status);

struct PlaybackState {
  PlaybackStatus status = PlaybackStatus::stopped;
  PlaybackSource source = PlaybackSource::none;
  std::string title;
  std::string subtitle;
  // Artwork URL, may be empty.
  std::string imageUrl;
  std::chrono::milliseconds position{0};
  // 0 until the player reports the length.
  std::chrono::milliseconds duration{0};
  // The code the item was started with, exactly as received.
  std::string languageCode;
  std::string voiceStyle;
  FeedItemPtr feedItem;
  std::optional<int> queuePosition;
  std::optional<int> queueLength;
  bool isDigestQueueActive = false;
  bool isFeedRadioActive = false;
  bool hasDigestOpeningPlayed = false;
  // 100 while a queue item plays, else 0.
  int prepareProgress = 0;

  // Named options of copyWith; a field left empty keeps its value.
  struct Changes {
    std::optional<PlaybackStatus> status;
    std::optional<PlaybackSource> source;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> imageUrl;
    std::optional<std::chrono::milliseconds> position;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<std::string> languageCode;
    std::optional<std::string> voiceStyle;
    FeedItemPtr feedItem;
    std::optional<int> queuePosition;
    std::optional<int> queueLength;
    std::optional<bool> isDigestQueueActive;
    std::optional<bool> isFeedRadioActive;
    std::optional<bool> hasDigestOpeningPlayed;
    std::optional<int> prepareProgress;
    bool clearFeedItem = false;
    bool clearQueue = false;
    // Both queue flags false and prepareProgress 0, whatever else is given.
    bool clearDigestSession = false;
  };
  PlaybackState copyWith(const Changes& c) const;

  // preparing, playing or paused.
  bool isActive() const;
  // The item (by id when both sides have one, else by title) is the one loaded and active.
  bool isCurrentArticle(const std::string& id, const std::string& title) const;
  bool isPlayingArticle(const std::string& id, const std::string& title) const;

  // Items compare by identity, like every list of items in the app.
  bool operator==(const PlaybackState&) const = default;
};

}  // namespace vantrel
