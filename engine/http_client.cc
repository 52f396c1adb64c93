/*
 * Implements header lists, URL splitting and the libsoup-backed client. send builds a SoupMessage
 * and suspends in SendAwaiter, which starts a loop timer and soup_session_send_and_read_async.
 * onSent fills the shared Exchange with a response or an error and resumes the waiting frame. The
 * Exchange is reference-counted between that frame and libsoup's callback, so either may end
 * first. A request is cancelled either by the timer, which becomes TimeoutError, or by the
 * awaiter's destruction before an answer, which resumes nothing.
 */
#include "engine/http_client.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <coroutine>

#include "engine/timing.h"

namespace engine {

namespace {

// Byte-wise, case-insensitive match through tolower on unsigned char; lengths are compared first,
// so "Accept" and "accept" match but a prefix never does.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// ---- headers --------------------------------------------------------------------------------

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields)
    : fields_(fields) {}

void HttpHeaders::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
  // Removing first means the single remaining field moves to the end of arrival order.
  remove(name);
  add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return sameName(f.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (sameName(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::getAll(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : fields_) {
    if (sameName(n, name)) out.push_back(v);
  }
  return out;
}

// ---- URLs -----------------------------------------------------------------------------------

UrlParts splitUrl(std::string_view url) {
  UrlParts parts;
  // The fragment is cut before the query, so "a#b?c" keeps "b?c" as its fragment and has no query.
  if (auto hash = url.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(url.substr(hash + 1));
    url = url.substr(0, hash);
  }
  if (auto q = url.find('?'); q != std::string_view::npos) {
    parts.query = std::string(url.substr(q + 1));
    url = url.substr(0, q);
  }
  auto colon = url.find(':');
  auto firstSlash = url.find('/');
  if (colon != std::string_view::npos &&
      (firstSlash == std::string_view::npos || colon < firstSlash)) {
    parts.scheme = std::string(url.substr(0, colon));
    url = url.substr(colon + 1);
  }
  if (url.starts_with("//")) {
    url = url.substr(2);
    auto slash = url.find('/');
    parts.authority = std::string(url.substr(0, slash));
    url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
  }
  parts.path = std::string(url);
  return parts;
}

std::string urlWithoutQuery(std::string_view url) {
  auto end = url.find_first_of("?#");
  return std::string(url.substr(0, end));
}

// ---- libsoup client -------------------------------------------------------------------------

struct SoupHttpClient::Impl {
  SoupSession* session = nullptr;
  Impl() {
    session = soup_session_new();
    // Our own time limit per request governs; libsoup's session-wide one would cut long bodies.
    soup_session_set_timeout(session, 0);
    soup_session_set_user_agent(session, "Vantrel/0.1 ");
  }
  ~Impl() { g_object_unref(session); }
};

namespace {

// One request in flight. Shared by the awaiting frame and libsoup's callback, whichever ends last
// frees it; `waiting` says whether there is still a frame to resume.
struct Exchange {
  SoupMessage* message = nullptr;
  // Shared by the timer and the awaiter's destructor: cancelling it is how both stop a request in
  // flight.
  GCancellable* cancellable = g_cancellable_new();
  std::coroutine_handle<> waiter;
  bool waiting = false;
  bool finished = false;
  // Set only by the timer, so onSent can tell a time-out from other cancellation.
  bool timedOut = false;
  Millis limit{0};
  std::string description;  // method + URL without query, for errors
  std::optional<HttpResponse> response;
  std::exception_ptr error;
  Timer timer;

  ~Exchange() {
    timer.cancel();
    if (message) g_object_unref(message);
    g_object_unref(cancellable);
  }
};

HttpHeaders readHeaders(SoupMessageHeaders* headers) {
  HttpHeaders out;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.add(name, value);
  return out;
}

// GLib messages about a failed request sometimes quote the URI; never let the query through.
std::string scrubbed(std::string text, const std::string& url) {
  auto q = url.find_first_of("?#");
  if (q == std::string::npos) return text;
  const std::string tail = url.substr(q);
  for (auto pos = text.find(tail); pos != std::string::npos; pos = text.find(tail)) {
    text.erase(pos, tail.size());
  }
  return text;
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the heap shared_ptr made in await_suspend; dropping it on return frees the Exchange
  // when the frame is already gone.
  std::unique_ptr<std::shared_ptr<Exchange>> holder(static_cast<std::shared_ptr<Exchange>*>(data));
  Exchange& ex = **holder;
  GError* err = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &err);
  // Marked finished before resuming, so the SendAwaiter destroyed in the resumed frame does not
  // cancel a completed request.
  ex.finished = true;
  // Stops a pending time-out from firing after the answer arrived.
  ex.timer.cancel();
  if (bytes) {
    HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(ex.message));
    response.headers = readHeaders(soup_message_get_response_headers(ex.message));
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (raw && size) response.body.assign(raw, size);
    g_bytes_unref(bytes);
    ex.response = std::move(response);
  } else if (ex.timedOut) {
    ex.error = std::make_exception_ptr(TimeoutError(ex.limit));
  } else {
    std::string why = err ? err->message : "unknown error";
    ex.error = std::make_exception_ptr(HttpTransportError(ex.description + ": " + why));
  }
  if (err) g_error_free(err);
  // Resumes the coroutine from inside libsoup's callback, on the loop thread; once the awaiter's
  // destructor has cleared waiting, the result is simply dropped.
  if (ex.waiting) {
    ex.waiting = false;
    ex.waiter.resume();
  }
}

struct SendAwaiter {
  SoupSession* session;
  std::shared_ptr<Exchange> exchange;

  SendAwaiter(SoupSession* s, std::shared_ptr<Exchange> ex) : session(s), exchange(std::move(ex)) {}
  SendAwaiter(SendAwaiter&&) = default;
  ~SendAwaiter() {
    // The awaiting frame went away before the answer: stop the request, resume nothing.
    if (exchange && !exchange->finished) {
      exchange->waiting = false;
      g_cancellable_cancel(exchange->cancellable);
    }
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    exchange->waiter = h;
    exchange->waiting = true;
    // The timer lives inside the Exchange, so capturing the Exchange strongly would keep it alive
    // through its own timer.
    std::weak_ptr<Exchange> weak = exchange;
    exchange->timer = Loop::current().schedule(exchange->limit, [weak] {
      if (auto ex = weak.lock(); ex && !ex->finished) {
        ex->timedOut = true;
        g_cancellable_cancel(ex->cancellable);
      }
    });
    // The callback gets its own reference, so the Exchange survives until onSent even if the frame
    // is destroyed first.
    soup_session_send_and_read_async(session, exchange->message, G_PRIORITY_DEFAULT,
                                     exchange->cancellable, onSent,
                                     new std::shared_ptr<Exchange>(exchange));
  }
  void await_resume() const noexcept {}
};

}  // namespace

SoupHttpClient::SoupHttpClient() : impl_(std::make_shared<Impl>()) {}
SoupHttpClient::~SoupHttpClient() = default;

Task<HttpResponse> SoupHttpClient::send(HttpRequest request) {
  auto impl = impl_;  // the session outlives this request even if the client goes first
  auto exchange = std::make_shared<Exchange>();
  exchange->limit = request.timeout;
  exchange->description = request.method + " " + urlWithoutQuery(request.url);

  auto scheme = splitUrl(request.url).scheme;
  if (scheme != "http" && scheme != "https") {
    throw HttpTransportError(exchange->description + ": not an http(s) URL");
  }
  exchange->message = soup_message_new(request.method.c_str(), request.url.c_str());
  if (!exchange->message) throw HttpTransportError(exchange->description + ": malformed URL");

  SoupMessageHeaders* headers = soup_message_get_request_headers(exchange->message);
  for (const auto& [name, value] : request.headers.fields()) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // POST, PUT and PATCH get a body even when it is empty; other methods get one only when it is
  // non-empty.
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
      request.method == "PATCH") {
    GBytes* body = g_bytes_new(request.body.data(), request.body.size());
    soup_message_set_request_body_from_bytes(exchange->message, nullptr, body);
    g_bytes_unref(body);
  }

  co_await SendAwaiter(impl->session, exchange);
  // Only HttpTransportError is rebuilt with a scrubbed message; TimeoutError is not caught and
  // leaves unchanged.
  if (exchange->error) {
    // GLib's text may echo the request URI; scrub it before anyone logs it.
    try {
      std::rethrow_exception(exchange->error);
    } catch (const HttpTransportError& e) {
      throw HttpTransportError(scrubbed(e.what(), request.url));
    }
  }
  // onSent sets either error or response, so with no error the response is present.
  co_return std::move(*exchange->response);
}

}  // namespace engine
