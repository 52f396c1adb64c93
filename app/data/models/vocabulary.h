#pragma once
// The keys that categories, segments and tags are matched by. Their display labels live with the
// localised texts.

#include <array>
#include <string_view>

namespace vantrel {

// The subscribable article categories, in the order every category picker lists them.
inline constexpr std::array<std::string_view, 16> kArticleCategoryKeys = {
    "Society & Human Rights",
    "Lifestyle & Travel",
    "Crypto & Web3",
    "Art & Culture",
    "Environment & Climate",
    "Health & Wellness",
    "Entertainment & Cinema",
    "Sports",
    "Science & Space",
    "Business & Economy",
    "Technology & AI",
    "World News",
    "Good News",
    "Inspiring People",
    "Trending Now",
    "Future & Innovation",
};

// The breaking-news filter.
inline constexpr std::string_view kHotCategoryKey = "HOT";
// The category of an article that has none.
inline constexpr std::string_view kFallbackCategory = "World News";

// Segment categories (DailySegment::categoryKey), in the order the day's segments are listed.
inline constexpr std::array<std::string_view, 5> kSegmentCategoryKeys = {
    "spiritual", "horoscope", "holidays", "births", "events",
};
// Subcategories of "births"; "horoscope" uses the zodiac ids, the others free keys.
inline constexpr std::array<std::string_view, 3> kBirthsSubcategoryKeys = {"science", "arts",
                                                                           "history"};

// The category (and first tag) of items built from segments.
inline constexpr std::string_view kSegmentItemCategory = "segment";
// The tag of the service's own editorial articles.
inline constexpr std::string_view kOriginalTag = "original";

}  // namespace vantrel
