/*
 * Converts daily segments between backend or stored JSON maps and the DailySegment struct, and
 * builds the text used when a segment is shared. Reading goes through small helpers that fall back
 * instead of failing. Writing uses ordered_json, so keys come out in the order they are set.
 */
#include "app/data/models/daily_segment.h"

#include "app/core/app_config.h"
#include "app/core/utils/date_time.h"
#include "app/core/utils/text.h"
#include "app/data/models/json_values.h"

namespace vantrel {
namespace {

using json_values::find;
using json_values::toText;
using nlohmann::json;

std::string textOr(const json& map, const char* key, std::string fallback) {
  const json* v = find(map, key);
  // When find gives a value, it is turned into text whatever its type; otherwise the fallback is
  // used.
  return v ? toText(*v) : std::move(fallback);
}

std::string firstTextOf(const json& map, const char* key, const char* olderKey) {
  // The newer key wins even when its text is empty; the older key is read only when the newer one
  // is not found.
  if (const json* v = find(map, key)) return toText(*v);
  if (const json* v = find(map, olderKey)) return toText(*v);
  return "";
}

std::optional<engine::WallTime> segmentDate(const json& map, const char* key) {
  const json* v = find(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return parseSegmentDate(v->get_ref<const std::string&>());
}

json timeOrNull(const std::optional<engine::WallTime>& t) {
  return t ? json(formatUtcIso8601(*t)) : json(nullptr);
}

}  // namespace

DailySegment DailySegment::fromMap(const json& map) {
  DailySegment s;
  s.id = textOr(map, "id", "");
  // Without a readable date, each read stamps the current time, so reading the same map twice can
  // give unequal segments.
  s.publishDate = segmentDate(map, "publish_date").value_or(engine::now());
  // Lower-cased, so a stored "EN" reads back as "en".
  s.language = text::toLower(textOr(map, "language", "en"));
  s.category = textOr(map, "category", "");
  s.subcategory = textOr(map, "subcategory", "");
  s.title = textOr(map, "title", "");
  s.summaryShort = firstTextOf(map, "summary_short", "summary");
  s.contentBody = firstTextOf(map, "content_body", "content");
  const json* bundle = find(map, "is_bundle");
  // Only a JSON true sets it.
  s.isBundle = bundle && bundle->is_boolean() && bundle->get<bool>();
  s.createdAt = segmentDate(map, "created_at");
  if (const json* audio = find(map, "audio_url")) s.audioUrl = toText(*audio);
  s.savedAt = segmentDate(map, "saved_at");
  return s;
}

nlohmann::ordered_json DailySegment::toJson() const {
  nlohmann::ordered_json out;
  out["id"] = id;
  // Written as a calendar day only, so the time of day is not kept.
  out["publish_date"] = formatLocalDate(publishDate);
  out["language"] = language;
  out["category"] = category;
  out["subcategory"] = subcategory;
  out["title"] = title;
  out["summary_short"] = summaryShort;
  out["content_body"] = contentBody;
  out["is_bundle"] = isBundle;
  out["created_at"] = timeOrNull(createdAt);
  out["audio_url"] = audioUrl ? nlohmann::ordered_json(*audioUrl) : nlohmann::ordered_json(nullptr);
  out["saved_at"] = timeOrNull(savedAt);
  return out;
}

DailySegment DailySegment::copyWith(std::optional<engine::WallTime> newSavedAt) const {
  DailySegment copy = *this;
  copy.savedAt = newSavedAt;
  return copy;
}

bool DailySegment::hasAudio() const {
  return audioUrl && !text::isBlank(*audioUrl);
}

std::string DailySegment::categoryKey() const {
  return text::toLower(text::trim(category));
}

std::string DailySegment::subcategoryKey() const {
  return text::toLower(text::trim(subcategory));
}

std::string DailySegment::shareBody() const {
  std::string body = text::trim(contentBody);
  return body.empty() ? text::trim(summaryShort) : body;
}

std::string DailySegment::toShareText() const {
  std::string out;
  auto paragraph = [&out](const std::string& p) {
    if (!out.empty()) out += "\n\n";
    out += p;
  };
  // The category is shown upper-cased and the subcategory as written. With a blank category and a
  // subcategory "Leo", the header is " • Leo".
  std::string header = text::toUpper(text::trim(category));
  std::string sub = text::trim(subcategory);
  if (!sub.empty()) header += " • " + sub;
  if (!text::isBlank(header)) paragraph(header);
  std::string heading = text::trim(title);
  if (!heading.empty()) paragraph(heading);
  std::string body = shareBody();
  if (!body.empty()) paragraph(body);
  // The closing line is always added, so the result is never empty.
  paragraph("Listen on Vantrel: " + AppConfig::websiteUrl());
  return out;
}

}  // namespace vantrel
