/*
 * Plays audio for the engine through one GStreamer playbin per player, created on the first play()
 * once a process-wide background GStreamer start has finished. Messages from streaming threads
 * pass through a synchronous bus handler that stamps each with the current source generation and
 * posts it to the player's loop, where handleBusEvent ignores events from a retired generation.
 * play() sets the URI, moves the pipeline to PLAYING and waits on a completer that the first
 * PLAYING change, a bus error, a pause, a stop or the 30-second limit settles. Every move of the
 * pipeline to NULL is followed by a bump of shared_->source, which retires that source's events.
 */
#include "plugins/audio_player_plugin.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/assets.h"
#include "engine/outcome.h"
#include "engine/timing.h"

namespace plugins {
namespace {

using Millis = std::chrono::milliseconds;

// How long play() waits for sound before giving up (a server that accepts and never answers).
constexpr Millis kStartLimit{30000};
// How often positions are reported while playing.
constexpr Millis kTickInterval{200};

// playbin's "flags": audio only (no video or subtitle branches), volume applied in software so
// each player's level is its own and not the device's.
constexpr int kFlagAudio = 1 << 1;
constexpr int kFlagSoftVolume = 1 << 4;

// Compares only the first strlen(prefix) bytes, ignoring ASCII case; a text shorter than the
// prefix reaches its NUL and does not match.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  return g_ascii_strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// What the streaming threads hand to the UI loop. Owned by the bus (freed with it).
struct Bridge {
  // Weak, so a queued bus event never keeps a destroyed player alive; the posted closure locks it
  // and does nothing if the player is gone.
  std::weak_ptr<GstAudioPlayer> owner;
  // Shares the source counter and the loop URI with the streaming threads, apart from the player's
  // own lifetime.
  std::shared_ptr<GstAudioPlayer::Shared> shared;
  engine::Loop* loop;
  GstElement* playbin;
};

// Runs on the thread that posted the message. Errors, warnings and duration changes are taken from
// any element; end of stream, PLAYING, stream start and async done only from the playbin itself,
// since child elements post their own. Returning GST_BUS_DROP leaves nothing queued on the bus.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  using Kind = GstAudioPlayer::BusKind;
  std::optional<GstAudioPlayer::BusEvent> event;
  bool fromPlaybin = GST_MESSAGE_SRC(message) == GST_OBJECT(bridge->playbin);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
      if (isError)
        gst_message_parse_error(message, &error, &debug);
      else
        gst_message_parse_warning(message, &error, &debug);
      // The error text is taken here, before g_clear_error below frees the GError.
      event = GstAudioPlayer::BusEvent{isError ? Kind::error : Kind::warning, 0,
                                       error ? error->message : "unknown error"};
      g_clear_error(&error);
      g_free(debug);
      break;
    }
    case GST_MESSAGE_EOS:
      if (fromPlaybin) event = GstAudioPlayer::BusEvent{Kind::endOfStream};
      break;
    case GST_MESSAGE_STATE_CHANGED:
      if (fromPlaybin) {
        GstState oldState, newState, pending;
        gst_message_parse_state_changed(message, &oldState, &newState, &pending);
        if (newState == GST_STATE_PLAYING) event = GstAudioPlayer::BusEvent{Kind::playing};
      }
      break;
    case GST_MESSAGE_DURATION_CHANGED:
      event = GstAudioPlayer::BusEvent{Kind::durationChanged};
      break;
    case GST_MESSAGE_STREAM_START:
      if (fromPlaybin) event = GstAudioPlayer::BusEvent{Kind::streamStarted};
      break;
    case GST_MESSAGE_ASYNC_DONE:
      if (fromPlaybin) event = GstAudioPlayer::BusEvent{Kind::asyncDone};
      break;
    default:
      break;
  }
  if (event) {
    // Stamped here: a message the old source sent before it was dropped stays recognisable.
    event->source = bridge->shared->source.load();
    // The event is moved into the closure, which the player's loop runs later; the weak owner
    // turns it into a no-op once the player is destroyed.
    bridge->loop->postFromThread([owner = bridge->owner, e = std::move(*event)]() mutable {
      if (auto player = owner.lock()) player->handleBusEvent(e);
    });
  }
  return GST_BUS_DROP;
}

// Given as the sync handler's destroy notify, so the Bridge is deleted when release() replaces the
// handler with none.
void freeBridge(gpointer data) {
  delete static_cast<Bridge*>(data);
}

// Streaming thread, shortly before the end: in loop mode the same URI is queued so playbin joins
// it to the current one without a gap.
void onAboutToFinish(GstElement* playbin, gpointer data) {
  auto* shared = static_cast<GstAudioPlayer::Shared*>(data);
  // Only the URI is read under the mutex; the loop flag is an atomic that setReleaseMode writes
  // from the player's thread.
  if (!shared->loop.load()) return;
  std::lock_guard lock(shared->mutex);
  if (!shared->uri.empty()) g_object_set(playbin, "uri", shared->uri.c_str(), nullptr);
}

}  // namespace

// Maps a source to a playable URI. http and https URLs pass through after validation; any other
// scheme, and file:, throw; anything else is a relative asset key that must name an existing
// regular file. Example: "sounds/a.ogg" becomes the file URI of assetPath("assets/sounds/a.ogg"),
// while "/a.ogg" and "x/../a.ogg" throw.
std::string audioSourceUri(const std::string& source) {
  if (source.empty()) throw std::runtime_error("empty audio source");
  if (startsWithNoCase(source, "http://") || startsWithNoCase(source, "https://")) {
    if (!g_uri_is_valid(source.c_str(), G_URI_FLAGS_NONE, nullptr))
      throw std::runtime_error("malformed audio URL");
    return source;
  }
  if (source.find("://") != std::string::npos || startsWithNoCase(source, "file:"))
    throw std::runtime_error("unsupported audio source scheme");
  std::filesystem::path key(source);
  if (key.is_absolute()) throw std::runtime_error("audio asset paths are relative: " + source);
  for (const auto& part : key)
    if (part == "..") throw std::runtime_error("audio asset path leaves the assets: " + source);
  // rfind from position 0 can only match at the start, so this is a prefix test and an existing
  // "assets/" is not doubled.
  std::string withPrefix = source.rfind("assets/", 0) == 0 ? source : "assets/" + source;
  auto file = engine::assetPath(withPrefix);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error("audio asset not found: " + source);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, &error);
  if (!uri) {
    std::string reason = error ? error->message : "bad asset path";
    g_clear_error(&error);
    throw std::runtime_error(reason);
  }
  std::string result(uri);
  g_free(uri);
  return result;
}

// Returns nullptr, which leaves playbin's own sink in place, when the variable is unset or empty
// or its description does not parse. "fakesink" gets a fake sink synced to the clock; anything
// else is parsed as a bin whose unlinked pads are ghosted.
GstElement* makeAudioSink() {
  const char* wanted = g_getenv("VANTREL_AUDIO_SINK");
  if (!wanted || !*wanted) return nullptr;
  std::string description(wanted);
  if (description == "fakesink") {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // sync: buffers are consumed at the clock's pace, so playback takes its real time.
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
  }
  GError* error = nullptr;
  GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  if (!sink) {
    g_warning("VANTREL_AUDIO_SINK \"%s\" unusable: %s", wanted, error ? error->message : "?");
    g_clear_error(&error);
  }
  return sink;
}

// The start runs once, on its own thread, at the first call; every later call returns the same
// shared future, holding nullopt on success or the failure text.
std::shared_future<std::optional<std::string>> gstreamerReady() {
  // A static future of std::async: at exit its destructor waits for a start still in progress,
  // so the process never tears down under a half-initialised GStreamer.
  static const std::shared_future<std::optional<std::string>> ready =
      std::async(std::launch::async, []() -> std::optional<std::string> {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) return std::nullopt;
        std::string reason = error ? error->message : "GStreamer could not be initialised";
        g_clear_error(&error);
        return reason;
      }).share();
  return ready;
}

engine::Task<void> awaitGStreamer() {
  auto ready = gstreamerReady();
  std::optional<std::string> failure;
  // Already finished: the result is read directly; otherwise the blocking get() runs in the
  // background so the loop is not held up.
  if (ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    failure = ready.get();
  } else {
    failure = co_await engine::runInBackground([ready] { return ready.get(); });
  }
  if (failure) throw std::runtime_error(*failure);
}

// ---- GstAudioPlayer ---------------------------------------------------------------------------

std::shared_ptr<GstAudioPlayer> GstAudioPlayer::create(std::string playerId) {
  // The player has to be owned by a shared_ptr, because init(), play() and the timers use
  // weak_from_this and shared_from_this.
  return std::shared_ptr<GstAudioPlayer>(new GstAudioPlayer(std::move(playerId)));
}

GstAudioPlayer::GstAudioPlayer(std::string playerId)
    : id_(std::move(playerId)), loop_(&engine::Loop::current()) {}

// Called from play() once GStreamer is ready. ref_sink takes ownership of the floating playbin,
// and release() drops that reference.
void GstAudioPlayer::init() {
  playbin_ = gst_element_factory_make("playbin", id_.c_str());
  if (!playbin_) throw std::runtime_error("GStreamer has no playbin element");
  gst_object_ref_sink(playbin_);
  g_object_set(playbin_, "flags", kFlagAudio | kFlagSoftVolume, "volume", volume_, nullptr);
  if (GstElement* sink = makeAudioSink()) g_object_set(playbin_, "audio-sink", sink, nullptr);
  aboutToFinish_ =
      g_signal_connect(playbin_, "about-to-finish", G_CALLBACK(onAboutToFinish), shared_.get());
  GstBus* bus = gst_element_get_bus(playbin_);
  // The Bridge carries only the weak owner, the shared state, the loop and the playbin, so
  // streaming threads never touch the player directly.
  gst_bus_set_sync_handler(bus, onBusMessage,
                           new Bridge{weak_from_this(), shared_, loop_, playbin_}, freeBridge);
  gst_object_unref(bus);
}

GstAudioPlayer::~GstAudioPlayer() {
  release();
}

// Repeated calls do nothing once playbin_ is null. The pipeline is set to NULL before the handlers
// are detached, so its streaming threads have stopped first; clearing the sync handler frees the
// Bridge.
void GstAudioPlayer::release() {
  if (!playbin_) return;
  ticks_.cancel();
  startLimit_.cancel();
  gst_element_set_state(playbin_, GST_STATE_NULL);
  if (aboutToFinish_) g_signal_handler_disconnect(playbin_, aboutToFinish_);
  GstBus* bus = gst_element_get_bus(playbin_);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(playbin_);
  playbin_ = nullptr;
}

void GstAudioPlayer::setState(engine::PlayerState state) {
  // Only changes reach the states_ stream; setting the current state again emits nothing.
  if (state_ == state) return;
  state_ = state;
  states_.add(state);
}

// Settles the pending start at most once: the exchange clears it before completing, so a second
// call finds nothing to fail.
void GstAudioPlayer::failPendingStart(const std::string& reason) {
  startLimit_.cancel();
  if (auto start = std::exchange(pendingStart_, nullptr))
    start->completeError(std::make_exception_ptr(std::runtime_error(reason)));
}

void GstAudioPlayer::dropSource() {
  ticks_.cancel();
  // A seek target belongs to the old source and would otherwise be reported as the new one's
  // position.
  pendingSeek_.reset();
  if (playbin_) gst_element_set_state(playbin_, GST_STATE_NULL);
  // After NULL no thread of the old source is left to post about it.
  shared_->source.fetch_add(1);
  failPendingStart("playback was stopped before it began");
}

engine::Task<void> GstAudioPlayer::setReleaseMode(engine::ReleaseMode mode) {
  mode_ = mode;
  // Mirrored into the atomic that onAboutToFinish reads on a streaming thread.
  shared_->loop.store(mode == engine::ReleaseMode::loop);
  co_return;
}

engine::Task<void> GstAudioPlayer::setVolume(double volume) {
  // Example: 1.7 is stored as 1.0 and -0.2 as 0.0; before init() the value is only stored, and
  // init() applies it.
  volume_ = std::clamp(volume, 0.0, 1.0);
  if (playbin_) g_object_set(playbin_, "volume", volume_, nullptr);
  co_return;
}

engine::Task<void> GstAudioPlayer::setPlaybackRate(double rate) {
  // Written as !(rate > 0) so NaN, which fails every comparison, is refused too.
  if (!(rate > 0)) throw std::invalid_argument("playback rate must be positive");
  rate_ = rate;
  if (state_ == engine::PlayerState::playing || state_ == engine::PlayerState::paused) applyRate();
  co_return;
}

// A rate change is a flushing seek to the current position with the new rate; if the position
// cannot be queried, nothing changes.
void GstAudioPlayer::applyRate() {
  if (!playbin_) return;
  gint64 position = 0;
  if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &position)) return;
  gst_element_seek(playbin_, rate_, GST_FORMAT_TIME,
                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                   position, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
}

engine::Task<void> GstAudioPlayer::setAudioContext(engine::AudioContext) {
  // The desktop's sound server routes and mixes on its own; there is nothing to configure.
  if (state_ == engine::PlayerState::disposed) throw std::runtime_error("player is disposed");
  co_return;
}

// request numbers this call; stop(), dispose() and each newer play() bump requests_, which is how
// a call suspended while GStreamer starts learns it was superseded.
engine::Task<void> GstAudioPlayer::play(std::string source, std::optional<double> volume) {
  auto self = shared_from_this();  // the frame keeps the player alive while it waits
  if (state_ == engine::PlayerState::disposed) throw std::runtime_error("player is disposed");
  std::string uri = audioSourceUri(source);
  const uint64_t request = ++requests_;
  holdAtStart_ = false;
  if (!playbin_) {
    waitingForGStreamer_ = true;
    // attempt holds the failure, so the disposed and superseded checks below take precedence over
    // a GStreamer error.
    auto waited = co_await engine::attempt(awaitGStreamer());
    if (request == requests_) waitingForGStreamer_ = false;
    if (state_ == engine::PlayerState::disposed) throw std::runtime_error("player is disposed");
    if (request != requests_) throw std::runtime_error("playback was stopped before it began");
    waited.value();  // rethrows the reason GStreamer could not start
    if (!playbin_) init();
  }
  if (volume) co_await setVolume(*volume);

  // Retires the previous source first: its pending start fails and its generation is bumped, so
  // its late bus events are ignored.
  dropSource();
  {
    // Written under the mutex because onAboutToFinish reads it on a streaming thread.
    std::lock_guard lock(shared_->mutex);
    shared_->uri = uri;
  }
  g_object_set(playbin_, "uri", uri.c_str(), nullptr);
  completedThisSource_ = false;
  lastDuration_.reset();

  auto start = std::make_shared<engine::Completer<void>>();
  pendingStart_ = start;
  auto started = start->future();
  std::weak_ptr<GstAudioPlayer> weak = self;
  // The limit acts only if this same start is still pending; once it is settled or replaced, the
  // timer does nothing.
  startLimit_ = loop_->schedule(kStartLimit, [weak, start] {
    auto player = weak.lock();
    if (!player || player->pendingStart_ != start) return;
    player->dropSource();  // fails the pending start with the generic reason first
    player->setState(engine::PlayerState::stopped);
  });
  if (std::exchange(holdAtStart_, false)) {
    // Paused while waiting for GStreamer: held at the start like a pause while starting.
    co_await pause();
    co_return;
  }
  if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // The reason follows on the bus as an error message; the limit covers a silent failure.
    logs_.add("could not start " + source);
  }
  // Completes when handleBusEvent sees PLAYING or a pause arrives; fails on a bus error, a stop, a
  // newer play or the limit.
  co_await started;
}

engine::Task<void> GstAudioPlayer::pause() {
  // While GStreamer is starting there is no pipeline to pause; the flag makes play() stop at the
  // start instead.
  if (waitingForGStreamer_) {
    holdAtStart_ = true;
    co_return;
  }
  if (pendingStart_) {
    // Paused before the first sound: the source is set and stays ready at its start; the
    // waiting play() completes now (a resume() starts the sound), and a late failure of the
    // source arrives as a log event and the stopped state.
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    startLimit_.cancel();
    auto start = std::exchange(pendingStart_, nullptr);
    setState(engine::PlayerState::paused);
    start->complete();
    co_return;
  }
  // Stopped, completed or already paused players are left as they are.
  if (state_ != engine::PlayerState::playing) co_return;
  gst_element_set_state(playbin_, GST_STATE_PAUSED);
  ticks_.cancel();
  setState(engine::PlayerState::paused);
}

engine::Task<void> GstAudioPlayer::resume() {
  // Withdraws a pause made during the GStreamer wait, so play() goes on to PLAYING.
  if (waitingForGStreamer_) holdAtStart_ = false;
  if (state_ != engine::PlayerState::paused) co_return;
  gst_element_set_state(playbin_, GST_STATE_PLAYING);
  setState(engine::PlayerState::playing);
  startTicks();
}

engine::Task<void> GstAudioPlayer::stop() {
  if (state_ == engine::PlayerState::disposed) co_return;
  // Bumping requests_ makes a play() still waiting for GStreamer fail when it wakes.
  ++requests_;
  waitingForGStreamer_ = holdAtStart_ = false;
  dropSource();
  setState(engine::PlayerState::stopped);
}

engine::Task<void> GstAudioPlayer::seek(Millis position) {
  // Ignored without a loaded source, i.e. unless playing or paused.
  if (state_ != engine::PlayerState::playing && state_ != engine::PlayerState::paused) co_return;
  // Example: with a 90000 ms duration, -5 ms becomes 0 and 120000 ms becomes 90000; with no known
  // duration only the lower bound applies.
  position = std::max(position, Millis{0});
  if (lastDuration_) position = std::min(position, *lastDuration_);
  gint64 at = gint64(position.count()) * GST_MSECOND;
  if (!gst_element_seek(playbin_, rate_, GST_FORMAT_TIME,
                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                        GST_SEEK_TYPE_SET, at, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)) {
    throw std::runtime_error("seek failed");
  }
  // Until asyncDone clears it, currentPosition and tick report this target instead of querying the
  // pipeline.
  pendingSeek_ = position;
  positions_.add(position);
}

double GstAudioPlayer::appliedVolume() const {
  double volume = 0;
  if (playbin_) g_object_get(playbin_, "volume", &volume, nullptr);
  return volume;
}

std::optional<Millis> GstAudioPlayer::queryPosition() const {
  gint64 position = 0;
  if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) ||
      position < 0)
    return std::nullopt;
  // Nanoseconds to whole milliseconds, truncated: 1999999 ns is 1 ms.
  return Millis(position / GST_MSECOND);
}

std::optional<Millis> GstAudioPlayer::queryDuration() const {
  gint64 length = 0;
  // A zero or unknown length counts as no duration.
  if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) || length <= 0)
    return std::nullopt;
  return Millis(length / GST_MSECOND);
}

engine::Task<std::optional<Millis>> GstAudioPlayer::currentPosition() {
  switch (state_) {
    case engine::PlayerState::stopped:
    case engine::PlayerState::disposed:
      co_return std::nullopt;
    case engine::PlayerState::completed:
      // After completion the position is the last known duration, which may be nullopt.
      co_return lastDuration_;
    default:
      if (pendingSeek_) co_return pendingSeek_;
      co_return queryPosition();
  }
}

engine::Task<std::optional<Millis>> GstAudioPlayer::duration() {
  if (state_ == engine::PlayerState::disposed) co_return std::nullopt;
  if (!lastDuration_) reportDuration();
  co_return lastDuration_;
}

void GstAudioPlayer::reportDuration() {
  auto length = queryDuration();
  // Emitted only when known and different from the last value, so repeated bus events add nothing.
  if (!length || length == lastDuration_) return;
  lastDuration_ = length;
  durations_.add(*length);
}

// A one-shot timer that each tick re-arms, so cancelling ticks_ ends the chain.
void GstAudioPlayer::startTicks() {
  std::weak_ptr<GstAudioPlayer> weak = weak_from_this();
  ticks_ = loop_->schedule(kTickInterval, [weak] {
    if (auto player = weak.lock()) player->tick();
  });
}

void GstAudioPlayer::tick() {
  if (state_ != engine::PlayerState::playing) return;
  if (!lastDuration_) reportDuration();
  auto position = pendingSeek_ ? pendingSeek_ : queryPosition();
  startTicks();  // first, so a listener that stops the player also ends the ticking
  if (position) positions_.add(*position);
}

// Events stamped with an older generation were posted before that source was retired and are
// dropped.
void GstAudioPlayer::handleBusEvent(const BusEvent& event) {
  if (state_ == engine::PlayerState::disposed || event.source != shared_->source.load()) return;
  switch (event.kind) {
    case BusKind::error: {
      logs_.add("error: " + event.text);
      // The same teardown as dropSource, except that the pending start fails with the bus error
      // text, not the generic reason.
      bool starting = pendingStart_ != nullptr;
      ticks_.cancel();
      pendingSeek_.reset();
      gst_element_set_state(playbin_, GST_STATE_NULL);
      shared_->source.fetch_add(1);
      if (starting) {
        startLimit_.cancel();
        auto start = std::exchange(pendingStart_, nullptr);
        start->completeError(std::make_exception_ptr(std::runtime_error(event.text)));
      }
      setState(engine::PlayerState::stopped);
      break;
    }
    case BusKind::warning:
      logs_.add("warning: " + event.text);
      break;
    case BusKind::playing:
      // Only the first PLAYING after play() counts; later ones, as after resume or a seek, find no
      // pending start.
      if (auto start = std::exchange(pendingStart_, nullptr)) {
        startLimit_.cancel();
        // The pipeline starts at rate 1, so a rate set before the sound began is applied now with
        // a seek.
        if (rate_ != 1.0) applyRate();
        setState(engine::PlayerState::playing);
        reportDuration();
        startTicks();
        start->complete();
      }
      break;
    case BusKind::durationChanged:
    case BusKind::streamStarted:
      reportDuration();
      break;
    case BusKind::asyncDone:
      pendingSeek_.reset();
      reportDuration();
      break;
    case BusKind::endOfStream:
      if (mode_ == engine::ReleaseMode::loop) {
        // The gapless hand-over did not happen (e.g. the mode changed at the very end): start
        // over with a seek instead.
        gst_element_seek_simple(playbin_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
        break;
      }
      // A second end of stream for the same source would otherwise add a second completion.
      if (completedThisSource_) break;
      completedThisSource_ = true;
      ticks_.cancel();
      // The last reported position jumps to the duration, when known, so listeners see the end.
      if (lastDuration_) positions_.add(*lastDuration_);
      gst_element_set_state(playbin_, GST_STATE_NULL);
      shared_->source.fetch_add(1);
      setState(engine::PlayerState::completed);
      completions_.add(engine::PlaybackCompleted{});
      break;
  }
}

// dropSource fails the pending start while playbin_ still exists, then release frees it; self
// holds a reference until the call ends.
engine::Task<void> GstAudioPlayer::dispose() {
  if (state_ == engine::PlayerState::disposed) co_return;
  auto self = shared_from_this();
  ++requests_;
  waitingForGStreamer_ = holdAtStart_ = false;
  dropSource();
  release();
  setState(engine::PlayerState::disposed);
}

// ---- GstAudioPlayers --------------------------------------------------------------------------

GstAudioPlayers::GstAudioPlayers() {
  // Starts GStreamer in the background as soon as the collection exists, so it may already be done
  // by the first play().
  gstreamerReady();
}

std::shared_ptr<engine::AudioPlayer> GstAudioPlayers::createPlayer(const std::string& playerId) {
  return GstAudioPlayer::create(playerId);
}

engine::Task<void> GstAudioPlayers::setGlobalAudioContext(engine::AudioContext context) {
  // Only records the context, once GStreamer is ready; a failed start throws here and leaves
  // context_ unchanged.
  co_await awaitGStreamer();
  context_ = context;
}

}  // namespace plugins
