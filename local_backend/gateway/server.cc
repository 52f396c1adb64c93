/*
 * Runs the HTTP front of the gateway on a GLib main loop, with the blocking work handed off to
 * worker threads. The early handler refuses requests by URL, header or declared body size before
 * any body is read, and the read-deadline callbacks close connections whose request is not read in
 * time. `onRequest` builds an `HttpRequest`. `dispatch` pauses the message and queues it on the
 * files, REST or auth pool. A worker calls the router with its own database connection and posts a
 * `Done` back to the loop, where `onFinished` writes the answer if the connection is still there.
 * `live_`, `reading_` and `inFlight_` are touched only on the loop thread. The job queues and
 * `stopping_` are shared with the workers under `mutex_`.
 */
#include "server.h"

#include <glib-unix.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "api_error.h"
#include "db_call.h"
#include "query_string.h"

namespace local_backend {
namespace {

// The cast to `unsigned char` keeps `tolower` defined for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Stores header names in lower case. A repeated header is joined with ", ": for example two
// `Accept` lines "a" and "b" become "a, b".
void collectHeader(const char* name, const char* value, gpointer data) {
  auto& headers = *static_cast<std::map<std::string, std::string>*>(data);
  const std::string key = lower(name);
  auto [it, inserted] = headers.emplace(key, value);
  if (!inserted) it->second += std::string(", ") + value;
}

void logLine(const std::string& line) {
  std::fprintf(stderr, "[Gateway] %s\n", line.c_str());
  std::fflush(stderr);
}

HttpResponse tooLarge() {
  return ApiError{413, "PGRST413", "The request body is larger than 1 MiB", std::nullopt,
                  std::nullopt}
      .toResponse();
}

void freeBody(gpointer body) {
  delete static_cast<std::string*>(body);
}

// Hands the body to libsoup without copying it: feed answers run to hundreds of kilobytes, and a
// copy on the loop thread (fresh pages for every answer) is what limits throughput.
void applyResponse(SoupServerMessage* msg, HttpResponse&& res) {
  // Each header replaces any value already set under that name; content-length is not copied from
  // the handler's response.
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  for (const auto& [name, value] : res.headers) {
    if (name != "content-length")
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  soup_server_message_set_status(msg, static_cast<guint>(res.status), nullptr);
  if (!res.body.empty()) {
    // The string moves to the heap so its buffer outlives this call. The `GBytes` points into it,
    // and `freeBody` deletes it when the last reference to the bytes is dropped.
    auto* body = new std::string(std::move(res.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), &freeBody, body);
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
    // Drops only this function's reference; the message body keeps its own.
    g_bytes_unref(bytes);
  }
}

}  // namespace

// Carries a worker's answer to the loop thread; `onFinished` takes ownership and deletes it.
struct Server::Done {
  Server* server;
  SoupServerMessage* msg;
  HttpResponse response;
};

// `hardware_concurrency` may report 0, hence the floor of 1. Examples: 1 core gives 4 REST and 2
// auth workers, 6 cores give 12 and 6, and 12 cores give 16 and 8.
Server::Options Server::defaultOptions() {
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  Options o;
  o.restWorkers = std::clamp(2 * cores, 4, 16);
  o.authWorkers = std::clamp(cores, 2, 8);
  return o;
}

Server::Server(const GatewayConfig& cfg, Router& router, const Options& options)
    : cfg_(cfg), router_(router), options_(options) {
  // Takes the constructing thread's default context. The loop runs on it and the workers post
  // their completions to it, so every callback below runs on that one thread.
  context_ = g_main_context_ref_thread_default();
  loop_ = g_main_loop_new(context_, FALSE);
  server_ = soup_server_new("server-header", "vantrel-local-gateway", nullptr);
  // The early handler sees the request line and headers before libsoup reads the body; the normal
  // handler runs after the body has been read.
  soup_server_add_early_handler(server_, nullptr, &Server::onEarlyRequest, this, nullptr);
  soup_server_add_handler(server_, nullptr, &Server::onRequest, this, nullptr);
  g_signal_connect(server_, "request-started", G_CALLBACK(&Server::onRequestStarted), this);
  g_signal_connect(server_, "request-read", G_CALLBACK(&Server::onRequestRead), this);
  // Finished and aborted messages both go to `onRequestDone`, which drops them from `reading_` and
  // `inFlight_`.
  g_signal_connect(server_, "request-finished", G_CALLBACK(&Server::onRequestDone), this);
  g_signal_connect(server_, "request-aborted", G_CALLBACK(&Server::onRequestDone), this);
  // `std::max(1, count)` gives a pool configured with 0 workers one thread anyway, so jobs routed
  // to it are still answered.
  const auto start = [this](Pool& pool, int count) {
    for (int i = 0; i < std::max(1, count); ++i) {
      pool.threads.emplace_back([this, &pool] { workerLoop(pool); });
    }
  };
  start(files_, options_.fileWorkers);
  start(rest_, options_.restWorkers);
  start(auth_, options_.authWorkers);
}

// Workers are stopped first, so none posts a completion after the loop and context are released.
// Pending read deadlines are removed before the server they point at goes away.
Server::~Server() {
  stopWorkers();
  for (const auto& [msg, source] : reading_) g_source_remove(source);
  reading_.clear();
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool Server::listen(int port) {
  // The socket is made here rather than by libsoup, whose listen call queues only ten pending
  // connections: a burst of clients would wait a second or more for the kernel to retry them.
  GError* error = nullptr;
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
  // `ok` tracks the first failure; `error` keeps its message for the log line below.
  bool ok = socket != nullptr;
  if (ok) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    g_object_unref(loopback);
    // The backlog must be set before `g_socket_listen`, which is what applies it.
    g_socket_set_listen_backlog(socket, kListenBacklog);
    // The `&&` chain runs each step only if the one before succeeded; `TRUE` allows address reuse
    // on bind.
    ok =
        g_socket_bind(socket, address, TRUE, &error) && g_socket_listen(socket, &error) &&
        soup_server_listen_socket(server_, socket, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
  }
  // Drops this function's reference whether listening succeeded or not.
  if (socket) g_object_unref(socket);
  if (!ok) {
    logLine(std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " +
            (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return false;
  }
  // Reads the real port back, which matters when port 0 asked the kernel to choose one; with
  // several listeners the last one read wins.
  GSList* listeners = soup_server_get_listeners(server_);
  for (GSList* l = listeners; l; l = l->next) {
    GSocketAddress* local = g_socket_get_local_address(G_SOCKET(l->data), nullptr);
    if (local) {
      boundPort_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
      g_object_unref(local);
    }
  }
  g_slist_free(listeners);
  return true;
}

void Server::run() {
  const guint intSource = g_unix_signal_add(SIGINT, &Server::onSignal, this);
  const guint termSource = g_unix_signal_add(SIGTERM, &Server::onSignal, this);
  g_main_loop_run(loop_);
  g_source_remove(intSource);
  g_source_remove(termSource);
  // Whatever is still in flight here was cut off by the drain deadline rather than finished.
  if (!inFlight_.empty()) {
    logLine("drain time over; closing " + std::to_string(inFlight_.size()) +
            " unfinished requests");
  }
  logLine("stopping");
  // Connections are closed before the workers are stopped. A worker exits only once its queue is
  // empty, so queued jobs still run and post their completions, which the loop below dispatches.
  soup_server_disconnect(server_);
  stopWorkers();
  // Completions that the workers posted while draining.
  while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
}

// A second signal during draining changes nothing. Returning `G_SOURCE_CONTINUE` keeps the source
// until `run` removes it.
gboolean Server::onSignal(gpointer data) {
  auto* self = static_cast<Server*>(data);
  if (self->draining_) return G_SOURCE_CONTINUE;
  self->draining_ = true;
  // Example: with 10 drain seconds the deadline is now plus 10,000,000 microseconds.
  self->drainDeadline_ = g_get_monotonic_time() + G_USEC_PER_SEC * kDrainSeconds;
  logLine("draining " + std::to_string(self->inFlight_.size()) + " requests");
  // Polls every 20 ms until nothing is in flight or the deadline passes, then quits the loop,
  // which returns control to `run`.
  g_timeout_add(20, &Server::onDrainCheck, self);
  return G_SOURCE_CONTINUE;
}

gboolean Server::onDrainCheck(gpointer data) {
  auto* self = static_cast<Server*>(data);
  if (self->inFlight_.empty() || g_get_monotonic_time() >= self->drainDeadline_) {
    g_main_loop_quit(self->loop_);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Both erases do nothing for a message that is not in the map or set.
void Server::onRequestDone(SoupServer*, SoupServerMessage* msg, gpointer data) {
  auto* self = static_cast<Server*>(data);
  self->clearReadDeadline(msg);
  self->inFlight_.erase(msg);
}

namespace {

// Covers the statuses the early handler refuses with; any other status is labelled "Bad Request".
const char* reasonPhrase(int status) {
  switch (status) {
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Bad Request";
  }
}

// Holds the hand-built answer bytes, which must stay alive until the asynchronous write completes,
// and a reference to the message until its connection is taken over.
struct Refusal {
  SoupServerMessage* msg = nullptr;
  GIOStream* stream = nullptr;
  std::string bytes;
};

// The `unique_ptr` deletes the `Refusal` after the stream it took over is closed and released.
gboolean closeRefused(gpointer data) {
  std::unique_ptr<Refusal> refusal(static_cast<Refusal*>(data));
  g_io_stream_close(refusal->stream, nullptr, nullptr);
  g_object_unref(refusal->stream);
  return G_SOURCE_REMOVE;
}

void onRefusalWritten(GObject* source, GAsyncResult* result, gpointer data) {
  auto* refusal = static_cast<Refusal*>(data);
  // Write errors are not checked; the shutdown and the delayed close happen either way.
  g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
  // End our side at once so the client sees the answer complete, but keep the socket a moment:
  // closing it with the client's unread body still arriving would reset the connection and could
  // take the answer with it.
  if (G_IS_SOCKET_CONNECTION(refusal->stream)) {
    // Shuts down only the write half (read `FALSE`, write `TRUE`), so the client's remaining body
    // can still arrive and be discarded.
    g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(refusal->stream)), FALSE,
                      TRUE, nullptr);
  }
  // After one second `closeRefused` closes the stream and frees the `Refusal`.
  g_timeout_add_seconds(1, &closeRefused, refusal);
}

// Runs outside libsoup's reading, which the early handler paused: takes the connection over,
// writes the answer and hangs up, so a body that was refused is never read.
gboolean answerRefusal(gpointer data) {
  // After the connection is stolen, libsoup no longer reads or writes it, so the reference to the
  // message can be dropped.
  auto* refusal = static_cast<Refusal*>(data);
  refusal->stream = soup_server_message_steal_connection(refusal->msg);
  g_object_unref(refusal->msg);
  refusal->msg = nullptr;
  // With no stream to write to there is nothing left to do but free the refusal.
  if (!refusal->stream) {
    delete refusal;
    return G_SOURCE_REMOVE;
  }
  g_output_stream_write_all_async(g_io_stream_get_output_stream(refusal->stream),
                                  refusal->bytes.data(), refusal->bytes.size(), G_PRIORITY_DEFAULT,
                                  nullptr, &onRefusalWritten, refusal);
  return G_SOURCE_REMOVE;
}

// Builds the raw HTTP/1.1 answer by hand, because libsoup will not write it once the connection is
// stolen. For example, 413 gives the status line "HTTP/1.1 413 Payload Too Large", then the
// response headers, then `Connection: close` and the body length.
void refuseAndClose(SoupServerMessage* msg, const HttpResponse& res) {
  std::string bytes =
      "HTTP/1.1 " + std::to_string(res.status) + " " + reasonPhrase(res.status) + "\r\n";
  for (const auto& [name, value] : res.headers) bytes += name + ": " + value + "\r\n";
  bytes += "Server: vantrel-local-gateway\r\nConnection: close\r\nContent-Length: " +
           std::to_string(res.body.size()) + "\r\n\r\n" + res.body;
  // Pausing stops libsoup from reading further. The idle callback defers stealing the connection
  // until libsoup has left this handler.
  soup_server_message_pause(msg);
  g_idle_add(&answerRefusal,
             new Refusal{SOUP_SERVER_MESSAGE(g_object_ref(msg)), nullptr, std::move(bytes)});
}

// Adds 4 per header for ": " and "\r\n": for example "Host: a" counts 4 + 1 + 4 = 9 bytes.
void addHeaderSize(const char* name, const char* value, gpointer total) {
  *static_cast<std::size_t*>(total) += std::strlen(name) + std::strlen(value) + 4;
}

}  // namespace

void Server::onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                            gpointer data) {
  // Refuse from the request line and headers alone, before libsoup reads a body into memory. A
  // body without a declared length cannot be bounded up front, so it is refused as well.
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  char* uri = g_uri_to_string(soup_server_message_get_uri(msg));
  const std::size_t uriBytes = uri ? std::strlen(uri) : 0;
  g_free(uri);
  std::size_t headerBytes = 0;
  soup_message_headers_foreach(headers, &addHeaderSize, &headerBytes);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  const auto refuse = [&](const HttpResponse& res) {
    // The connection is handed over below, so libsoup will not report this message again.
    static_cast<Server*>(data)->clearReadDeadline(msg);
    refuseAndClose(msg, res);
  };
  // Checks run URL first, then headers, then body, and only the first failure is answered. A
  // request with no body, or with a declared length of at most 1 MiB, passes every check.
  if (uriBytes > kMaxUrlBytes) {
    refuse(ApiError{414, "PGRST414", "The request URL is longer than 8 KiB", std::nullopt,
                    std::nullopt}
               .toResponse());
  } else if (headerBytes > kMaxHeaderBytes) {
    refuse(ApiError{431, "PGRST431", "The request headers are larger than 32 KiB", std::nullopt,
                    std::nullopt}
               .toResponse());
  } else if (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
             soup_message_headers_get_content_length(headers) >
                 static_cast<goffset>(kMaxBodyBytes)) {
    refuse(tooLarge());
  } else if (encoding == SOUP_ENCODING_CHUNKED || encoding == SOUP_ENCODING_EOF) {
    refuse(ApiError{411, "PGRST411", "A request body needs a Content-Length", std::nullopt,
                    std::nullopt}
               .toResponse());
  }
}

// Timeout data for one message. The destroy notify frees it when the source fires or is removed.
struct ReadDeadline {
  Server* server;
  SoupServerMessage* msg;
};

// libsoup starts a message as soon as a connection is accepted, and again after each answer on a
// kept-alive connection, so this one deadline covers slow headers, slow bodies and idle
// connections alike.
void Server::onRequestStarted(SoupServer*, SoupServerMessage* msg, gpointer data) {
  auto* self = static_cast<Server*>(data);
  // Clearing first replaces the deadline of an earlier request on the same kept-alive message
  // rather than leaving two timers.
  self->clearReadDeadline(msg);
  self->reading_[msg] = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, self->options_.readTimeoutSeconds, &Server::onReadDeadline,
      new ReadDeadline{self, msg}, [](gpointer d) { delete static_cast<ReadDeadline*>(d); });
}

// Reading ends the deadline; from here until `onRequestDone` the message counts as in flight for
// draining.
void Server::onRequestRead(SoupServer*, SoupServerMessage* msg, gpointer data) {
  auto* self = static_cast<Server*>(data);
  self->clearReadDeadline(msg);
  self->inFlight_.insert(msg);
}

void Server::clearReadDeadline(SoupServerMessage* msg) {
  const auto it = reading_.find(msg);
  if (it == reading_.end()) return;
  g_source_remove(it->second);
  reading_.erase(it);
}

// The entry is erased before anything else, so a later `clearReadDeadline` does not remove a
// source that is already finishing. Returning `G_SOURCE_REMOVE` runs the destroy notify that frees
// `deadline`.
gboolean Server::onReadDeadline(gpointer data) {
  auto* deadline = static_cast<ReadDeadline*>(data);
  deadline->server->reading_.erase(deadline->msg);
  // Shutting the socket down wakes libsoup's pending read, which then drops the connection and
  // the message with it.
  if (GSocket* socket = soup_server_message_get_socket(deadline->msg)) {
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
  }
  return G_SOURCE_REMOVE;
}

void Server::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                       gpointer data) {
  auto* self = static_cast<Server*>(data);
  if (soup_server_message_get_status(msg) != 0) return;  // answered by the early handler
  // While draining, new requests are answered on the loop thread at once; no worker sees them.
  if (self->draining_) {
    applyResponse(
        msg, ApiError{503, "PGRST000", "The gateway is shutting down", std::nullopt, std::nullopt}
                 .toResponse());
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                 "close");
    return;
  }

  HttpRequest req;
  req.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  req.path = g_uri_get_path(uri);
  const char* rawQuery = g_uri_get_query(uri);
  req.rawQuery = rawQuery ? rawQuery : "";
  // A query string that fails to parse leaves `req.query` empty, while `rawQuery` still holds the
  // original text.
  if (auto decoded = parseQueryString(req.rawQuery)) req.query = std::move(*decoded);
  soup_message_headers_foreach(soup_server_message_get_request_headers(msg), &collectHeader,
                               &req.headers);
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  // Checks the body as it was actually read, independent of the early handler's check on the
  // declared length.
  if (body && body->length > static_cast<goffset>(kMaxBodyBytes)) {
    applyResponse(msg, tooLarge());
    return;
  }
  // An empty body may come with null data, so nothing is copied then.
  if (body && body->data) req.body.assign(body->data, static_cast<std::size_t>(body->length));
  const char* remote = soup_server_message_get_remote_host(msg);
  req.remoteAddress = remote ? remote : "";
  self->dispatch(msg, std::move(req));
}

// The extra reference keeps the message valid until `onFinished` releases it. Pausing stops
// libsoup from sending an empty answer when `onRequest` returns. `live_` and the two signals
// record whether the connection is still there when the worker finishes.
void Server::dispatch(SoupServerMessage* msg, HttpRequest req) {
  g_object_ref(msg);
  soup_server_message_pause(msg);
  live_.insert(msg);
  g_signal_connect(msg, "finished", G_CALLBACK(&Server::onMessageGone), this);
  g_signal_connect(msg, "disconnected", G_CALLBACK(&Server::onMessageGone), this);
  // `routeFor` and `poolFor` use only the path; the three pools never share a queue.
  const Router::Pool kind = Router::poolFor(routeFor(req.path));
  Pool& pool = kind == Router::Pool::rest ? rest_ : kind == Router::Pool::auth ? auth_ : files_;
  {
    std::lock_guard lock(mutex_);
    pool.jobs.push_back({msg, std::move(req)});
  }
  // Wakes one thread of the chosen pool after the lock is released.
  pool.wake.notify_one();
}

void Server::onMessageGone(SoupServerMessage* msg, gpointer self) {
  static_cast<Server*>(self)->live_.erase(msg);
}

// Each worker thread owns at most one database connection, opened on its first job and reused
// until it breaks.
void Server::workerLoop(Pool& pool) {
  db::setThreadLimits({options_.statementTimeout});
  const bool usesDatabase = pool.kind != Router::Pool::files;
  PGconn* conn = nullptr;
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // The loop leaves only when stopping and the queue is empty, so jobs queued before the stop
      // are still answered.
      pool.wake.wait(lock, [&] { return stopping_ || !pool.jobs.empty(); });
      if (pool.jobs.empty()) break;  // stopping, and nothing left to answer
      job = std::move(pool.jobs.front());
      pool.jobs.pop_front();
    }
    // The files pool never connects, and it passes null to the router.
    if (usesDatabase) {
      // A connection that broke (or was given up on after a time-out) is replaced; connecting
      // has its own time-out, so a database that is down costs each request a bounded wait.
      if (conn && PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        conn = nullptr;
      }
      if (!conn) {
        // A failed connection is kept and passed on, so the router can answer 503. The next job
        // sees the bad status and tries to connect again.
        conn = db::connect(cfg_.databaseConnInfo);
        if (PQstatus(conn) != CONNECTION_OK) {
          logLine(std::string("database connection failed: ") + PQerrorMessage(conn));
        }
      }
    }
    HttpResponse res;
    try {
      res = router_.handle(std::move(job.request), usesDatabase ? conn : nullptr);
    } catch (const std::exception& e) {
      logLine(std::string("request failed: ") + e.what());
      res = ApiError{500, "PGRST000", "Internal gateway error", std::nullopt, std::nullopt}
                .toResponse();
    }
    // Whatever a handler left behind (an exception between BEGIN and COMMIT), the next request on
    // this connection starts outside any transaction.
    if (conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE) {
      PQclear(db::exec(conn, "ROLLBACK"));
    }
    if (res.status >= 500) logLine("answered " + std::to_string(res.status) + ": " + res.body);
    auto* done = new Done{this, job.msg, std::move(res)};
    // Ownership of `done` passes to `onFinished`, which runs on the loop thread.
    g_main_context_invoke(context_, &Server::onFinished, done);
  }
  if (conn) PQfinish(conn);
}

// Disconnects the "finished" and "disconnected" handlers that `dispatch` connected with this
// server as data, so they cannot fire for this message after it is answered.
gboolean Server::onFinished(gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  Server* self = done->server;
  SoupServerMessage* msg = done->msg;
  g_signal_handlers_disconnect_by_data(msg, self);
  // A successful erase means the connection is still there; otherwise the answer is discarded.
  if (self->live_.erase(msg) > 0) {
    if (self->draining_) done->response.headers["connection"] = "close";
    applyResponse(msg, std::move(done->response));
    // Unpausing lets libsoup write the answer.
    soup_server_message_unpause(msg);
  }
  // Releases the reference taken in `dispatch`, whether the answer was written or not.
  g_object_unref(msg);
  return G_SOURCE_REMOVE;
}

// `stopping_` is set under the lock so a worker's wait predicate sees it. Because the threads are
// cleared after joining, a second call (from the destructor after `run`) joins nothing.
void Server::stopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (Pool* pool : {&files_, &rest_, &auth_}) {
    pool->wake.notify_all();
    for (auto& t : pool->threads) {
      if (t.joinable()) t.join();
    }
    pool->threads.clear();
  }
}

}  // namespace local_backend
