/*
 * Turns the items the feed shows into a radio queue and hands it to playback. buildFeedRadioQueue
 * filters by narration and listened marks. The callback form of startInstantFeedRadio reads the
 * items, fills in a default listened check, and then either sends the queue or returns a localized
 * message. The controller form reads the items from the controller's current state through
 * visualFeedArticles.
 */
#include "app/features/feed/presentation/feed_radio.h"

#include "app/core/utils/article_listen_progress.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

std::optional<PlayFeedRadioQueue> buildFeedRadioQueue(const std::vector<FeedItemPtr>& source,
                                                      const std::string& languageCode,
                                                      const IsListened& isListened) {
  std::vector<FeedItemPtr> narrated;
  std::vector<FeedItemPtr> fresh;
  for (const auto& item : source) {
    // Null items and items without audio in the language are skipped. Listened marks are looked up
    // by the item's own id.
    if (!item || !item->hasAudio(languageCode)) continue;
    auto localized = FeedItem::forLanguage(item, languageCode);
    narrated.push_back(localized);
    if (!isListened(item->id)) fresh.push_back(localized);
  }
  // For example, three narrated items with one heard give a queue of the other two, while all
  // three heard give all three.
  if (narrated.empty()) return std::nullopt;
  PlayFeedRadioQueue queue;
  // Everything heard already: the listener asked for radio, so play it all again.
  queue.items = fresh.empty() ? std::move(narrated) : std::move(fresh);
  queue.startIndex = 0;
  queue.languageCode = languageCode;
  return queue;
}

std::optional<std::string> startInstantFeedRadio(const VisualFeedArticles& visualFeedArticles,
                                                 const Locale& locale,
                                                 const std::function<void(PlaybackEvent)>& send,
                                                 IsListened isListened) {
  const std::string language = locale.languageCode();
  std::vector<FeedItemPtr> source;
  try {
    // A missing reader or one that throws leaves the source empty. That ends in the no-stories
    // message rather than an error.
    if (visualFeedArticles) source = visualFeedArticles();
  } catch (...) {
    source.clear();
  }
  if (!isListened)
    isListened = [](const std::string& id) { return ArticleListenProgress::isListened(id); };
  // An empty source skips building entirely and goes straight to the message.
  auto queue = source.empty() ? std::nullopt : buildFeedRadioQueue(source, language, isListened);
  if (!queue) return std::string(AppLocalizations::of(locale).noNarratedStories());
  send(std::move(*queue));
  return std::nullopt;
}

std::vector<FeedItemPtr> visualFeedArticles(const FeedState& state) {
  if (const auto* loaded = std::get_if<FeedLoaded>(&state)) return loaded->items;
  return {};
}

std::optional<std::string> startInstantFeedRadio(const FeedBloc& feed, const Locale& locale,
                                                 const std::function<void(PlaybackEvent)>& send,
                                                 IsListened isListened) {
  // The lambda holds a reference to feed, so the state is read when radio starts, not when this
  // call is made.
  return startInstantFeedRadio([&feed] { return visualFeedArticles(feed.state()); }, locale, send,
                               std::move(isListened));
}

}  // namespace vantrel
