// libFuzzer entry for the record readers: every input that parses as JSON is handed to
// Article::fromMap, DailySegment::fromMap and ProfileModel::fromJson (and to the user reader), and
// what a reader gives back is pushed through the operations the app runs on it next. A reader may
// refuse a row with RecordFormatError; any other exception, crash, sanitizer report or broken
// round trip is a finding.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "app/core/utils/date_time.h"
#include "app/data/models/account_auth_methods.h"
#include "app/data/models/article.h"
#include "app/data/models/daily_segment.h"
#include "app/data/models/feed_item.h"
#include "app/data/models/profile_model.h"
#include "app/data/models/record_format_error.h"
#include "app/data/models/user.h"
#include "engine/log.h"
#include "engine/loop.h"

namespace {

using nlohmann::json;

// The readers only ask the loop for "now"; nothing is ever scheduled.
class FixedClockLoop final : public engine::Loop {
 public:
  engine::WallTime now() const override {
    return engine::WallTime(std::chrono::seconds(1741341600));
  }
  engine::MonoTime monotonicNow() const override { return {}; }
  engine::Timer schedule(engine::Millis, std::function<void()>) override { return {}; }
  void post(std::function<void()>) override {}
  void postFromThread(std::function<void()>) override {}
  void runOnWorker(std::function<void()>, std::function<void()>) override {}
};

void require(bool condition) {
  if (!condition) std::abort();
}

void exerciseArticle(const vantrel::Article& article) {
  for (const char* code : {"en", "es", "uk", "ua", "uk-UA", ""}) {
    auto item = vantrel::FeedItem::fromArticle(article, code);
    auto other = vantrel::FeedItem::forLanguage(item->copyWith(article.publishedAt), "es");
    (void)other->titleFor(code);
    (void)other->descriptionFor(code);
    (void)other->fullArticleFor(code);
    (void)other->hasAudio(code);
    (void)other->displayTimeAgoFor(code);
    (void)other->isSegment();
    (void)other->isOriginal();
    (void)other->allSources();
    require(article.hasAudioFor(code) == article.localizedAudioUrl(code).has_value());
  }
}

void exerciseSegment(const vantrel::DailySegment& segment) {
  auto item = vantrel::FeedItem::fromSegment(segment);
  require(vantrel::FeedItem::forLanguage(item, "uk") == item);
  (void)item->displayTimeAgoFor("uk");
  (void)segment.toShareText();
  (void)segment.categoryKey();
  // What the saved-segments store writes must read back as the same segment, bar the time of day
  // of the publish date.
  auto stored = json::parse(segment.toJson().dump());
  auto back = vantrel::DailySegment::fromMap(stored);
  auto day = vantrel::toLocalTm(segment.publishDate);
  auto expected = segment;
  expected.publishDate = vantrel::localMidnight(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday)
                             .value_or(back.publishDate);
  require(back == expected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static FixedClockLoop loop;
  engine::Loop::setCurrent(&loop);
  engine::setLogSink([](std::string_view) {});
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json value = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;

  try {
    exerciseArticle(vantrel::Article::fromMap(value));
  } catch (const vantrel::RecordFormatError&) {
    // A refused row is a correct answer.
  }

  exerciseSegment(vantrel::DailySegment::fromMap(value));

  auto profile = vantrel::ProfileModel::fromJson(value);
  require(vantrel::ProfileModel::fromJson(json(profile.toLegacyMap())) == profile);

  try {
    auto methods = vantrel::AccountAuthMethods::fromUser(vantrel::User::fromJson(value));
    require(methods.methodCount >= 0);
  } catch (const vantrel::RecordFormatError&) {
  }
  return 0;
}
