#pragma once
// One of the day's narrated segments (a horoscope, a tradition, a notable figure, a world event),
// as the backend's "daily_segments" table holds it or as the saved-segments store keeps it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/loop.h"

namespace vantrel {

struct DailySegment {
  std::string id;
  engine::WallTime publishDate{};
  std::string language = "en";
  std::string category;
  std::string subcategory;
  std::string title;
  std::string summaryShort;
  std::string contentBody;
  bool isBundle = false;
  std::optional<engine::WallTime> createdAt;
  std::optional<std::string> audioUrl;
  std::optional<engine::WallTime> savedAt;

  // Reads a backend row or a stored map. Never throws: missing keys take their defaults, and a
  // missing or unreadable publish date becomes now. (A value that is not an object reads like an
  // empty one, giving a segment with an empty id, which every caller drops.)
  static DailySegment fromMap(const nlohmann::json& map);

  // The stored form: keys in a fixed order, the publish date as its local calendar day
  // (2025-03-07), the other times as UTC ISO-8601 texts or null. Reading it back gives an equal
  // segment except that the publish date is local midnight of that day.
  nlohmann::ordered_json toJson() const;

  // A copy with savedAt replaced (also by nothing).
  DailySegment copyWith(std::optional<engine::WallTime> newSavedAt) const;

  bool hasAudio() const;
  // category and subcategory trimmed and lower-cased: the keys used for ordering and labels.
  std::string categoryKey() const;
  std::string subcategoryKey() const;
  // What a share carries as the body: the content, or the short summary when there is none.
  std::string shareBody() const;
  // Header ("HOROSCOPE • leo"), title, body and the "Listen on Vantrel: " line, separated by blank
  // lines; empty parts are left out.
  std::string toShareText() const;

  bool operator==(const DailySegment&) const = default;
};

}  // namespace vantrel
