// Reading a feed page: 100 article rows as the backend returns them (every column filled, three
// languages) into Articles and their FeedItems. Goal: under 0.5 ms per 100 rows.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/data/models/article.h"
#include "app/data/models/feed_item.h"
#include "engine/testing/fake_loop.h"

namespace {

using nlohmann::json;

// Joins `times` copies of the sentence with one space between them, so 3 copies of a sentence make
// one line of three sentences; zero or a negative count gives an empty string.
std::string repeat(const std::string& sentence, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    // The space goes before every copy except the first, so the result has no leading or trailing
    // space.
    if (i) out += ' ';
    out += sentence;
  }
  return out;
}

// Builds one row in the backend's shape with every column filled; the index varies the id,
// categories, times, score, flags and tags, so the 100 rows differ. For example, i = 42 pads the
// id's last group to twelve digits, ending in 000000000042.
json articleRow(int i) {
  const std::string n = std::to_string(i);
  // Each row takes two neighbouring categories modulo 6: i = 5 gives "Environment & Climate" and
  // then "World News".
  const char* categories[] = {"World News", "Technology & AI",    "Science & Space",
                              "Sports",     "Business & Economy", "Environment & Climate"};
  const char* regions[] = {"Europe", "North America", "Asia", "Global", "Latin America"};
  // The timestamps use i % 10 after a literal "0", so the hours run from 00 to 09. The importance
  // score runs from 0.25 to 0.88 (i % 10 = 9 gives 0.25 + 0.63). Rows 0, 7, 14 and so on are hot.
  return {
      {"id", "5c1e9a7e-0000-4000-8000-" + std::string(12 - n.size(), '0') + n},
      {"title", "Researchers unveil a new approach to grid-scale storage, story " + n},
      {"summary", repeat("A consortium of universities reported results that could cut costs.", 3)},
      {"categories", {categories[i % 6], categories[(i + 1) % 6]}},
      {"read_time_minutes", 3 + i % 5},
      {"is_hot", i % 7 == 0},
      {"published_at", "2025-03-07T0" + std::to_string(i % 10) + ":15:00+00:00"},
      {"created_at", "2025-03-07T0" + std::to_string(i % 10) + ":20:00.123456+00:00"},
      {"image_url", "https://images.example.com/articles/" + n + "/cover.jpg"},
      {"full_article", repeat("The findings, published on Thursday, describe a cheaper cell.", 30)},
      {"title_uk", "Дослідники представили новий підхід до накопичення енергії, історія " + n},
      {"summary_uk",
       repeat("Консорціум університетів повідомив результати, що знижують витрати.", 3)},
      {"full_article_uk",
       repeat("Результати, опубліковані в четвер, описують дешевший елемент.", 30)},
      {"title_es", "Investigadores presentan un nuevo enfoque de almacenamiento, historia " + n},
      {"summary_es",
       repeat("Un consorcio de universidades informó resultados que reducen costes.", 3)},
      {"full_article_es",
       repeat("Los hallazgos, publicados el jueves, describen una celda barata.", 30)},
      {"importance_score", 0.25 + (i % 10) * 0.07},
      {"source_name", "Reuters"},
      {"source_url", "https://www.reuters.example.com/science/" + n},
      {"source_name_2", "Associated Press"},
      {"source_url_2", "https://apnews.example.com/article/" + n},
      {"source_name_3", "BBC News"},
      {"source_url_3", "https://www.bbc.example.co.uk/news/" + n},
      {"audio_url_en", "https://cdn.example.com/narration/" + n + "/en.mp3"},
      {"audio_url_uk", "https://cdn.example.com/narration/" + n + "/uk.mp3"},
      {"audio_url_es", "https://cdn.example.com/narration/" + n + "/es.mp3"},
      {"regions", {regions[i % 5]}},
      {"tags", i % 9 == 0 ? "original, energy, batteries" : "energy, batteries"},
      {"is_generating_audio", false},
  };
}

// The page has 100 rows, the figure behind the per-100-rows goal and behind SetItemsProcessed.
json page() {
  json rows = json::array();
  for (int i = 0; i < 100; ++i) rows.push_back(articleRow(i));
  return rows;
}

// The goal: rows already decoded (as the backend client hands them over) to feed items.
void BM_ReadFeedPage(benchmark::State& state) {
  // The loop is constructed before any row is converted and lives until the benchmark returns.
  engine::testing::FakeLoop loop;
  // The rows are built once outside the timed loop, so only the conversion is measured.
  const json rows = page();
  for (auto _ : state) {
    std::vector<vantrel::FeedItemPtr> items;
    // Reserving space keeps vector growth out of the timing.
    items.reserve(rows.size());
    for (const auto& row : rows) {
      // Every row goes through Article::fromMap and then FeedItem::fromArticle for "uk".
      items.push_back(vantrel::FeedItem::fromArticle(vantrel::Article::fromMap(row), "uk"));
    }
    // This keeps the items observable, so the conversions are not discarded as unused.
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ReadFeedPage)->Unit(benchmark::kMicrosecond);

// For scale: the same including decoding the response text.
void BM_DecodeAndReadFeedPage(benchmark::State& state) {
  engine::testing::FakeLoop loop;
  // The rows are serialized once, compactly; only parsing and conversion happen per iteration.
  const std::string body = page().dump();
  // Reports the size of the text parsed per iteration, in KiB.
  state.counters["body_kb"] = static_cast<double>(body.size()) / 1024.0;
  for (auto _ : state) {
    json rows = json::parse(body);
    std::vector<vantrel::FeedItemPtr> items;
    items.reserve(rows.size());
    for (const auto& row : rows) {
      items.push_back(vantrel::FeedItem::fromArticle(vantrel::Article::fromMap(row), "uk"));
    }
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_DecodeAndReadFeedPage)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which reads the benchmark flags and runs both registered benchmarks.
BENCHMARK_MAIN();
