#pragma once
// An HttpClient for tests: requests go to handlers chosen by method and path, every request is
// recorded as sent, and answers can be delayed in the FakeLoop's virtual time. A request whose
// answer would come later than its time limit fails with TimeoutError at the limit, as the real
// client does.

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/http_client.h"

namespace engine::testing {

class FakeHttpClient final : public HttpClient {
 public:
  // Gets the request as sent; may throw (HttpTransportError for a dropped connection, …).
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Answers requests of that method to that exact path (query ignored). Later routes for the same
  // method and path replace earlier ones. `delay` is virtual time before the answer.
  void on(std::string method, std::string path, Handler handler, Millis delay = Millis{0});
  // Answers everything no route matches (default: 404 with a note naming the request).
  void otherwise(Handler handler);
  // The next `times` requests to that method and path fail without an answer, before any route.
  void dropConnection(std::string method, std::string path, int times = 1);
  // The next `times` requests to that method and path get no answer at all, so they time out.
  void hang(std::string method, std::string path, int times = 1);

  Task<HttpResponse> send(HttpRequest request) override;

  const std::vector<HttpRequest>& requests() const { return requests_; }
  // The recorded requests to one method and path.
  std::vector<HttpRequest> requestsTo(std::string_view method, std::string_view path) const;
  // The last recorded request; throws when there is none.
  const HttpRequest& last() const;
  void clearRequests() { requests_.clear(); }

  static HttpResponse json(int status, const nlohmann::json& body, HttpHeaders headers = {});
  static HttpResponse text(int status, std::string body, HttpHeaders headers = {});

 private:
  struct Route {
    std::string method;
    std::string path;
    Handler handler;
    Millis delay{0};
  };
  struct Script {
    std::string method;
    std::string path;
    bool hang = false;
    int remaining = 0;
  };
  std::vector<Route> routes_;
  std::vector<Script> scripts_;
  Handler fallback_;
  std::vector<HttpRequest> requests_;
};

}  // namespace engine::testing
