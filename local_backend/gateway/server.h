#pragma once
// The HTTP side: a libsoup server on 127.0.0.1 driven by a GLib main loop, and a small pool of
// worker threads that do the blocking work (libpq, file reads). The loop never waits on the
// database: each message is paused, handed to a worker, and finished back on the loop.

#include <libpq-fe.h>
#include <libsoup/soup.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "router.h"

namespace local_backend {

class Server {
 public:
  static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
  // Request line and header block; longer ones are answered 414 and 431. (libsoup itself drops a
  // connection whose header block passes 64 KiB before any handler sees it.)
  static constexpr std::size_t kMaxUrlBytes = 8 * 1024;
  static constexpr std::size_t kMaxHeaderBytes = 32 * 1024;
  // A connection gets this long from its start (or the end of its previous answer) until its
  // request has been read in full; idle and slow senders are closed after it.
  static constexpr guint kDefaultReadTimeoutSeconds = 15;
  // Connections the kernel queues before they are accepted.
  static constexpr int kListenBacklog = 1024;

  struct Options {
    int restWorkers = 4;  // each with its own database connection
    int authWorkers = 2;  // each with its own database connection
    int fileWorkers = 2;  // storage and the health check; no database
    std::chrono::milliseconds statementTimeout{5000};
    guint readTimeoutSeconds = kDefaultReadTimeoutSeconds;
  };
  // Pool sizes for this machine: REST workers mostly wait on Postgres, so two per core (4–16);
  // one auth worker per core (2–8), since each bcrypt round keeps a core busy.
  static Options defaultOptions();

  Server(const GatewayConfig& cfg, Router& router, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port). Returns false and logs on failure.
  bool listen(int port);
  int boundPort() const { return boundPort_; }

  // Runs the main loop until SIGINT or SIGTERM. Then it drains: requests already read are answered
  // and their answers written out (for at most kDrainSeconds), new ones get 503 and
  // "Connection: close", and only then are the connections closed and the workers stopped.
  void run();
  static constexpr guint kDrainSeconds = 10;

 private:
  struct Job {
    SoupServerMessage* msg = nullptr;
    HttpRequest request;
  };
  struct Done;

  static void onEarlyRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                             gpointer self);
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                        gpointer self);
  static void onMessageGone(SoupServerMessage* msg, gpointer self);
  static void onRequestStarted(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void onRequestRead(SoupServer*, SoupServerMessage* msg, gpointer self);
  static gboolean onReadDeadline(gpointer data);
  static gboolean onFinished(gpointer done);
  static gboolean onSignal(gpointer self);
  static gboolean onDrainCheck(gpointer self);
  static void onRequestDone(SoupServer*, SoupServerMessage* msg, gpointer self);

  struct Pool {
    Router::Pool kind;
    std::deque<Job> jobs;
    std::condition_variable wake;
    std::vector<std::thread> threads;
  };

  void dispatch(SoupServerMessage* msg, HttpRequest req);
  void workerLoop(Pool& pool);
  void finish(SoupServerMessage* msg, const HttpResponse& res);
  void stopWorkers();
  void clearReadDeadline(SoupServerMessage* msg);

  const GatewayConfig& cfg_;
  Router& router_;
  Options options_;
  int boundPort_ = 0;
  SoupServer* server_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;

  std::mutex mutex_;  // guards every pool's jobs and stopping_
  bool stopping_ = false;
  Pool files_{Router::Pool::files, {}, {}, {}};
  Pool rest_{Router::Pool::rest, {}, {}, {}};
  Pool auth_{Router::Pool::auth, {}, {}, {}};

  // Messages handed to workers whose connection is still there; touched on the loop thread only.
  std::unordered_set<SoupServerMessage*> live_;
  // Messages whose request is still being read, with their deadline's source; loop thread only.
  std::unordered_map<SoupServerMessage*, guint> reading_;
  // Requests read in full whose answer has not been written yet; loop thread only.
  std::unordered_set<SoupServerMessage*> inFlight_;
  bool draining_ = false;
  gint64 drainDeadline_ = 0;  // monotonic microseconds
};

}  // namespace local_backend
