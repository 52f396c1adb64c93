#pragma once
// Articles and finished-article marks for the feed, originals and ranking tests. Times are given as
// ages relative to the fixed "now" of the test's FakeLoop.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/data/models/article.h"
#include "app/data/models/feed_item.h"
#include "engine/testing/fake_loop.h"

namespace vantrel::testing {

using std::chrono::hours;
using std::chrono::minutes;

// 2026-03-10T12:00:00Z
inline engine::WallTime fixedNow() {
  return engine::WallTime(std::chrono::seconds(1773144000));
}

struct ArticleFixture {
  std::string id;
  std::optional<minutes> age;  // created this long before now
  std::vector<std::string> regions = {};
  std::vector<std::string> categories = {};
  bool isHot = false;
  std::vector<std::string> tags = {};
  bool narratedEn = true;
};

inline Article article(const ArticleFixture& s) {
  Article a;
  a.id = s.id;
  a.title = "Story " + s.id;
  a.summary = "About " + s.id;
  if (s.age) a.createdAt = fixedNow() - *s.age;
  a.regions = s.regions;
  a.categories = s.categories;
  a.isHot = s.isHot;
  a.tags = s.tags;
  if (s.narratedEn) a.audioUrlEn = "https://media.example/" + s.id + ".m4a";
  return a;
}

inline std::vector<std::string> idsOf(const std::vector<FeedItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

inline std::vector<std::string> idsOf(const std::vector<Article>& articles) {
  std::vector<std::string> out;
  for (const auto& a : articles) out.push_back(a.id);
  return out;
}

}  // namespace vantrel::testing
