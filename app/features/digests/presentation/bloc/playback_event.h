/*
 * Each request is a plain value struct with defaulted equality, and PlaybackEvent gathers them in
 * one std::variant that PlaybackBloc::handle dispatches on. Feed items inside a request compare
 * through FeedItemPtr, so two requests are equal only when they carry the same item pointers.
 * Events without fields exist only to choose a handler.
 */
#pragma once
// The typed requests the screens (and the controller itself) send to PlaybackBloc.

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "app/core/utils/queue_mix_mode.h"
#include "app/data/models/feed_item.h"

namespace vantrel {

struct PlayArticleTts {
  // Narration text; carried for the screens, the audio comes from the item's URL.
  std::string text;
  std::string title;
  std::string subtitle;
  std::string imageUrl;
  std::string languageCode;
  FeedItemPtr feedItem;
  bool operator==(const PlayArticleTts&) const = default;
};

// startIndex picks the entry of items where playback begins; the bloc's startQueue receives it
// together with the items.
struct PlaySavedQueue {
  // In play order: the sender has already mixed them.
  std::vector<FeedItemPtr> items;
  int startIndex = 0;
  std::string languageCode;
  // The mix the sender applied; carried only.
  QueueMixMode mixMode = QueueMixMode::recommended;
  bool operator==(const PlaySavedQueue&) const = default;
};

// Same payload as PlaySavedQueue minus the mix mode; the separate type sends it to
// onPlayFeedRadio, which can start the queue with startQueue's feedRadio flag set.
struct PlayFeedRadioQueue {
  std::vector<FeedItemPtr> items;
  int startIndex = 0;
  std::string languageCode;
  bool operator==(const PlayFeedRadioQueue&) const = default;
};

struct ContinueSavedQueue {
  bool operator==(const ContinueSavedQueue&) const = default;
};
struct PlayNext {
  bool operator==(const PlayNext&) const = default;
};
struct PlayPrevious {
  bool operator==(const PlayPrevious&) const = default;
};
// Handled by onUpdateQueueOrder, which returns no task, so the reorder applies without an
// interleaving wait.
struct UpdateSavedQueueOrder {
  std::vector<FeedItemPtr> items;
  bool operator==(const UpdateSavedQueueOrder&) const = default;
};
struct FinishCurrentArticle {
  bool operator==(const FinishCurrentArticle&) const = default;
};
struct PausePlayback {
  bool operator==(const PausePlayback&) const = default;
};
struct ResumePlayback {
  bool operator==(const ResumePlayback&) const = default;
};
struct StopPlayback {
  bool operator==(const StopPlayback&) const = default;
};
struct HardStopPlayback {
  bool operator==(const HardStopPlayback&) const = default;
};
// Handled by onImmediateHardStop, which also returns no task, unlike HardStopPlayback.
struct ImmediateHardStopPlayback {
  bool operator==(const ImmediateHardStopPlayback&) const = default;
};
struct SeekPlayback {
  std::chrono::milliseconds position{0};
  bool operator==(const SeekPlayback&) const = default;
};
// Fed to onPosition and onDuration, both of which return no task, so player reports update state
// without a wait.
struct UpdatePlaybackPosition {
  std::chrono::milliseconds position{0};
  bool operator==(const UpdatePlaybackPosition&) const = default;
};
struct UpdatePlaybackDuration {
  std::chrono::milliseconds duration{0};
  bool operator==(const UpdatePlaybackDuration&) const = default;
};

using PlaybackEvent =
    std::variant<PlayArticleTts, PlaySavedQueue, PlayFeedRadioQueue, ContinueSavedQueue, PlayNext,
                 PlayPrevious, UpdateSavedQueueOrder, FinishCurrentArticle, PausePlayback,
                 ResumePlayback, StopPlayback, HardStopPlayback, ImmediateHardStopPlayback,
                 SeekPlayback, UpdatePlaybackPosition, UpdatePlaybackDuration>;

}  // namespace vantrel
