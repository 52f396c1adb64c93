#pragma once
// HTTP requests as coroutines. HttpClient is the interface the app talks to; SoupHttpClient sends
// for real through libsoup on the GLib main context (so the awaiting coroutine resumes on the loop
// thread), and testing::FakeHttpClient answers from handlers under virtual time.
//
// Failures are typed: a request that runs past its time limit raises TimeoutError, one that never
// got an answer (refused, reset, DNS, TLS) raises HttpTransportError. Any answer, also 4xx/5xx, is
// a normal HttpResponse; deciding what a status means is the caller's business.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/loop.h"
#include "engine/task.h"

namespace engine {

// Header fields in arrival order. Names compare case-insensitively; a name may occur several times.
class HttpHeaders {
 public:
  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields);

  // Adds one more field, keeping fields of the same name.
  void add(std::string name, std::string value);
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);

  // The first value of that name.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> getAll(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  bool operator==(const HttpHeaders&) const = default;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

inline constexpr Millis kDefaultHttpTimeout{20000};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  Millis timeout = kDefaultHttpTimeout;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;

  bool ok() const { return status >= 200 && status < 300; }
};

// The request never got an answer. The message names the method and the URL without its query or
// fragment, which may carry codes or tokens.
class HttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parts of an absolute URL that the clients need; no validation beyond splitting.
struct UrlParts {
  std::string scheme;     // "http"
  std::string authority;  // "127.0.0.1:54321"
  std::string path;       // "/rest/v1/articles" (percent-encoded, as written)
  std::string query;      // without "?"
  std::string fragment;   // without "#"
};
UrlParts splitUrl(std::string_view url);
// scheme://authority/path — safe to write to a log or an error message.
std::string urlWithoutQuery(std::string_view url);

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends the request and resumes the awaiter on the loop thread with the answer.
  virtual Task<HttpResponse> send(HttpRequest request) = 0;
};

// The real client: one libsoup session shared by every request it sends.
class SoupHttpClient final : public HttpClient {
 public:
  SoupHttpClient();
  ~SoupHttpClient() override;
  SoupHttpClient(const SoupHttpClient&) = delete;
  SoupHttpClient& operator=(const SoupHttpClient&) = delete;

  Task<HttpResponse> send(HttpRequest request) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine
