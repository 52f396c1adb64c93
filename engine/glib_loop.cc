#include "engine/glib_loop.h"

#include <glib.h>

#include <deque>
#include <mutex>

#include "engine/task.h"

namespace engine {
namespace {

struct GTimerState final : detail::TimerHandle {
  std::function<void()> fn;
  guint source = 0;
  bool fired = false;

  ~GTimerState() override { cancel(); }
  void cancel() override {
    if (source != 0) {
      g_source_remove(source);
      source = 0;
    }
  }
  bool active() const override { return source != 0; }

  static gboolean dispatch(gpointer data) {
    auto* self = static_cast<GTimerState*>(data);
    self->source = 0;  // one-shot: GLib drops the source when we return FALSE
    self->fired = true;
    auto fn = std::move(self->fn);
    if (fn) fn();  // may destroy self through the owning Timer
    return G_SOURCE_REMOVE;
  }
};

struct ThreadCall {
  std::function<void()> fn;
  static gboolean dispatch(gpointer data) {
    auto* call = static_cast<ThreadCall*>(data);
    call->fn();
    return G_SOURCE_REMOVE;
  }
  static void destroy(gpointer data) { delete static_cast<ThreadCall*>(data); }
};

struct WorkerJob {
  std::function<void()> work;
  std::function<void()> done;
  GLibLoop* loop;
};

}  // namespace

struct GLibLoop::Impl {
  std::deque<std::function<void()>> posted;
  guint postSource = 0;
  GThreadPool* pool = nullptr;

  static gboolean drain(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->postSource = 0;
    // Run only what was queued before this turn so that a task that keeps posting cannot starve
    // timers and input.
    size_t n = impl->posted.size();
    while (n-- > 0 && !impl->posted.empty()) {
      auto fn = std::move(impl->posted.front());
      impl->posted.pop_front();
      fn();
    }
    if (!impl->posted.empty() && impl->postSource == 0) {
      impl->postSource = g_idle_add_full(G_PRIORITY_DEFAULT, &Impl::drain, impl, nullptr);
    }
    return G_SOURCE_REMOVE;
  }

  static void runJob(gpointer data, gpointer) {
    auto* job = static_cast<WorkerJob*>(data);
    try {
      job->work();
    } catch (...) {
      // Nothing on a worker may end the process; hand the error to the loop thread's hook.
      auto error = std::current_exception();
      job->loop->postFromThread([error] { reportUncaught(error); });
    }
    auto done = std::move(job->done);
    job->loop->postFromThread(std::move(done));
    delete job;
  }
};

GLibLoop::GLibLoop() : impl_(std::make_unique<Impl>()) {
  impl_->pool = g_thread_pool_new(&Impl::runJob, nullptr, 2, FALSE, nullptr);
}

GLibLoop::~GLibLoop() {
  if (impl_->postSource) g_source_remove(impl_->postSource);
  if (impl_->pool) g_thread_pool_free(impl_->pool, FALSE, TRUE);
  if (Loop::hasCurrent() && &Loop::current() == this) Loop::setCurrent(nullptr);
}

GLibLoop& GLibLoop::install() {
  static GLibLoop* loop = [] {
    auto* l = new GLibLoop();  // lives for the process: detached work may still reach it at exit
    Loop::setCurrent(l);
    return l;
  }();
  return *loop;
}

WallTime GLibLoop::now() const {
  return WallTime(std::chrono::microseconds(g_get_real_time()));
}

MonoTime GLibLoop::monotonicNow() const {
  return std::chrono::steady_clock::now();
}

Timer GLibLoop::schedule(Millis delay, std::function<void()> fn) {
  auto state = std::make_unique<GTimerState>();
  state->fn = std::move(fn);
  auto ms = delay.count() < 0 ? 0 : static_cast<guint>(delay.count());
  state->source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GTimerState::dispatch, state.get(), nullptr);
  return Timer(std::move(state));
}

void GLibLoop::post(std::function<void()> fn) {
  impl_->posted.push_back(std::move(fn));
  if (impl_->postSource == 0) {
    impl_->postSource = g_idle_add_full(G_PRIORITY_DEFAULT, &Impl::drain, impl_.get(), nullptr);
  }
}

void GLibLoop::postFromThread(std::function<void()> fn) {
  auto* call = new ThreadCall{std::move(fn)};
  // Always through a source on the default context: g_main_context_invoke could run fn on the
  // calling thread when the context happens to be free.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &ThreadCall::dispatch, call, &ThreadCall::destroy);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void GLibLoop::runOnWorker(std::function<void()> work, std::function<void()> done) {
  auto* job = new WorkerJob{std::move(work), std::move(done), this};
  g_thread_pool_push(impl_->pool, job, nullptr);
}

}  // namespace engine
