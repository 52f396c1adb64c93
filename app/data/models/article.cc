/*
 * Turns one backend article row into an Article and answers its per-language questions. Row first
 * pairs the row's keys with the known column names in one sorted walk. The reader functions then
 * each take one Column and apply that column's rule: lists, numbers and sources are read
 * leniently, while text-only columns and a texted score throw RecordFormatError. The localized
 * accessors return references into the article, so a result lives only as long as the article it
 * came from.
 */
#include "app/data/models/article.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/core/utils/date_time.h"
#include "app/core/utils/text.h"
#include "app/data/models/json_values.h"
#include "app/data/models/record_format_error.h"

namespace vantrel {
namespace {

using json_values::toText;
using nlohmann::json;

// The columns an article row may carry, in the byte order of their names. A row's keys come in
// the same order (nlohmann::json keeps objects sorted), so one walk over both finds every column;
// a feed page reads a hundred rows of thirty columns and this is its hottest loop.
enum Column : size_t {
  // Each enumerator indexes kColumnNames, so a new column goes into both lists at the same sorted
  // place.
  kAudioUrl,
  kAudioUrlEn,
  kAudioUrlEs,
  kAudioUrlUk,
  kCategories,
  kCreatedAt,
  kFullArticle,
  kFullArticleEs,
  kFullArticleUk,
  kId,
  kImageUrl,
  kImportanceScore,
  kIsGeneratingAudio,
  kIsHot,
  kPublishedAt,
  kReadTimeMinutes,
  kRegions,
  kSavedAt,
  kSourceName,
  kSourceName2,
  kSourceName3,
  kSourceUrl,
  kSourceUrl2,
  kSourceUrl3,
  kSummary,
  kSummaryEs,
  kSummaryUk,
  kTags,
  kTitle,
  kTitleEs,
  kTitleUk,
  kColumnCount,
};

constexpr std::array<std::string_view, kColumnCount> kColumnNames = {
    "audio_url",
    "audio_url_en",
    "audio_url_es",
    "audio_url_uk",
    "categories",
    "created_at",
    "full_article",
    "full_article_es",
    "full_article_uk",
    "id",
    "image_url",
    "importance_score",
    "is_generating_audio",
    "is_hot",
    "published_at",
    "read_time_minutes",
    "regions",
    "saved_at",
    "source_name",
    "source_name_2",
    "source_name_3",
    "source_url",
    "source_url_2",
    "source_url_3",
    "summary",
    "summary_es",
    "summary_uk",
    "tags",
    "title",
    "title_es",
    "title_uk",
};
static_assert(std::is_sorted(kColumnNames.begin(), kColumnNames.end()));
// Row keys are sorted with std::less<>, the same byte order that std::string_view::compare uses in
// the walk.
static_assert(std::is_same_v<json::object_comparator_t, std::less<>>);

// The row's value per column; null where the column is missing or holds null (backend rows carry
// null for empty columns, and every read rule treats that as absent).
class Row {
 public:
  // Merges two sorted sequences in one pass. A key below the current name is not a column and is
  // skipped; a key above it means that column is absent, so the column moves on. For keys "id",
  // "rank", "title": "id" fills kId. "rank" advances the columns up to "read_time_minutes", which
  // sorts after it, so "rank" is skipped. "title" then fills kTitle.
  explicit Row(const json& row) {
    auto it = row.begin();
    size_t column = 0;
    while (it != row.end() && column < kColumnCount) {
      int order = std::string_view(it.key()).compare(kColumnNames[column]);
      if (order < 0) {
        ++it;
      } else if (order > 0) {
        ++column;
      } else {
        // A JSON null stays a null pointer, so readers see it exactly like a missing column.
        if (!it->is_null()) values_[column] = &*it;
        ++it;
        ++column;
      }
    }
  }

  // The pointer points into the json the Row was built from, which must outlive the Row.
  const json* operator[](Column c) const { return values_[c]; }

 private:
  std::array<const json*, kColumnCount> values_{};
};

// The error carries the column name as its key, and its message quotes the name too.
[[noreturn]] void failColumn(Column c, const std::string& what) {
  std::string key(kColumnNames[c]);
  throw RecordFormatError(key, "Article column \"" + key + "\" " + what);
}

// Columns that hold text or nothing; anything else means the row is not what we think it is.
std::optional<std::string> optionalText(const Row& row, Column c) {
  const json* v = row[c];
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    failColumn(c, "must be a text, got " + std::string(json_values::typeName(*v)));
  }
  return v->get_ref<const std::string&>();
}

// Links and names come in loosely typed (older rows hold numbers or padded texts).
std::optional<std::string> sourceText(const Row& row, Column c) {
  const json* v = row[c];
  if (!v) return std::nullopt;
  // Numbers and other values become text through toText. Both paths are trimmed, and a blank
  // result counts as absent.
  std::string s =
      v->is_string() ? text::trim(v->get_ref<const std::string&>()) : text::trim(toText(*v));
  if (s.empty()) return std::nullopt;
  return s;
}

std::vector<std::string> splitTrimmed(std::string_view s, bool stripQuotes) {
  std::vector<std::string> out;
  size_t start = 0;
  // The <= lets the piece after the last comma, or the whole text when there is no comma, be read.
  // "a,,b," gives "a" and "b", because empty pieces are dropped.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    std::string piece = text::trim(s.substr(start, comma - start));
    // Quotes are removed after splitting, wherever they sit in a piece, so {"b,c"} gives b and c.
    if (stripQuotes) std::erase_if(piece, [](char c) { return c == '"' || c == '\''; });
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

// "categories", "regions" and "tags" arrive as JSON lists, as PostgreSQL array texts
// ({a,"b c"}), as bracketed texts or as plain comma-separated texts.
std::vector<std::string> textList(const Row& row, Column c) {
  const json* v = row[c];
  if (!v) return {};
  if (v->is_array()) {
    std::vector<std::string> out;
    out.reserve(v->size());
    // Array elements go through toText as they are: not trimmed, and empty ones kept.
    for (const auto& element : *v) out.push_back(toText(element));
    return out;
  }
  // Any other non-text value becomes a one-element list of its text.
  if (!v->is_string()) return {toText(*v)};
  std::string s = text::trim(v->get_ref<const std::string&>());
  if (s.empty()) return {};
  // Both ends must match as a pair. "[a, b]" gives a and b, "{a,\"b c\"}" gives a and b c, and
  // "{}" gives an empty list.
  bool bracketed = (s.front() == '[' && s.back() == ']') || (s.front() == '{' && s.back() == '}');
  if (bracketed) return splitTrimmed(std::string_view(s).substr(1, s.size() - 2), true);
  return splitTrimmed(s, false);
}

std::optional<int> wholeNumber(const Row& row, Column c) {
  const json* v = row[c];
  if (!v) return std::nullopt;
  // Each JSON number kind is range-checked against int on its own; out of range gives nothing
  // rather than a wrapped value.
  if (v->is_number_unsigned()) {
    auto n = v->get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return static_cast<int>(n);
  }
  if (v->is_number_integer()) {
    auto n = v->get<int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(n);
  }
  if (v->is_number_float()) {
    // Truncation toward zero: 4.9 gives 4 and -2.7 gives -2.
    double d = std::trunc(v->get<double>());
    // A value no int can hold is treated like a missing one rather than converted.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) {
      return std::nullopt;
    }
    return static_cast<int>(d);
  }
  // Texts, booleans and other kinds are not read as numbers.
  return std::nullopt;
}

std::optional<engine::WallTime> dateTime(const Row& row, Column c) {
  const json* v = row[c];
  // Only texts are parsed; whatever parseDateTime returns, including nothing, is used as is.
  if (!v || !v->is_string()) return std::nullopt;
  return parseDateTime(v->get_ref<const std::string&>());
}

std::optional<double> parseDecimal(std::string_view raw) {
  std::string s = text::trim(raw);
  std::string_view digits = s;
  // std::from_chars rejects a leading "+", so one is dropped here. "+-3" is refused because
  // from_chars would accept the minus.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole trimmed text must be consumed and finite: " 2.5 " gives 2.5, while "2.5kg" and "inf"
  // give nothing.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> importance(const Row& row) {
  const json* v = row[kImportanceScore];
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    if (auto d = parseDecimal(s)) return d;
    // Quote a bounded part of the value; rows can be large.
    std::string shown = text::validUtf8(std::string_view(s).substr(0, 40));
    // A text that fails to parse throws. A text longer than 40 bytes is quoted cut short, with an
    // ellipsis.
    failColumn(kImportanceScore,
               "is not a decimal number: \"" + shown + (s.size() > 40 ? "…\"" : "\""));
  }
  // Booleans, arrays and objects give nothing, without an error.
  return std::nullopt;
}

bool isTrue(const Row& row, Column c) {
  const json* v = row[c];
  // Only a JSON true counts; "true" or 1 gives false.
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

Article Article::fromMap(const json& value) {
  // The key is empty because no column is at fault.
  if (!value.is_object()) {
    throw RecordFormatError(
        "", "Article row must be a JSON object, got " + std::string(json_values::typeName(value)));
  }
  const Row row(value);
  Article a;
  // The id may be any JSON type and is kept as its text; a missing id leaves it empty.
  if (const auto* id = row[kId]) a.id = toText(*id);
  // Title is read before summary, so a row with both wrong reports the title. A missing title or
  // summary becomes an empty text.
  a.title = optionalText(row, kTitle).value_or("");
  a.summary = optionalText(row, kSummary).value_or("");
  a.categories = textList(row, kCategories);
  a.readTimeMinutes = wholeNumber(row, kReadTimeMinutes);
  a.isHot = isTrue(row, kIsHot);
  a.publishedAt = dateTime(row, kPublishedAt);
  a.createdAt = dateTime(row, kCreatedAt);
  a.imageUrl = optionalText(row, kImageUrl);
  a.fullArticle = optionalText(row, kFullArticle);
  a.titleUk = optionalText(row, kTitleUk);
  a.summaryUk = optionalText(row, kSummaryUk);
  a.fullArticleUk = optionalText(row, kFullArticleUk);
  a.titleEs = optionalText(row, kTitleEs);
  a.summaryEs = optionalText(row, kSummaryEs);
  a.fullArticleEs = optionalText(row, kFullArticleEs);
  a.importanceScore = importance(row);
  a.sourceName = sourceText(row, kSourceName);
  a.sourceUrl = sourceText(row, kSourceUrl);
  a.sourceName2 = sourceText(row, kSourceName2);
  a.sourceUrl2 = sourceText(row, kSourceUrl2);
  a.sourceName3 = sourceText(row, kSourceName3);
  a.sourceUrl3 = sourceText(row, kSourceUrl3);
  // Older rows carry the English narration under "audio_url".
  a.audioUrlEn = sourceText(row, kAudioUrlEn);
  // The newer column wins whenever it is non-blank; a blank one falls through to "audio_url".
  if (!a.audioUrlEn) a.audioUrlEn = sourceText(row, kAudioUrl);
  a.audioUrlUk = sourceText(row, kAudioUrlUk);
  a.audioUrlEs = sourceText(row, kAudioUrlEs);
  a.regions = textList(row, kRegions);
  a.tags = textList(row, kTags);
  a.isGeneratingAudio = isTrue(row, kIsGeneratingAudio);
  a.savedAt = dateTime(row, kSavedAt);
  return a;
}

Article Article::copyWith(std::optional<engine::WallTime> newSavedAt) const {
  Article copy = *this;
  copy.savedAt = newSavedAt;
  return copy;
}

namespace {
const std::string& pick(std::string_view code, const std::optional<std::string>& uk,
                        const std::optional<std::string>& es, const std::string& fallback) {
  // The comparison is exact, so "UK" or "uk-UA" get the English text. An empty translation also
  // gets the English text.
  if (code == "uk" && uk && !uk->empty()) return *uk;
  if (code == "es" && es && !es->empty()) return *es;
  return fallback;
}
}  // namespace

const std::string& Article::localizedTitle(std::string_view code) const {
  return pick(code, titleUk, titleEs, title);
}

const std::string& Article::localizedSummary(std::string_view code) const {
  return pick(code, summaryUk, summaryEs, summary);
}

const std::string& Article::localizedFullArticle(std::string_view code) const {
  // A present but empty English full text is used as is, not replaced by the summary.
  const std::string& english = fullArticle ? *fullArticle : summary;
  return pick(code, fullArticleUk, fullArticleEs, english);
}

std::optional<std::string> Article::localizedAudioUrl(std::string_view code) const {
  const std::string lang = json_values::primarySubtag(code);
  const std::optional<std::string>& chosen = (lang == "uk" || lang == "ua") ? audioUrlUk
                                             : lang == "es"                 ? audioUrlEs
                                                                            : audioUrlEn;
  if (!chosen) return std::nullopt;
  // A stored address that trims to empty counts as no narration.
  std::string url = text::trim(*chosen);
  if (url.empty()) return std::nullopt;
  return url;
}

bool Article::hasAudioFor(std::string_view code) const {
  return localizedAudioUrl(code).has_value();
}

bool Article::hasOriginalTag(const std::vector<std::string>& tags) {
  for (const auto& tag : tags) {
    if (text::toLower(text::trim(tag)) == "original") return true;
  }
  return false;
}

namespace {
void addSource(std::vector<ArticleSource>& out, const std::optional<std::string>& name,
               const std::optional<std::string>& url) {
  // A link with no name is dropped; a name with no link gives an empty url.
  if (!name) return;
  std::string trimmedName = text::trim(*name);
  if (trimmedName.empty()) return;
  out.push_back({std::move(trimmedName), url ? text::trim(*url) : std::string()});
}
}  // namespace

std::vector<ArticleSource> Article::allSources() const {
  std::vector<ArticleSource> out;
  addSource(out, sourceName, sourceUrl);
  addSource(out, sourceName2, sourceUrl2);
  addSource(out, sourceName3, sourceUrl3);
  return out;
}

std::vector<ArticleSource> Article::additionalSources() const {
  std::vector<ArticleSource> out;
  addSource(out, sourceName2, sourceUrl2);
  addSource(out, sourceName3, sourceUrl3);
  return out;
}

}  // namespace vantrel
