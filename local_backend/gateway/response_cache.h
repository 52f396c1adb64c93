#pragma once
// A short-lived cache of answers to read-only REST requests.
//
// The feed procedure returns a few hundred kilobytes of JSON that Postgres spends most of a call
// building; many listeners asking the same question within a moment get the same bytes. An entry
// is served only when (a) it is younger than the time-to-live and (b) no request that may have
// written anything (any REST write, any volatile procedure, any auth request) has finished since
// the read that produced it began. (b) makes writes through this gateway visible at once, so the
// only staleness left is for writes made behind the gateway's back (psql, the seed), bounded by the
// time-to-live. The key holds the full request and the verified claims, so users never share
// entries.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http_types.h"

namespace local_backend {

class ResponseCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // ttl of zero turns the cache off. maxBytes bounds the bodies kept; the oldest go first.
  ResponseCache(std::chrono::milliseconds ttl, std::size_t maxBytes, Clock clock = {});

  bool enabled() const { return ttl_.count() > 0; }

  // Read before the request's transaction starts and handed back to store().
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  // Called after a request that may have written has finished (committed or not).
  void invalidate() { generation_.fetch_add(1, std::memory_order_acq_rel); }

  std::optional<HttpResponse> find(const std::string& key);
  void store(const std::string& key, std::uint64_t generationAtStart, const HttpResponse& res);

 private:
  struct Entry {
    std::string key;
    std::uint64_t generation;
    std::chrono::steady_clock::time_point storedAt;
    HttpResponse response;
  };
  void evictLocked(std::size_t needed);

  std::chrono::milliseconds ttl_;
  std::size_t maxBytes_;
  Clock clock_;
  std::atomic<std::uint64_t> generation_{0};
  std::mutex mutex_;
  std::list<Entry> entries_;  // oldest first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
};

// The cache key of a request as the given identity sees it.
std::string cacheKey(const HttpRequest& req, const std::string& role, const std::string& claims);

}  // namespace local_backend
