#pragma once
// A news article as the backend's "articles" table stores it, with its per-language accessors.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loop.h"

namespace vantrel {

// One named source of an article; the link may be empty.
struct ArticleSource {
  std::string name;
  std::string url;

  bool operator==(const ArticleSource&) const = default;
};

struct Article {
  std::string id;
  std::string title;
  std::string summary;
  std::vector<std::string> categories;
  std::optional<int> readTimeMinutes;
  bool isHot = false;
  std::optional<engine::WallTime> publishedAt;
  // When the row was ingested.
  std::optional<engine::WallTime> createdAt;
  std::optional<std::string> imageUrl;
  std::optional<std::string> fullArticle;
  std::optional<std::string> titleUk;
  std::optional<std::string> summaryUk;
  std::optional<std::string> fullArticleUk;
  std::optional<std::string> titleEs;
  std::optional<std::string> summaryEs;
  std::optional<std::string> fullArticleEs;
  std::optional<double> importanceScore;
  std::optional<std::string> sourceName;
  std::optional<std::string> sourceUrl;
  std::optional<std::string> sourceName2;
  std::optional<std::string> sourceUrl2;
  std::optional<std::string> sourceName3;
  std::optional<std::string> sourceUrl3;
  std::optional<std::string> audioUrlEn;
  std::optional<std::string> audioUrlUk;
  std::optional<std::string> audioUrlEs;
  std::vector<std::string> regions;
  std::vector<std::string> tags;
  bool isGeneratingAudio = false;
  // For saved articles, when the listener saved it.
  std::optional<engine::WallTime> savedAt;

  // Reads one backend row. Throws RecordFormatError (naming the column) when the row is not an
  // object, when "title", "summary" or another text-only column holds something else than a text,
  // or when "importance_score" is a text that is not a finite decimal number.
  static Article fromMap(const nlohmann::json& row);

  // The same article with another save time.
  Article copyWith(std::optional<engine::WallTime> newSavedAt) const;

  // Per-language content. The code is compared exactly with "uk" and "es" (no trimming, no
  // regional forms); anything else gives the English columns.
  const std::string& localizedTitle(std::string_view code) const;
  const std::string& localizedSummary(std::string_view code) const;
  // The full text; falls back to the English full text, then to the summary.
  const std::string& localizedFullArticle(std::string_view code) const;

  // The narration address for the code's primary subtag ("uk" and "ua" are Ukrainian, "es"
  // Spanish, anything else English), trimmed; nothing when that language has no narration. There
  // is deliberately no fallback to another language's voice.
  std::optional<std::string> localizedAudioUrl(std::string_view code) const;
  bool hasAudioFor(std::string_view code) const;

  // Some tag, trimmed and lower-cased, is "original" (the service's own editorial pieces).
  static bool hasOriginalTag(const std::vector<std::string>& tags);

  // The primary source (when named) followed by additionalSources(); names and links trimmed.
  std::vector<ArticleSource> allSources() const;
  // The second and third sources, each when named.
  std::vector<ArticleSource> additionalSources() const;

  bool operator==(const Article&) const = default;
};

}  // namespace vantrel
