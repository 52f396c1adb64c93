/*
 * Answers requests by checking scripted failures first, then the route table, then the fallback,
 * and finally a 404. Every request is recorded before any of this, so failed ones appear in the
 * record too. Waits use the current loop's timers. An answer delayed to or past the request's
 * timeout becomes a TimeoutError at the timeout.
 */
#include "engine/testing/fake_http_client.h"

#include <stdexcept>

#include "engine/timing.h"

namespace engine::testing {

void FakeHttpClient::on(std::string method, std::string path, Handler handler, Millis delay) {
  // At most one route exists per method and path.
  std::erase_if(routes_, [&](const Route& r) { return r.method == method && r.path == path; });
  routes_.push_back({std::move(method), std::move(path), std::move(handler), delay});
}

void FakeHttpClient::otherwise(Handler handler) {
  fallback_ = std::move(handler);
}

void FakeHttpClient::dropConnection(std::string method, std::string path, int times) {
  scripts_.push_back({std::move(method), std::move(path), false, times});
}

void FakeHttpClient::hang(std::string method, std::string path, int times) {
  scripts_.push_back({std::move(method), std::move(path), true, times});
}

std::vector<HttpRequest> FakeHttpClient::requestsTo(std::string_view method,
                                                    std::string_view path) const {
  std::vector<HttpRequest> out;
  for (const auto& r : requests_) {
    // The query string is ignored, the same way send ignores it when choosing a route.
    if (r.method == method && splitUrl(r.url).path == path) out.push_back(r);
  }
  return out;
}

const HttpRequest& FakeHttpClient::last() const {
  if (requests_.empty()) throw std::logic_error("FakeHttpClient: no request was sent");
  return requests_.back();
}

HttpResponse FakeHttpClient::json(int status, const nlohmann::json& body, HttpHeaders headers) {
  if (!headers.contains("Content-Type")) headers.add("Content-Type", "application/json");
  return {status, std::move(headers), body.dump()};
}

HttpResponse FakeHttpClient::text(int status, std::string body, HttpHeaders headers) {
  if (!headers.contains("Content-Type")) headers.add("Content-Type", "text/plain");
  return {status, std::move(headers), std::move(body)};
}

Task<HttpResponse> FakeHttpClient::send(HttpRequest request) {
  requests_.push_back(request);
  const std::string path = splitUrl(request.url).path;
  const std::string where = request.method + " " + urlWithoutQuery(request.url);

  for (auto& s : scripts_) {
    // Scripts are checked in the order they were added. Two scripts for the same pair therefore
    // run one after the other.
    if (s.remaining <= 0 || s.method != request.method || s.path != path) continue;
    --s.remaining;
    if (s.hang) {
      co_await delay(request.timeout);
      throw TimeoutError(request.timeout);
    }
    throw HttpTransportError(where + ": Connection terminated unexpectedly");
  }

  Handler handler;
  Millis wait{0};
  for (const auto& r : routes_) {
    // Paths must match exactly; there is no prefix or pattern matching.
    if (r.method == request.method && r.path == path) {
      handler = r.handler;
      wait = r.delay;
    }
  }
  if (!handler) handler = fallback_;
  if (wait > Millis{0}) {
    // For example, a 3 s route delay with a 2 s timeout waits 2 s of virtual time and then throws;
    // the handler never runs.
    if (wait >= request.timeout) {
      co_await delay(request.timeout);
      throw TimeoutError(request.timeout);
    }
    co_await delay(wait);
  }
  if (!handler) co_return text(404, "FakeHttpClient: no route for " + request.method + " " + path);
  // The handler sees the request as sent; copies keep it valid if routes change meanwhile.
  co_return handler(request);
}

}  // namespace engine::testing
