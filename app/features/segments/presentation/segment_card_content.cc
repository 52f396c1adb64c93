/*
 * Holds stateless helpers shared by the segment cards and the segments page: what a card shows,
 * what its Listen button sends, whether it counts as playing, the fixed table of carousel sections
 * and the category emoji of a digest item. Cards call segmentCardContent on each update; the page
 * calls segmentPlaying and segmentListenEvent through its look and listen callbacks.
 */
#include "app/features/segments/presentation/segment_card_content.h"

#include "app/core/l10n/labels.h"
#include "app/core/utils/text.h"
#include "app/data/models/zodiac_sign.h"

namespace vantrel {

namespace {

bool blank(const std::string& value) {
  return text::isBlank(value);
}

}  // namespace

SegmentCardContent segmentCardContent(const DailySegment& segment, const AppLocalizations& texts) {
  SegmentCardContent content;
  const std::string category = segment.categoryKey();
  const std::string subcategory = segment.subcategoryKey();
  if (category == "horoscope") {
    const auto sign = ZodiacSign::byId(subcategory);
    content.badge = sign ? std::string(sign->symbol) : std::string(kUnknownSignBadge);
    content.symbolBadge = true;
    if (!subcategory.empty()) content.title = zodiacLabel(texts, subcategory);
  } else {
    if (!subcategory.empty()) content.badge = segmentSubcategoryLabel(texts, subcategory);
    content.title = segment.title;
  }
  // Fallback chain. Example: a horoscope with an empty subcategory and a blank title skips the
  // sign name, finds segment.title blank, skips the subcategory step and ends with the category
  // label.
  if (blank(content.title)) content.title = segment.title;
  if (blank(content.title) && !subcategory.empty()) {
    content.title = category == "horoscope" ? zodiacLabel(texts, subcategory)
                                            : segmentSubcategoryLabel(texts, subcategory);
  }
  if (blank(content.title) && !category.empty())
    content.title = segmentCategoryLabel(texts, category);
  // If both are blank the body stays blank.
  content.body = blank(segment.summaryShort) ? segment.contentBody : segment.summaryShort;
  return content;
}

bool segmentPlaying(const PlaybackState& playback, const DailySegment& segment) {
  return playback.isPlayingArticle(segment.id, segment.title);
}

PlaybackEvent segmentListenEvent(const PlaybackState& playback, const DailySegment& segment,
                                 const std::string& languageCode) {
  auto item = FeedItem::fromSegment(segment);
  // The loaded article is matched by id and title; preparing or playing pauses it, any other
  // status resumes it.
  if (playback.isCurrentArticle(segment.id, segment.title)) {
    if (playback.status == PlaybackStatus::preparing ||
        playback.status == PlaybackStatus::playing) {
      return PausePlayback{};
    }
    return ResumePlayback{};
  }
  return PlayArticleTts{
      .text = blank(segment.contentBody) ? segment.summaryShort : segment.contentBody,
      .title = segment.title,
      .subtitle = std::string(kSegmentsSubtitle),
      .imageUrl = "",
      .languageCode = languageCode,
      .feedItem = std::move(item),
  };
}

const std::array<SegmentSection, 5>& segmentSections() {
  // Built once and returned by reference; this order is the order of the carousels on the page.
  static const std::array<SegmentSection, 5> sections{{
      {"spiritual", "🧘", &AppLocalizations::segmentsSectionSpiritual},
      {"horoscope", "🔮", &AppLocalizations::segmentsSectionHoroscope},
      {"holidays", "🎈", &AppLocalizations::segmentsSectionHolidays},
      {"births", "🎂", &AppLocalizations::segmentsSectionBirths},
      {"events", "🌍", &AppLocalizations::segmentsSectionEvents},
  }};
  return sections;
}

std::string segmentCategoryEmoji(const FeedItem& item) {
  // Items that are not segments, or carry no segment, get the default emoji, as do unknown
  // categories below.
  if (!item.isSegment() || !item.segment) return "✨";
  const std::string category = item.segment->categoryKey();
  for (const auto& section : segmentSections()) {
    if (section.category == category) return std::string(section.emoji);
  }
  return "✨";
}

}  // namespace vantrel
