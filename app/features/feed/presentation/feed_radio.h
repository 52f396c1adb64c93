#pragma once
// Instant feed radio: the feed as the listener sees it, played back to back.
//
// The queue is the narrated items not heard yet, in feed order; when every narrated item has been
// heard, all of them play again. A feed that is still loading, failed or has nothing narrated in
// the app language starts nothing, and the caller gets the message to show instead.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/l10n/locale.h"
#include "app/data/models/feed_item.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/feed/presentation/bloc/feed_bloc.h"

namespace vantrel {

// The items the feed shows right now, in their order; empty while it loads or after it failed.
// May throw: a feed that cannot be read counts as empty.
using VisualFeedArticles = std::function<std::vector<FeedItemPtr>()>;
using IsListened = std::function<bool(const std::string& id)>;

// The queue for `source` in `languageCode`, or none when nothing in it is narrated.
std::optional<PlayFeedRadioQueue> buildFeedRadioQueue(const std::vector<FeedItemPtr>& source,
                                                      const std::string& languageCode,
                                                      const IsListened& isListened);

// Sends PlayFeedRadioQueue through `send` and returns none, or returns the message to show (in
// the locale's language) and sends nothing. Listened marks come from ArticleListenProgress unless
// `isListened` is given.
std::optional<std::string> startInstantFeedRadio(const VisualFeedArticles& visualFeedArticles,
                                                 const Locale& locale,
                                                 const std::function<void(PlaybackEvent)>& send,
                                                 IsListened isListened = nullptr);

// A copy of the loaded items in their published order; empty in every other state.
std::vector<FeedItemPtr> visualFeedArticles(const FeedState& state);

// As above, reading the feed controller's current state.
std::optional<std::string> startInstantFeedRadio(const FeedBloc& feed, const Locale& locale,
                                                 const std::function<void(PlaybackEvent)>& send,
                                                 IsListened isListened = nullptr);

}  // namespace vantrel
