/*
 * Keeps answers in a list in insertion order, with a map from key to list position. A lookup, a
 * replacement and each eviction from the front therefore touch one entry, and bytes_ tracks the
 * body sizes held. find drops entries that are too old or whose generation has moved on. store
 * refuses answers whose read overlapped a write, and cacheKey builds the key both use.
 */
#include "response_cache.h"

#include "http_text.h"

namespace local_backend {

ResponseCache::ResponseCache(std::chrono::milliseconds ttl, std::size_t maxBytes, Clock clock)
    : ttl_(ttl), maxBytes_(maxBytes), clock_(std::move(clock)) {
  // Without an injected clock the steady clock is used, so wall-clock jumps cannot age or revive
  // entries.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

std::optional<HttpResponse> ResponseCache::find(const std::string& key) {
  if (!enabled()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  const Entry& e = *it->second;
  // An entry expires once its age reaches the TTL exactly, and any invalidate() since its read
  // began makes it stale. Either way it is removed here, not merely skipped.
  if (e.generation != generation() || clock_() - e.storedAt >= ttl_) {
    bytes_ -= e.response.body.size();
    entries_.erase(it->second);
    index_.erase(it);
    return std::nullopt;
  }
  return e.response;
}

void ResponseCache::store(const std::string& key, std::uint64_t generationAtStart,
                          const HttpResponse& res) {
  // A body larger than maxBytes is never kept, so evictLocked can always make room by emptying the
  // list.
  if (!enabled() || res.body.size() > maxBytes_) return;
  // A write finished while this read ran: its answer may predate the write, so it is not kept.
  if (generationAtStart != generation()) return;
  std::lock_guard lock(mutex_);
  if (const auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->response.body.size();
    entries_.erase(it->second);
    index_.erase(it);
  }
  // With maxBytes 100, 80 bytes held and a 30-byte body, the oldest entries are removed until at
  // most 70 bytes remain.
  evictLocked(res.body.size());
  entries_.push_back({key, generationAtStart, clock_(), res});
  index_[key] = std::prev(entries_.end());
  bytes_ += res.body.size();
}

void ResponseCache::evictLocked(std::size_t needed) {
  while (!entries_.empty() && bytes_ + needed > maxBytes_) {
    bytes_ -= entries_.front().response.body.size();
    index_.erase(entries_.front().key);
    entries_.pop_front();
  }
}

std::string cacheKey(const HttpRequest& req, const std::string& role, const std::string& claims) {
  // Length-prefixed fields, so that no two different requests can produce the same key.
  std::string key;
  const auto add = [&key](const std::string& field) {
    // The method "GET" adds "3:GET", so a field holding ':' or digits cannot blend into the next
    // one.
    key += std::to_string(field.size());
    key += ':';
    key += field;
  };
  add(req.method);
  add(req.path);
  add(req.rawQuery);
  add(req.body);
  add(headerValue(req, "accept"));
  add(headerValue(req, "prefer"));
  add(role);
  add(claims);
  return key;
}

}  // namespace local_backend
