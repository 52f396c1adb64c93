/*
 * Turns the playback state into what a feed card shows and what its Listen button sends. Both
 * functions recognise the item as the playing article by its id together with its title, formatted
 * as the card shows it in the given language.
 */
#include "app/features/feed/presentation/widgets/feed_card_actions.h"

#include "app/core/utils/article_narration.h"
#include "app/core/utils/headline_text.h"

namespace vantrel {

namespace {

std::string cardTitle(const FeedItemPtr& item, const std::string& languageCode) {
  return formatHeadlineNoWidow(item->titleFor(languageCode));
}

}  // namespace

bool feedCardPlaying(const PlaybackState& playback, const FeedItemPtr& item,
                     const std::string& languageCode) {
  return playback.isPlayingArticle(item->id, cardTitle(item, languageCode));
}

std::optional<PlaybackEvent> feedListenEvent(const PlaybackState& playback, const FeedItemPtr& item,
                                             const std::string& languageCode) {
  const std::string title = cardTitle(item, languageCode);
  // Only the loaded article is toggled. For a status other than preparing, playing or paused, the
  // button sends nothing rather than restarting it.
  if (playback.isCurrentArticle(item->id, title)) {
    switch (playback.status) {
      case PlaybackStatus::preparing:
      case PlaybackStatus::playing:
        return PausePlayback{};
      case PlaybackStatus::paused:
        return ResumePlayback{};
      default:
        return std::nullopt;
    }
  }
  // Any other item starts afresh with its narration, the item as given for that language, and its
  // source as subtitle.
  return PlayArticleTts{
      .text = buildArticleNarration(*item, languageCode),
      .title = title,
      .subtitle = item->sourceName + " • Vantrel",
      .imageUrl = item->imageUrl,
      .languageCode = languageCode,
      .feedItem = FeedItem::forLanguage(item, languageCode),
  };
}

}  // namespace vantrel
