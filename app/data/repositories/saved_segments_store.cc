/*
 * Keeps each user's saved daily segments in the preference store as a string list of JSON entries
 * under kKeyPrefix plus the user id. load reads and decodes the list, skipping entries that fail
 * to decode, have no id, or were saved before the kWindowSeconds cutoff. save and remove both
 * start from load, build the next list and hand it to write, which restores the previous list and
 * throws when the file write fails. The user id comes from an injected source or, without one,
 * from the repository and then the backend session.
 */
#include "app/data/repositories/saved_segments_store.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/data/backend/backend_client.h"
#include "app/data/repositories/app_repository.h"
#include "engine/preferences.h"

namespace vantrel {
namespace {

// Any exception from either lookup, such as no backend client yet, falls through to the next one,
// so this gives nobody rather than failing.
std::optional<std::string> defaultUserId() {
  try {
    if (auto user = AppRepository::instance().currentUser(); user && !user->id.empty())
      return user->id;
  } catch (...) {
    // No backend client yet: try the session below, then nobody.
  }
  try {
    auto session = BackendClient::instance().auth().currentSession();
    if (session && !session->user.id.empty()) return session->user.id;
  } catch (...) {
  }
  return std::nullopt;
}

// Parsing without exceptions turns malformed JSON into a discarded value, which is not an object,
// so a bad entry is skipped instead of failing the whole load.
std::optional<DailySegment> decode(const std::string& entry) {
  nlohmann::json value = nlohmann::json::parse(entry, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;  // also what a parse error gives (discarded)
  return DailySegment::fromMap(value);
}

}  // namespace

SavedSegmentsStore::SavedSegmentsStore(UserIdSource userId) : userId_(std::move(userId)) {}

SavedSegmentsStore& SavedSegmentsStore::instance() {
  static auto* store = new SavedSegmentsStore();
  return *store;
}

void SavedSegmentsStore::setUserIdSource(UserIdSource userId) {
  userId_ = std::move(userId);
}

std::optional<std::string> SavedSegmentsStore::userId() const {
  auto id = userId_ ? userId_() : defaultUserId();
  // An empty id counts as nobody, so a key made of the bare prefix is never read or written.
  if (id && id->empty()) return std::nullopt;
  return id;
}

engine::Task<std::vector<DailySegment>> SavedSegmentsStore::load() {
  std::vector<DailySegment> out;
  const auto user = userId();
  if (!user) co_return out;
  auto store = co_await engine::PreferenceStore::instance();
  const auto entries =
      store->getStringList(kKeyPrefix + *user).value_or(std::vector<std::string>{});
  const auto cutoff = engine::now() - std::chrono::seconds(kWindowSeconds);
  for (const auto& entry : entries) {
    auto segment = decode(entry);
    if (!segment || segment->id.empty()) continue;
    // Entries without savedAt are kept. Expired entries are only dropped in memory here, and leave
    // the file on the next save or remove.
    if (segment->savedAt && *segment->savedAt < cutoff) continue;
    out.push_back(std::move(*segment));
  }
  co_return out;
}

engine::Task<void> SavedSegmentsStore::save(DailySegment segment) {
  const auto user = userId();
  if (!user || segment.id.empty()) co_return;
  // An id that is already saved is left as it is and keeps its original savedAt.
  auto current = co_await load();
  for (const auto& s : current) {
    if (s.id == segment.id) co_return;
  }
  std::vector<DailySegment> next;
  next.reserve(current.size() + 1);
  // Stamped with the current time and put first, so the list stays newest first.
  next.push_back(segment.copyWith(engine::now()));
  for (auto& s : current) next.push_back(std::move(s));
  co_await write(*user, std::move(next));
}

engine::Task<void> SavedSegmentsStore::remove(std::string id) {
  const auto user = userId();
  if (!user || id.empty()) co_return;
  auto current = co_await load();
  std::vector<DailySegment> next;
  for (auto& s : current) {
    if (s.id != id) next.push_back(std::move(s));
  }
  co_await write(*user, std::move(next));
}

engine::Task<void> SavedSegmentsStore::write(std::string userId,
                                             std::vector<DailySegment> segments) {
  const auto encode = [](const std::vector<DailySegment>& list) {
    std::vector<std::string> entries;
    entries.reserve(list.size());
    for (const auto& s : list) {
      entries.push_back(
          s.toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    return entries;
  };
  auto store = co_await engine::PreferenceStore::instance();
  const std::string key = kKeyPrefix + userId;
  // Read before writing so the list can be put back if the write fails.
  const auto previous = store->getStringList(key);
  if (co_await store->setStringList(key, encode(segments))) co_return;
  // The file was not written: put the previous list back in memory too, so this process does not
  // go on showing a change that a restart would lose, and let the caller roll its screen back.
  if (previous) {
    co_await store->setStringList(key, *previous);
  } else {
    co_await store->remove(key);
  }
  throw std::runtime_error("The saved segments could not be written to the preference file");
}

}  // namespace vantrel
