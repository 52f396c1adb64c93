#pragma once
// What a segment card shows and what its Listen button sends, worked out from the segment, the
// texts of the interface language and the playback state.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/models/daily_segment.h"
#include "app/data/models/feed_item.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

// The subtitle segment narration carries in the players and the media session.
inline constexpr std::string_view kSegmentsSubtitle = "Vantrel • Segments";
// For horoscopes that name no sign of the zodiac.
inline constexpr std::string_view kUnknownSignBadge = "✦";

struct SegmentCardContent {
  // Empty: no badge.
  std::string badge;
  // The badge is a zodiac symbol (or its stand-in), drawn larger than a text label.
  bool symbolBadge = false;
  std::string title;
  std::string body;
  bool operator==(const SegmentCardContent&) const = default;
};

// Horoscopes: the sign's symbol ("✦" when the subcategory is no sign) and the sign's name.
// Others: the subcategory label as the badge and the segment's title. The body is the short
// summary, else the content. A card is never left without a title: a blank one falls back to the
// subcategory label, then to the category label.
SegmentCardContent segmentCardContent(const DailySegment& segment, const AppLocalizations& texts);

// Listen on the segment that is loaded pauses it while it prepares or plays and resumes it
// otherwise; on any other segment it starts that segment's narration.
PlaybackEvent segmentListenEvent(const PlaybackState& playback, const DailySegment& segment,
                                 const std::string& languageCode);

bool segmentPlaying(const PlaybackState& playback, const DailySegment& segment);

// The five carousel sections in their order: category key, emoji and title.
struct SegmentSection {
  std::string_view category;
  std::string_view emoji;
  AppLocalizations::Text (AppLocalizations::*title)() const;
};
const std::array<SegmentSection, 5>& segmentSections();

// The emoji of a digest item's category: segments by their category ("✨" for any other, and for
// items that are not segments).
std::string segmentCategoryEmoji(const FeedItem& item);

}  // namespace vantrel
