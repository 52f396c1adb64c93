/*
 * Gathers the backend calls the app makes: the feed and article queries, daily segments, saved
 * articles, profiles, and the sign-in and account flows. Most public methods wrap their work in
 * guarded or guardedVoid. These write one call-log line on success or failure and rethrow the
 * original error. The query itself usually lives in a separate member, so reaching the backend
 * client happens inside the guard. Dependencies come through AppRepositoryDependencies and default
 * to the shared instances. Some reads fall back: the feed RPC falls back to a plain article query,
 * and today's segments fall back to the latest date that has audio.
 */
#include "app/data/repositories/app_repository.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <type_traits>
#include <utility>

#include "app/core/l10n/language_codes.h"
#include "app/core/utils/date_time.h"
#include "app/core/utils/text.h"
#include "app/data/backend/auth_exception.h"
#include "app/data/backend/backend_client.h"
#include "app/data/models/json_values.h"
#include "app/data/models/profile_model.h"
#include "engine/completer.h"
#include "engine/facilities/url_launcher.h"
#include "engine/log.h"
#include "engine/loop.h"
#include "engine/outcome.h"

namespace vantrel {

using nlohmann::json;
using nlohmann::ordered_json;

namespace app_repository_detail {

// Blank keys and the pseudo-category "all", in any case, are dropped: [" all ", "Sports"] gives
// ["Sports"]. A missing list gives an empty filter, which the queries treat as no category
// restriction.
std::vector<std::string> categoryFilter(const std::optional<std::vector<std::string>>& categories) {
  std::vector<std::string> out;
  if (!categories) return out;
  for (const auto& key : *categories) {
    std::string trimmed = text::trim(key);
    if (trimmed.empty() || text::asciiLower(trimmed) == "all") continue;
    out.push_back(std::move(trimmed));
  }
  return out;
}

// Only the primary subtags "uk" and "es" select their own narration column. Every other code,
// including "en-GB" and the empty code, uses the English column.
std::string narrationColumn(std::string_view languageCode) {
  const std::string lang = json_values::primarySubtag(languageCode);
  if (lang == "uk") return "audio_url_uk";
  if (lang == "es") return "audio_url_es";
  return "audio_url_en";
}

// One column list serves every article query. It is built once in a function-local static, and
// callers hold a reference to it.
const std::string& articleColumns() {
  static const std::string columns =
      "id,title,summary,categories,read_time_minutes,is_hot,published_at,created_at,image_url,"
      "full_article,title_uk,summary_uk,full_article_uk,title_es,summary_es,full_article_es,"
      "importance_score,source_name,source_url,source_name_2,source_url_2,source_name_3,"
      "source_url_3,audio_url_en,audio_url_uk,audio_url_es,regions,tags,is_generating_audio";
  return columns;
}

}  // namespace app_repository_detail

namespace {

using app_repository_detail::articleColumns;
using app_repository_detail::categoryFilter;
using app_repository_detail::narrationColumn;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string errorText(std::exception_ptr error) {
  return engine::describeException(error);
}

void logAuthFailure(std::exception_ptr error) {
  engine::logWithStack("Auth failure: " + errorText(error));
}

void logCallSuccess(const std::string& method, const std::string& path,
                    const std::string& details) {
  std::string line = "[Supabase] " + method + " " + path;
  if (!details.empty()) line += " | " + details;
  engine::log(line);
}

void logCallFailure(const std::string& method, const std::string& path, std::exception_ptr error) {
  engine::log("[Supabase] ERROR " + method + " " + path + " -> " + errorText(error));
}

// Rethrowing is the way to test the exception's type behind an exception_ptr. The
// last-login-method refusal is passed on by the guards without a failure line.
bool isLastLoginMethod(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const LastLoginMethodException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// A guard's work: a task, or a function that makes it (so that reaching the backend client, which
// fails before start-up initialised it, already counts as part of the call).
template <class W>
auto startWork(W& work) {
  // A callable is invoked here, inside the guard's try. An exception thrown while the task is
  // being built, such as the backend client not existing yet, is therefore caught and logged like
  // any other failure of the call.
  if constexpr (std::is_invocable_v<W&>) {
    return work();
  } else {
    return std::move(work);
  }
}

// Runs one backend call, logs its outcome in the call log and hands the result or the very same
// error on.
template <class T, class W>
engine::Task<T> guarded(std::string method, std::string path, std::string details, W work) {
  std::exception_ptr error;
  std::optional<T> result;
  try {
    // result is an optional so that T need not be default-constructible. It is read only when no
    // error was caught.
    result.emplace(co_await startWork(work));
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    logCallSuccess(method, path, details);
    co_return std::move(*result);
  }
  // Each failure writes one "ERROR" line, except the last-login-method refusal. The caller still
  // receives that refusal unchanged.
  if (!isLastLoginMethod(error)) logCallFailure(method, path, error);
  // The very exception the work threw is rethrown, so callers can catch the specific types they
  // expect.
  std::rethrow_exception(error);
}

// The void counterpart of guarded, with the same success line, failure line and rethrow.
template <class W>
engine::Task<void> guardedVoid(std::string method, std::string path, std::string details, W work) {
  // The work can fail before it is a task (no backend client yet), so its start is inside the
  // try as well.
  std::exception_ptr error;
  try {
    co_await startWork(work);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) {
    logCallSuccess(method, path, details);
    co_return;
  }
  if (!isLastLoginMethod(error)) logCallFailure(method, path, error);
  std::rethrow_exception(error);
}

// Local time without a zone, as profile rows have always carried it: 2025-03-07T10:00:00.000000.
std::string localIsoWithoutZone(engine::WallTime t) {
  // Whole seconds are formatted from the local calendar time. Microseconds are added separately
  // because strftime has no field for fractions.
  std::tm tm = toLocalTm(t);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count() % 1000000;
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%06lld",
                static_cast<long long>(micros < 0 ? micros + 1000000 : micros));
  return std::string(buffer) + fraction;
}

// The name a new profile starts with.
std::string displayNameOf(const User& user) {
  // full_name is tried before name. A value that is not text, or that trims to empty, is passed
  // over.
  for (const char* key : {"full_name", "name"}) {
    if (const json* value = json_values::find(user.userMetadata, key);
        value && value->is_string()) {
      std::string name = text::trim(value->get<std::string>());
      if (!name.empty()) return name;
    }
  }
  if (user.email) {
    // This is the part of the address before the first "@". An address without "@" is used whole,
    // because find gives npos. If this is also blank, the name falls through to "User".
    std::string local = text::trim(user.email->substr(0, user.email->find('@')));
    if (!local.empty()) return local;
  }
  return "User";
}

// Through the URL opener the launcher registered; false when there is none.
engine::Task<bool> openWithUrlLauncher(std::string url) {
  // A launcher that is not registered gives false, and the sign-in flow only logs that result.
  auto launcher =
      engine::PluginRegistry::instance().find<engine::UrlLauncher>(engine::UrlLauncher::kName);
  if (!launcher) co_return false;
  co_return co_await launcher->launch(std::move(url));
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

AppRepository::AppRepository(AppRepositoryDependencies dependencies)
    : deps_(std::move(dependencies)) {
  // Each dependency left unset gets its default, so a test can replace any subset. The backend is
  // a function, so the shared client is reached only when a call runs, never at construction.
  if (!deps_.backend) deps_.backend = []() -> BackendClient& { return BackendClient::instance(); };
  if (!deps_.preferences) deps_.preferences = [] { return engine::PreferenceStore::instance(); };
  if (!deps_.openBrowser) deps_.openBrowser = openWithUrlLauncher;
}

AppRepository& AppRepository::instance() {
  // Built on first use with default dependencies, and shared by every caller.
  static AppRepository repository;
  return repository;
}

// providerFlow reads the waiter at the start of each flow, so a waiter set here is used from the
// next sign-in on.
void AppRepository::setOAuthWaiter(std::shared_ptr<OAuthWaiter> waiter) {
  deps_.oauthWaiter = std::move(waiter);
}

BackendClient& AppRepository::backend() const {
  return deps_.backend();
}

std::optional<User> AppRepository::currentUser() const {
  return backend().auth().currentUser();
}

std::optional<std::string> AppRepository::currentUserId() const {
  auto user = currentUser();
  // A user with an empty id counts as signed out.
  if (!user || user->id.empty()) return std::nullopt;
  return user->id;
}

std::optional<User> AppRepository::userFor(const char* method, const std::string& path) const {
  // Reading the session is part of the call: a client that is not there yet fails the call with
  // its own line in the call log, like any other failure of it.
  try {
    return currentUser();
  } catch (...) {
    logCallFailure(method, path, std::current_exception());
    throw;
  }
}

std::optional<std::string> AppRepository::userIdFor(const char* method,
                                                    const std::string& path) const {
  // Follows the same rule as currentUserId, but a failure to read the session is logged under the
  // caller's method and path before it propagates.
  auto user = userFor(method, path);
  if (!user || user->id.empty()) return std::nullopt;
  return user->id;
}

// ---- articles -------------------------------------------------------------------------------

engine::Task<std::vector<Article>> AppRepository::getUserFeed(
    std::optional<std::vector<std::string>> categories, std::string languageCode,
    std::optional<std::string> region) {
  const std::string lang = json_values::primarySubtag(languageCode);
  const std::string regionText = region.value_or("");
  const std::string details =
      "lang=" + lang + " region=" + regionText + " limit=" + std::to_string(kFeedLimit);
  // The RPC and its fallback run inside one guard, so the "get_user_feed" log line reports their
  // combined outcome. A failed RPC that the fallback recovers still logs success here, and the
  // fallback also writes its own "articles" line.
  co_return co_await guarded<std::vector<Article>>(
      "RPC", "get_user_feed", details,
      feedOrFallback(std::move(categories), languageCode, lang, regionText));
}

engine::Task<std::vector<Article>> AppRepository::feedOrFallback(
    std::optional<std::vector<std::string>> categories, std::string languageCode, std::string lang,
    std::string region) {
  const std::vector<std::string> cats = categoryFilter(categories);
  // The error is kept and handled after the catch block because co_await is not allowed inside a
  // handler.
  std::exception_ptr error;
  try {
    json args = json::object();
    auto userId = currentUserId();
    // A signed-out listener sends a JSON null as the user id.
    args["p_user_id"] = userId ? json(*userId) : json(nullptr);
    args["p_user_lang"] = lang;
    args["p_user_region"] = region;
    // The filter is already cleaned, and no categories are sent as an empty list.
    args["p_categories"] = cats;
    args["p_limit"] = kFeedLimit;
    json rows = co_await backend().rpc("get_user_feed", std::move(args)).execute();
    // A reply that is not a list is treated like an RPC failure, so the fallback query runs.
    if (!rows.is_array()) throw std::runtime_error("get_user_feed did not return a list");
    engine::log("[AppRepository] get_user_feed returned " + std::to_string(rows.size()) +
                " rows (lang=" + lang + " region=" + region +
                " cats=" + std::to_string(cats.size()) + ")");
    std::vector<Article> articles;
    for (const auto& row : rows) {
      Article article = Article::fromMap(row);
      // Only articles that hasAudioFor accepts for the requested language are kept.
      if (article.hasAudioFor(languageCode)) articles.push_back(std::move(article));
    }
    co_return articles;
  } catch (...) {
    error = std::current_exception();
  }
  engine::logWithStack(
      "[AppRepository] get_user_feed RPC failed, falling back: " + errorText(error),
      engine::StackPlacement::below);
  // The fallback ignores the region and the hot flag. It passes the cleaned filter, or no filter
  // when that filter is empty. A failure of the fallback propagates to getUserFeed's guard.
  co_return co_await getArticles(cats.empty() ? std::nullopt : std::optional(cats), languageCode,
                                 std::nullopt);
}

engine::Task<std::vector<Article>> AppRepository::getArticles(
    std::optional<std::vector<std::string>> categories, std::string languageCode,
    std::optional<bool> isHot) {
  const std::vector<std::string> cats = categoryFilter(categories);
  std::vector<std::string> parts;
  // The details string only describes the request. "categories=all" appears when a non-empty list
  // was given but every key in it was blank or "all".
  if (isHot) parts.push_back(std::string("is_hot=") + (*isHot ? "true" : "false"));
  if (categories && !categories->empty()) {
    parts.push_back("categories=" + (cats.empty() ? std::string("all") : join(cats, ",")));
  }
  parts.push_back("limit=" + std::to_string(kFeedLimit));
  parts.push_back("order=created_at.desc");
  parts.push_back("audio=" + narrationColumn(languageCode));
  co_return co_await guarded<std::vector<Article>>("GET", "articles", join(parts, " "),
                                                   queryArticles(cats, languageCode, isHot));
}

engine::Task<std::vector<Article>> AppRepository::queryArticles(std::vector<std::string> cats,
                                                                std::string languageCode,
                                                                std::optional<bool> isHot) {
  auto query = backend().from("articles");
  // notIsNull on the narration column leaves out rows without audio in this language at the
  // server. hasAudioFor filters the parsed articles again below.
  query.select(articleColumns()).notIsNull(narrationColumn(languageCode));
  if (isHot) query.eq("is_hot", *isHot);
  // The category condition is added only when keys remain after cleaning.
  if (!cats.empty()) query.overlaps("categories", cats);
  // Rows are ordered newest first by created_at, with ties ordered by published_at, and capped at
  // kFeedLimit.
  query.order("created_at", false, true).order("published_at", false, true).limit(kFeedLimit);
  json rows = co_await query.execute();
  std::vector<Article> articles;
  // A reply that is not a list gives an empty result rather than an error.
  if (!rows.is_array()) co_return articles;
  for (const auto& row : rows) {
    Article article = Article::fromMap(row);
    if (article.hasAudioFor(languageCode)) articles.push_back(std::move(article));
  }
  co_return articles;
}

engine::Task<std::vector<Article>> AppRepository::fetchOriginalArticles(std::string languageCode) {
  const std::string lang = json_values::primarySubtag(languageCode);
  const std::string details =
      "lang=" + lang + " limit=" + std::to_string(kOriginalsLimit) + " ilike";
  co_return co_await guarded<std::vector<Article>>("GET", "articles/originals", details,
                                                   queryOriginals(languageCode));
}

engine::Task<std::vector<Article>> AppRepository::queryOriginals(std::string languageCode) {
  const std::string lang = json_values::primarySubtag(languageCode);
  engine::log("[AppRepository] Fetching originals for lang: " + lang +
              " (using ilike on text column)");
  // The ilike pattern matches "original" anywhere in the tags text, so a wider word that contains
  // it also matches. hasOriginalTag below keeps only the rows whose parsed tags pass the Article
  // check.
  json rows = co_await backend()
                  .from("articles")
                  .select(articleColumns())
                  .notIsNull(narrationColumn(languageCode))
                  .ilike("tags", "%original%")
                  .order("published_at", false, true)
                  .order("created_at", false, true)
                  .limit(kOriginalsLimit)
                  .execute();
  const size_t count = rows.is_array() ? rows.size() : 0;
  engine::log("[AppRepository] Instantly received " + std::to_string(count) + " originals from DB");
  std::vector<Article> articles;
  if (!rows.is_array()) co_return articles;
  for (const auto& row : rows) {
    // A row that throws while being parsed or checked is logged and skipped, so the other
    // originals are still returned.
    try {
      Article article = Article::fromMap(row);
      if (Article::hasOriginalTag(article.tags)) articles.push_back(std::move(article));
    } catch (const std::exception& e) {
      engine::log(std::string("[AppRepository] Error parsing original article row: ") + e.what());
    }
  }
  co_return articles;
}

// ---- daily segments -------------------------------------------------------------------------

engine::Task<std::vector<DailySegment>> AppRepository::getDailySegments(std::string languageCode) {
  const std::string lang = json_values::primarySubtag(languageCode);
  // Today's date on the local calendar, in the form formatLocalDate produces.
  const std::string today = formatLocalDate(engine::now());
  std::vector<DailySegment> segments = co_await segmentsOf(today, lang);
  // Today's segments win. The latest published date is looked up only when today has none.
  if (!segments.empty()) co_return segments;
  std::optional<std::string> latest = co_await guarded<std::optional<std::string>>(
      "GET", "daily_segments/latest", "language=" + lang, queryLatestSegmentDate(lang));
  // The latest date is queried only if it differs from today, since today's query already came
  // back empty.
  if (latest && !latest->empty() && *latest != today) {
    segments = co_await segmentsOf(*latest, lang);
  }
  co_return segments;
}

engine::Task<std::vector<DailySegment>> AppRepository::segmentsOf(std::string date,
                                                                  std::string lang) {
  const std::string details = "date=" + date + " language=" + lang;
  std::exception_ptr error;
  try {
    co_return co_await guarded<std::vector<DailySegment>>("GET", "daily_segments", details,
                                                          querySegments(date, lang, true));
  } catch (...) {
    error = std::current_exception();
  }
  // The first attempt, ordered by created_at, failed and wrote its own error line. The query is
  // retried without ordering, and a second failure propagates.
  engine::log("daily_segments created_at order failed, retrying: " + errorText(error));
  co_return co_await guarded<std::vector<DailySegment>>("GET", "daily_segments", details,
                                                        querySegments(date, lang, false));
}

engine::Task<std::vector<DailySegment>> AppRepository::querySegments(std::string date,
                                                                     std::string lang,
                                                                     bool ordered) {
  auto query = backend().from("daily_segments");
  // Rows are limited to this date and language, with a non-null audio_url.
  query.select("*").eq("publish_date", date).eq("language", lang).notIsNull("audio_url");
  if (ordered) query.order("created_at", true, true);
  json rows = co_await query.execute();
  std::vector<DailySegment> segments;
  if (!rows.is_array()) co_return segments;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    DailySegment segment = DailySegment::fromMap(row);
    // Segments without an id or without audio are dropped.
    if (!segment.id.empty() && segment.hasAudio()) segments.push_back(std::move(segment));
  }
  co_return segments;
}

engine::Task<std::optional<std::string>> AppRepository::queryLatestSegmentDate(std::string lang) {
  auto row = co_await backend()
                 .from("daily_segments")
                 .select("publish_date")
                 .eq("language", lang)
                 .notIsNull("audio_url")
                 .order("publish_date", false, true)
                 .limit(1)
                 .maybeSingle();
  // No row for the language means no date.
  if (!row) co_return std::nullopt;
  const json* date = json_values::find(*row, "publish_date");
  if (!date) co_return std::nullopt;
  // toText returns a text date as it is and renders any other type as JSON text.
  co_return json_values::toText(*date);
}

// ---- saved articles -------------------------------------------------------------------------

engine::Task<bool> AppRepository::isArticleSaved(std::string articleId) {
  // With no signed-in user nothing is queried, and the article reads as not saved.
  auto userId = userIdFor("GET", "saved_articles/" + articleId);
  if (!userId) co_return false;
  co_return co_await guarded<bool>("GET", "saved_articles/" + articleId, "article_id=" + articleId,
                                   querySaved(*userId, articleId));
}

engine::Task<void> AppRepository::saveArticle(std::string articleId) {
  auto userId = userIdFor("POST", "saved_articles");
  if (!userId) co_return;
  // An article that is already saved is not inserted again, so saving twice adds no second row.
  if (co_await isArticleSaved(articleId)) co_return;
  const std::string now = formatUtcIso8601(engine::now());
  // Both profile_id and user_id carry the user's id, and saved_at and created_at carry the same
  // UTC timestamp.
  ordered_json row = {{"profile_id", *userId},
                      {"user_id", *userId},
                      {"article_id", articleId},
                      {"saved_at", now},
                      {"created_at", now}};
  co_await guardedVoid("POST", "saved_articles", "article_id=" + articleId, insertSaved(json(row)));
}

engine::Task<void> AppRepository::removeSavedArticle(std::string articleId) {
  auto userId = userIdFor("DELETE", "saved_articles");
  if (!userId) co_return;
  co_await guardedVoid("DELETE", "saved_articles", "article_id=" + articleId,
                       deleteSaved(*userId, articleId));
}

engine::Task<std::vector<Article>> AppRepository::fetchSavedArticles() {
  std::vector<Article> out;
  auto userId = userIdFor("GET", "saved_articles");
  if (!userId) co_return out;
  // Only rows created within the last kSavedWindowSeconds are returned, newest first.
  std::vector<json> rows = co_await guarded<std::vector<json>>(
      "GET", "saved_articles", "profile_id=" + *userId, querySavedRows(*userId));
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    const json* id = json_values::find(row, "article_id");
    if (!id) continue;
    std::string text = json_values::toText(*id);
    if (!text.empty()) ids.push_back(std::move(text));
  }
  // With no usable ids, the article query is skipped and the result is empty.
  if (ids.empty()) co_return out;
  std::vector<Article> articles = co_await guarded<std::vector<Article>>(
      "GET", "articles", "in id=" + std::to_string(ids.size()) + " ids", queryArticlesById(ids));
  // Articles are indexed by id, so the output follows the saved rows' order (newest save first)
  // rather than the article query's order. A saved id whose article did not come back is left out.
  std::map<std::string, Article> byId;
  for (auto& article : articles) byId.insert_or_assign(article.id, std::move(article));
  for (const auto& row : rows) {
    const json* id = json_values::find(row, "article_id");
    if (!id) continue;
    auto found = byId.find(json_values::toText(*id));
    if (found == byId.end()) continue;
    std::optional<engine::WallTime> savedAt = found->second.savedAt;
    if (const json* created = json_values::find(row, "created_at");
        created && created->is_string()) {
      // The row's created_at becomes the save time when it parses. Otherwise the article's own
      // savedAt is kept.
      if (auto parsed = parseDateTime(created->get<std::string>())) savedAt = parsed;
    }
    out.push_back(found->second.copyWith(savedAt));
  }
  co_return out;
}

engine::Task<std::vector<json>> AppRepository::querySavedRows(std::string userId) {
  // The window's start is computed from the app's clock and sent as UTC ISO 8601.
  const auto since = engine::now() - std::chrono::seconds(kSavedWindowSeconds);
  json rows = co_await backend()
                  .from("saved_articles")
                  .select("article_id, created_at")
                  .eq("profile_id", userId)
                  .gte("created_at", formatUtcIso8601(since))
                  .order("created_at", false, true)
                  .execute();
  std::vector<json> out;
  if (rows.is_array()) {
    for (auto& row : rows) out.push_back(std::move(row));
  }
  co_return out;
}

engine::Task<std::vector<Article>> AppRepository::queryArticlesById(std::vector<std::string> ids) {
  // The ids are turned into JSON values for the in-list condition.
  std::vector<json> values(ids.begin(), ids.end());
  json rows =
      co_await backend().from("articles").select(articleColumns()).inList("id", values).execute();
  std::vector<Article> articles;
  if (!rows.is_array()) co_return articles;
  for (const auto& row : rows) articles.push_back(Article::fromMap(row));
  co_return articles;
}

// ---- profiles -------------------------------------------------------------------------------

engine::Task<std::optional<LegacyProfileMap>> AppRepository::getProfile(
    std::optional<std::string> userId) {
  try {
    // readProfile already logs its failure, so any failure here is swallowed and reads as no
    // profile.
    co_return co_await readProfile(std::move(userId));
  } catch (...) {
    // Logged by readProfile; callers of this one take a failure as no profile.
  }
  co_return std::nullopt;
}

engine::Task<std::optional<LegacyProfileMap>> AppRepository::readProfile(
    std::optional<std::string> userId) {
  std::exception_ptr error;
  try {
    // Without an explicit id, the signed-in user's id is used. A signed-out listener gives
    // nullopt.
    if (!userId) userId = currentUserId();
    if (!userId) co_return std::nullopt;
    auto row = co_await backend().from("profiles").select("*").eq("id", *userId).maybeSingle();
    // Logged as a success as soon as the request returns, including when no row exists.
    logCallSuccess("GET", "profiles", "id=" + *userId);
    if (!row) co_return std::nullopt;
    // fromJson does not throw, and an unreadable row becomes the default profile's map.
    co_return ProfileModel::fromJson(*row).toLegacyMap();
  } catch (...) {
    error = std::current_exception();
  }
  // A failure writes both an auth-failure line and a call-failure line, then the original error is
  // rethrown.
  logAuthFailure(error);
  logCallFailure("GET", "profiles", error);
  std::rethrow_exception(error);
}

engine::Task<LegacyProfileMap> AppRepository::ensureProfile(std::optional<User> user) {
  if (!user) {
    try {
      // If reading the session fails, it is logged and the method continues as signed out,
      // returning the default profile map.
      user = currentUser();
    } catch (...) {
      logAuthFailure(std::current_exception());
    }
  }
  if (!user) co_return ProfileModel{}.toLegacyMap();

  // A read that failed says nothing about the row: it is not "no profile yet", and creating one
  // now could overwrite the listener's own name. The failure goes to the caller.
  if (auto existing = co_await readProfile(user->id)) co_return std::move(*existing);

  // The name comes from the user's metadata, then the address, then "User".
  const std::string name = displayNameOf(*user);
  ordered_json row = {{"id", user->id},
                      {"email", user->email ? json(*user->email) : json(nullptr)},
                      {"full_name", name},
                      {"name", name},
                      {"updated_at", localIsoWithoutZone(engine::now())}};
  std::exception_ptr error;
  try {
    co_await writeProfile(row);
    logCallSuccess("POST", "profiles/upsert", "id=" + user->id);
  } catch (...) {
    error = std::current_exception();
  }
  // A failed upsert is only logged. The re-read below decides what is returned.
  if (error) {
    logAuthFailure(error);
    logCallFailure("POST", "profiles/upsert", error);
  }

  // The row is read back so the returned map is what the backend holds. A failure of this read
  // propagates to the caller.
  if (auto created = co_await readProfile(user->id)) co_return std::move(*created);
  // If the row is still missing, a map built from the values just sent is returned. This profile
  // has no categories and default region and language.
  json fallback = {{"id", user->id},
                   {"email", user->email ? json(*user->email) : json(nullptr)},
                   {"full_name", name}};
  co_return ProfileModel::fromJson(fallback).toLegacyMap();
}

engine::Task<void> AppRepository::writeProfile(ordered_json row) {
  co_await backend().from("profiles").upsert(json(row)).execute();
}

engine::Task<void> AppRepository::upsertProfile(ordered_json fields) {
  // A failure to read the session is logged under this call and propagates. A signed-out user
  // writes nothing.
  auto user = userFor("POST", "profiles");
  if (!user || user->id.empty()) co_return;
  // These base values come first. The caller's fields are applied after them and override any key,
  // including id and updated_at.
  ordered_json row = {{"id", user->id},
                      {"email", user->email ? json(*user->email) : json(nullptr)},
                      {"updated_at", formatUtcIso8601(engine::now())}};
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
  }
  std::vector<std::string> keys;
  // The key names go into the log line only, and no values are logged.
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  co_await guardedVoid("POST", "profiles", "id=" + user->id + " keys=" + join(keys, ","),
                       writeProfile(std::move(row)));
}

engine::Task<void> AppRepository::persistAppLanguage(std::string languageCode) {
  const std::string code = normalizeLanguageCode(languageCode);
  // The local preference is stored before the profile is touched, so it holds even when the
  // profile write fails.
  auto store = co_await deps_.preferences();
  co_await store->setString("app_language", code);
  // Profile reads prefer "language" over "preferred_language", so both are written: a row that has
  // "language" set would otherwise keep reading as the old language after every change.
  if (userIdFor("POST", "profiles")) {
    // Both language columns are written, so a row that has "language" set does not keep reading as
    // the old language.
    co_await upsertProfile(ordered_json{{"preferred_language", code}, {"language", code}});
  }
}

// ---- authentication -------------------------------------------------------------------------

engine::Task<void> AppRepository::ensureProfileQuietly(std::optional<User> user) {
  // A profile failure is logged but not rethrown, so a successful sign-in or sign-up still returns
  // its response.
  std::exception_ptr error = (co_await engine::attempt(ensureProfile(std::move(user)))).error();
  if (error) logAuthFailure(error);
}

engine::Task<AuthResponse> AppRepository::signInWithEmail(std::string email, std::string password) {
  AuthResponse response = co_await guarded<AuthResponse>(
      "POST", "auth/signin", "email=" + email,
      [&] { return backend().auth().signInWithPassword(email, std::move(password)); });
  std::optional<User> user = response.user;
  // When the response carries no user of its own, the session's user is used.
  if (!user && response.session) user = response.session->user;
  if (user) co_await ensureProfileQuietly(user);
  co_return response;
}

engine::Task<AuthResponse> AppRepository::signUpWithEmail(std::string email,
                                                          std::optional<std::string> name,
                                                          std::string password) {
  json metadata = json::object();
  if (name) {
    // The name goes under both metadata keys, so displayNameOf finds it when the profile is
    // created.
    metadata["name"] = *name;
    metadata["full_name"] = *name;
  }
  AuthResponse response = co_await guarded<AuthResponse>(
      "POST", "auth/signup", "email=" + email,
      [&] { return backend().auth().signUp(email, std::move(password), std::move(metadata)); });
  std::optional<User> user = response.user;
  if (!user && response.session) user = response.session->user;
  if (user) co_await ensureProfileQuietly(user);
  co_return response;
}

engine::Task<void> AppRepository::resetPassword(std::string email) {
  co_await guardedVoid("POST", "auth/reset_password", "email=" + email, [&] {
    // kLoginCallbackUrl is passed as the redirect target.
    return backend().auth().resetPasswordForEmail(email, kLoginCallbackUrl);
  });
}

engine::Task<void> AppRepository::signInWithGoogle() {
  co_await signInWithProvider("google");
}

engine::Task<void> AppRepository::signInWithApple() {
  co_await signInWithProvider("apple");
}

engine::Task<void> AppRepository::signInWithProvider(std::string provider) {
  co_await guardedVoid("GET", "auth/oauth", "provider=" + provider, providerFlow(provider));
}

engine::Task<void> AppRepository::providerFlow(std::string provider) {
  engine::log("[Supabase] --- STARTING OAUTH ---");
  engine::log("[Supabase] Provider: " + provider);
  engine::log(std::string("[Supabase] Expected Redirect: ") + kLoginCallbackUrl);
  if (!deps_.oauthWaiter) {
    // The exception is thrown inside the guard, so it is logged under "auth/oauth" and reaches the
    // caller.
    throw AuthException("Sign-in with " + provider + " is not available right now.");
  }
  // The wait is running before the browser opens, so a redirect that comes back fast is caught.
  auto outcome = std::make_shared<engine::Completer<void>>();
  engine::Future<void> session = outcome->future();
  // The wait runs detached. The shared completer is what this coroutine awaits at the end.
  engine::spawn(engine::forwardInto(deps_.oauthWaiter->waitForSession(), outcome));

  std::string url = co_await backend().auth().getOAuthSignInUrl(provider, kLoginCallbackUrl);
  // Whether the browser opened is only logged. The flow still goes on to wait for a session.
  const bool opened = co_await deps_.openBrowser(std::move(url));
  engine::log(std::string("[Supabase] In-App Browser launched: ") + (opened ? "true" : "false"));
  // If a user is already present the wait is skipped. Otherwise the flow waits on the waiter's
  // outcome through the completer.
  if (!currentUser()) co_await session;
}

engine::Task<void> AppRepository::signOut() {
  co_await guardedVoid("POST", "auth/signout", "", [&] { return backend().auth().signOut(); });
}

engine::Task<AccountAuthMethods> AppRepository::fetchAccountAuthMethods() {
  co_return co_await guarded<AccountAuthMethods>("GET", "auth/user", "", queryAuthMethods());
}

engine::Task<void> AppRepository::recheckPassword(std::optional<std::string> currentPassword) {
  // A missing or empty current password skips the recheck entirely.
  if (!currentPassword || currentPassword->empty()) co_return;
  auto user = currentUser();
  if (!user || !user->email || user->email->empty()) {
    throw AuthException("Your account does not have an email address.");
  }
  try {
    // The recheck signs in again with the account's address. An AuthException becomes "Current
    // password is incorrect" and keeps the original status and code, while other exceptions pass
    // unchanged.
    co_await backend().auth().signInWithPassword(*user->email, std::move(*currentPassword));
  } catch (const AuthException& e) {
    throw AuthException("Current password is incorrect", e.statusCode(), e.code());
  }
}

engine::Task<void> AppRepository::updateEmail(std::optional<std::string> currentPassword,
                                              std::string newEmail) {
  // The recheck and the update both run inside the guard, so a wrong current password is logged as
  // this call's failure.
  co_await guardedVoid("PUT", "auth/user/email", "email=" + newEmail,
                       changeUser(std::move(currentPassword), newEmail, std::nullopt));
}

engine::Task<void> AppRepository::updatePassword(std::optional<std::string> currentPassword,
                                                 std::string newPassword) {
  co_await guardedVoid(
      "PUT", "auth/user/password", "",
      changeUser(std::move(currentPassword), std::nullopt, std::move(newPassword)));
}

engine::Task<void> AppRepository::unlinkOAuthProvider(std::string provider) {
  co_await guardedVoid("DELETE", "auth/identities/" + provider, "", unlinkIdentityOf(provider));
}

// ---- the work inside the guards -------------------------------------------------------------

engine::Task<bool> AppRepository::querySaved(std::string userId, std::string articleId) {
  auto row = co_await backend()
                 .from("saved_articles")
                 .select("id")
                 .eq("profile_id", userId)
                 .eq("article_id", articleId)
                 .maybeSingle();
  co_return row.has_value();
}

engine::Task<void> AppRepository::insertSaved(json row) {
  co_await backend().from("saved_articles").insert(std::move(row)).execute();
}

engine::Task<void> AppRepository::deleteSaved(std::string userId, std::string articleId) {
  co_await backend()
      .from("saved_articles")
      .delete_()
      .eq("profile_id", userId)
      .eq("article_id", articleId)
      .execute();
}

engine::Task<AccountAuthMethods> AppRepository::queryAuthMethods() {
  User user = co_await backend().auth().getUser();
  std::optional<User> chosen;
  // getUser's result is used when it has an id. Otherwise the current session's user is used, and
  // with neither, fromUser receives none.
  if (!user.id.empty()) {
    chosen = std::move(user);
  } else if (auto session = backend().auth().currentSession()) {
    chosen = session->user;
  }
  co_return AccountAuthMethods::fromUser(chosen);
}

engine::Task<void> AppRepository::changeUser(std::optional<std::string> currentPassword,
                                             std::optional<std::string> newEmail,
                                             std::optional<std::string> newPassword) {
  co_await recheckPassword(std::move(currentPassword));
  UserAttributes attributes;
  attributes.email = std::move(newEmail);
  attributes.password = std::move(newPassword);
  // An email change passes kLoginCallbackUrl, and a password-only change does not.
  if (attributes.email) {
    co_await backend().auth().updateUser(std::move(attributes), kLoginCallbackUrl);
  } else {
    co_await backend().auth().updateUser(std::move(attributes));
  }
}

engine::Task<void> AppRepository::unlinkIdentityOf(std::string provider) {
  auto& auth = backend().auth();
  std::vector<UserIdentity> identities = co_await auth.getUserIdentities();
  // With fewer than two identities the call is refused with LastLoginMethodException, which the
  // guards pass on without a failure line.
  if (identities.size() < 2) throw LastLoginMethodException();
  // The provider is matched without regard to ASCII case, and the first matching identity is
  // unlinked. A provider that is not linked ends the call quietly as a success.
  const std::string wanted = text::asciiLower(provider);
  auto found = std::find_if(
      identities.begin(), identities.end(),
      [&](const UserIdentity& identity) { return text::asciiLower(identity.provider) == wanted; });
  if (found == identities.end()) co_return;
  co_await auth.unlinkIdentity(*found);
  // Read the user again so that the session shows the identity gone.
  co_await auth.getUser();
}

}  // namespace vantrel
