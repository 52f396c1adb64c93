// Real GStreamer players on the GLib loop, sounding into fakesink (sync=true, so time is real).
// Sources are WAV files written by the fixture into a private bundle directory and served by an
// in-process libsoup server.

#include <glib.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/glib_loop.h"
#include "plugins/audio_player_plugin.h"
#include "tests/support/loop_pump.h"
#include "tests/support/task_outcome.h"

namespace engine {
// Readable states in failure messages.
inline void PrintTo(PlayerState state, std::ostream* os) {
  *os << playerStateName(state);
}
}  // namespace engine

namespace {

using namespace std::chrono_literals;
using engine::PlayerState;
using Millis = std::chrono::milliseconds;
using vantrel_test::pumpFor;
using vantrel_test::pumpUntil;

// 16-bit mono PCM WAV of a sine tone.
std::string wavBytes(Millis length, double frequency = 440.0) {
  // 16 kHz gives 16 samples per millisecond: 800 ms is 12800 samples, 25600 data bytes.
  const uint32_t rate = 16000;
  const uint32_t samples = uint32_t(rate * length.count() / 1000);
  std::string out;
  // WAV fields are little-endian, so bytes go out lowest first.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&](uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
  };
  out += "RIFF";
  // RIFF size counts everything after this field: the 36 header bytes that follow plus the data.
  put32(36 + samples * 2);
  out += "WAVEfmt ";
  put32(16);
  // Format 1 (integer PCM), one channel, byte rate rate*2, block align 2 and 16 bits per sample,
  // matching mono 16-bit.
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  out += "data";
  put32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i)
    put16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * frequency * i / rate))));
  return out;
}

// Serves /tone.wav (1.2 s); every other path is 404.
class ToneServer {
 public:
  ToneServer() : body_(wavBytes(1200ms)) {
    server_ = soup_server_new(nullptr, nullptr);
    // Only /tone.wav has a handler, so libsoup answers any other path with 404.
    soup_server_add_handler(server_, "/tone.wav", &ToneServer::serve, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port; IPv4 only keeps the listening URI to one address.
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      std::string why = error->message;
      g_error_free(error);
      throw std::runtime_error("listen: " + why);
    }
    GSList* uris = soup_server_get_uris(server_);
    char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    base_ = text;
    // A trailing slash is dropped so url("/tone.wav") has a single slash.
    if (base_.ends_with('/')) base_.pop_back();
    g_free(text);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~ToneServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string url(const std::string& path) const { return base_ + path; }

 private:
  static void serve(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
    auto& body = static_cast<ToneServer*>(self)->body_;
    soup_server_message_set_status(msg, 200, nullptr);
    // SOUP_MEMORY_COPY copies the body into each response, so body_ is not borrowed past this
    // call.
    soup_server_message_set_response(msg, "audio/x-wav", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
  }
  SoupServer* server_ = nullptr;
  std::string base_;
  std::string body_;
};

// Everything one player reported, in order.
struct Recorder {
  // Each lambda captures this, so a Recorder must stay where it was built; subs holds the
  // subscriptions for as long as the vectors they fill.
  explicit Recorder(engine::AudioPlayer& player) {
    subs.push_back(player.completions().listen([this](auto&) { ++completions; }));
    subs.push_back(player.positions().listen([this](Millis p) { positions.push_back(p); }));
    subs.push_back(player.durations().listen([this](Millis d) { durations.push_back(d); }));
    subs.push_back(player.states().listen([this](PlayerState s) { states.push_back(s); }));
    subs.push_back(player.logs().listen([this](const std::string& m) { logs.push_back(m); }));
  }
  int completions = 0;
  std::vector<Millis> positions;
  std::vector<Millis> durations;
  std::vector<PlayerState> states;
  std::vector<std::string> logs;
  std::vector<engine::Subscription> subs;
};

// Runs a task to its end on the GLib loop; returns the error text, or "" on success.
std::string run(engine::Task<void> task) {
  // The task runs on the GLib loop for up to 10 s; not done by then is reported as a hang rather
  // than blocking the suite.
  auto out = vantrel_test::await(std::move(task), 10s);
  if (!out.done) return "did not finish (hang)";
  if (out.error) return "error: " + out.message();
  return "";
}

template <class T>
T get(engine::Task<T> task) {
  auto out = vantrel_test::await(std::move(task), 10s);
  // Throws instead of asserting because gtest assertions cannot return a value from a non-void
  // function; the test still fails on the exception.
  if (!out.done || out.error) throw std::runtime_error("query failed");
  return *out.value;
}

class AudioPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::GLibLoop::install();
    gst_init(nullptr, nullptr);
    // The sink is chosen before any player exists.
    g_setenv("VANTREL_AUDIO_SINK", "fakesink", TRUE);
    // The directory name carries the process id, so concurrent runs of this binary do not share
    // assets.
    dataDir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("vantrel-audio-" + std::to_string(getpid())));
    auto audio = *dataDir_ / "assets" / "audio";
    std::filesystem::create_directories(audio);
    std::ofstream(audio / "tone_1500.wav", std::ios::binary) << wavBytes(1500ms);
    std::ofstream(audio / "tone_800.wav", std::ios::binary) << wavBytes(800ms, 660.0);
    // 4000 bytes of 'z' have no RIFF header, giving an asset that exists but cannot be decoded.
    std::ofstream(audio / "garbage.wav", std::ios::binary) << std::string(4000, 'z');
  }
  // Set per test rather than per suite because RadioAssetsTest points the same variable at a
  // different directory in this process.
  void SetUp() override { g_setenv("VANTREL_DATA_DIR", dataDir_->c_str(), TRUE); }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dataDir_);
    delete dataDir_;
  }

  std::shared_ptr<plugins::GstAudioPlayer> newPlayer(const std::string& id) {
    // The cast gives access to members the base type lacks, such as appliedVolume and hasPipeline.
    return std::static_pointer_cast<plugins::GstAudioPlayer>(players_.createPlayer(id));
  }

  static std::filesystem::path* dataDir_;
  plugins::GstAudioPlayers players_;
};
std::filesystem::path* AudioPlayerTest::dataDir_ = nullptr;

// Equal neighbours pass; only a drop fails.
bool nonDecreasing(const std::vector<Millis>& values) {
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] < values[i - 1]) return false;
  return true;
}

TEST_F(AudioPlayerTest, SourcesResolveUnderTheBundleAssets) {
  auto file = std::filesystem::absolute(*dataDir_ / "assets" / "audio" / "tone_800.wav");
  g_autofree char* expected = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  // A relative source resolves under assets/ with or without that prefix, to the same file URI.
  EXPECT_EQ(plugins::audioSourceUri("audio/tone_800.wav"), expected);
  EXPECT_EQ(plugins::audioSourceUri("assets/audio/tone_800.wav"), expected);
  EXPECT_EQ(plugins::audioSourceUri("https://cdn.example.org/a.mp3?x=1"),
            "https://cdn.example.org/a.mp3?x=1");
  // http and https pass through unchanged whatever the scheme's case.
  EXPECT_EQ(plugins::audioSourceUri("HTTP://h/a.mp3"), "HTTP://h/a.mp3");
  for (const char* bad :
       {"", "audio/missing.wav", "../assets/audio/tone_800.wav", "audio/../../etc/passwd",
        "/etc/passwd", "ftp://h/a.mp3", "file:///etc/passwd"}) {
    EXPECT_THROW(plugins::audioSourceUri(bad), std::runtime_error) << bad;
  }
}

// An asset and an HTTP stream each: play begins, the duration and rising positions are reported,
// and the completion fires exactly once at the end, after the source's real length.
TEST_F(AudioPlayerTest, AssetAndHttpStreamPlayToTheirEndOnce) {
  ToneServer server;
  struct Case {
    std::string source;
    Millis length;
  };
  for (const Case& c :
       {Case{"audio/tone_1500.wav", 1500ms}, Case{server.url("/tone.wav"), 1200ms}}) {
    SCOPED_TRACE(c.source);
    auto player = newPlayer("vtl-voice");
    Recorder rec(*player);
    gint64 started = g_get_monotonic_time();
    ASSERT_EQ(run(player->play(c.source, 0.5)), "");
    EXPECT_EQ(player->state(), PlayerState::playing);
    auto length = get(player->duration());
    ASSERT_TRUE(length.has_value());
    // Allows 40 ms either way between the decoded and written length.
    EXPECT_NEAR(double(length->count()), double(c.length.count()), 40);

    ASSERT_TRUE(pumpUntil([&] { return rec.completions > 0; }, 5s));
    double elapsedMs = (g_get_monotonic_time() - started) / 1000.0;
    // A sink faster than real time would reach the end well under the source length; 150 ms covers
    // startup slack.
    EXPECT_GE(elapsedMs, c.length.count() - 150) << "fakesink must play in real time";
    // Pumping on after the first completion shows whether a second one would follow.
    pumpFor(500ms);
    EXPECT_EQ(rec.completions, 1);
    EXPECT_EQ(player->state(), PlayerState::completed);
    ASSERT_FALSE(rec.durations.empty());
    EXPECT_NEAR(double(rec.durations.back().count()), double(c.length.count()), 40);
    // Several positions a second, rising, never past the end.
    EXPECT_GE(rec.positions.size(), size_t(c.length.count() / 1000 * 3));
    EXPECT_TRUE(nonDecreasing(rec.positions));
    EXPECT_LE(rec.positions.back(), *length + 20ms);
    // The last position lies within 250 ms before the end and at most 20 ms past it.
    EXPECT_GE(rec.positions.back(), *length - 250ms);
    EXPECT_EQ(rec.states, (std::vector{PlayerState::playing, PlayerState::completed}));
  }
}

TEST_F(AudioPlayerTest, LoopModeRepeatsUntilStoppedWithoutCompletion) {
  auto player = newPlayer("vtl-bgm");
  Recorder rec(*player);
  ASSERT_EQ(run(player->setReleaseMode(engine::ReleaseMode::loop)), "");
  ASSERT_EQ(run(player->play("audio/tone_800.wav", 0.15)), "");
  // 2700 ms of an 800 ms source wraps at 800, 1600 and 2400 ms: three restarts.
  pumpFor(2700ms);
  EXPECT_EQ(player->state(), PlayerState::playing);
  EXPECT_EQ(rec.completions, 0);
  int restarts = 0;
  // A restart shows as a position more than 300 ms below the one before; normal jitter never drops
  // that far.
  for (size_t i = 1; i < rec.positions.size(); ++i)
    if (rec.positions[i] + 300ms < rec.positions[i - 1]) ++restarts;
  // 2.7 s of an 0.8 s source: it started over three times.
  EXPECT_EQ(restarts, 3);
  ASSERT_EQ(run(player->stop()), "");
  // A further second confirms a stop in loop mode never turns into a completion.
  pumpFor(1000ms);
  EXPECT_EQ(rec.completions, 0);
  EXPECT_EQ(player->state(), PlayerState::stopped);
}

TEST_F(AudioPlayerTest, StopEndsPlaybackWithoutCompletion) {
  auto player = newPlayer("vtl-intro");
  Recorder rec(*player);
  ASSERT_EQ(run(player->play("audio/tone_800.wav")), "");
  pumpFor(200ms);
  ASSERT_EQ(run(player->stop()), "");
  // Counted right after stop, so any position reported later would change the count.
  size_t positionsAtStop = rec.positions.size();
  pumpFor(1200ms);
  EXPECT_EQ(rec.completions, 0);
  EXPECT_EQ(player->state(), PlayerState::stopped);
  EXPECT_EQ(rec.positions.size(), positionsAtStop) << "no positions after stop";
  // A stopped player has no current position at all, not zero.
  EXPECT_FALSE(get(player->currentPosition()).has_value());
  // The player is reusable after a stop.
  ASSERT_EQ(run(player->play("audio/tone_800.wav")), "");
  ASSERT_TRUE(pumpUntil([&] { return rec.completions == 1; }, 3s));
}

TEST_F(AudioPlayerTest, TwoPlayersSoundAtOnceWithTheirOwnVolumes) {
  auto voice = newPlayer("vtl-voice");
  auto bed = newPlayer("vtl-bgm");
  Recorder voiceRec(*voice), bedRec(*bed);
  ASSERT_EQ(run(voice->play("audio/tone_1500.wav", 0.9)), "");
  ASSERT_EQ(run(bed->play("audio/tone_1500.wav", 0.2)), "");
  EXPECT_NEAR(voice->appliedVolume(), 0.9, 1e-6);
  EXPECT_NEAR(bed->appliedVolume(), 0.2, 1e-6);
  pumpFor(500ms);
  EXPECT_EQ(voice->state(), PlayerState::playing);
  EXPECT_EQ(bed->state(), PlayerState::playing);
  // A change while playing reaches that one player only.
  ASSERT_EQ(run(bed->setVolume(0.05)), "");
  EXPECT_NEAR(bed->appliedVolume(), 0.05, 1e-6);
  EXPECT_NEAR(voice->appliedVolume(), 0.9, 1e-6);
  ASSERT_EQ(run(bed->setVolume(3.0)), "");
  // 3.0 is clamped to full volume, 1.0.
  EXPECT_NEAR(bed->appliedVolume(), 1.0, 1e-6);
  ASSERT_TRUE(pumpUntil([&] { return voiceRec.completions && bedRec.completions; }, 4s));
  EXPECT_EQ(voiceRec.completions, 1);
  EXPECT_EQ(bedRec.completions, 1);
  // Both advanced side by side, not one after the other.
  EXPECT_GE(voiceRec.positions.size(), 4u);
  EXPECT_GE(bedRec.positions.size(), 4u);
}

TEST_F(AudioPlayerTest, PauseHoldsAndResumeContinues_SeekMovesThePosition) {
  auto player = newPlayer("vtl-voice");
  Recorder rec(*player);
  ASSERT_EQ(run(player->play("audio/tone_1500.wav")), "");
  pumpFor(300ms);
  ASSERT_EQ(run(player->pause()), "");
  EXPECT_EQ(player->state(), PlayerState::paused);
  auto heldAt = get(player->currentPosition());
  ASSERT_TRUE(heldAt.has_value());
  size_t positionsAtPause = rec.positions.size();
  pumpFor(600ms);
  EXPECT_EQ(rec.positions.size(), positionsAtPause);
  EXPECT_EQ(rec.completions, 0);
  auto stillAt = get(player->currentPosition());
  ASSERT_TRUE(stillAt.has_value());
  // While paused the position may drift by at most 30 ms.
  EXPECT_NEAR(double(stillAt->count()), double(heldAt->count()), 30);

  ASSERT_EQ(run(player->seek(1000ms)), "");
  ASSERT_FALSE(rec.positions.empty());
  // A seek while paused reports the target at once, exactly 1000 ms, before any playback.
  EXPECT_EQ(rec.positions.back(), 1000ms) << "the next position is the new one";
  ASSERT_EQ(run(player->resume()), "");
  EXPECT_EQ(player->state(), PlayerState::playing);
  gint64 resumed = g_get_monotonic_time();
  ASSERT_TRUE(pumpUntil([&] { return rec.completions > 0; }, 3s));
  double restMs = (g_get_monotonic_time() - resumed) / 1000.0;
  // 1500 ms source minus the 1000 ms seek target leaves about 500 ms, ±200 ms.
  EXPECT_NEAR(restMs, 500, 200) << "played on from 1000 ms, not from the pause point";
  EXPECT_EQ(rec.completions, 1);
}

// The radio pauses a clip whose play() may still be starting: the pause holds, and resume plays
// the whole clip from its start.
TEST_F(AudioPlayerTest, PauseWhilePlayIsStartingHoldsUntilResume) {
  auto player = newPlayer("vtl-opener");
  Recorder rec(*player);
  vantrel_test::TaskOutcome<void> started;
  engine::TaskScope scope;
  // Spawned rather than awaited, so the pause below can come while play() is still suspended.
  scope.spawn(vantrel_test::record(player->play("audio/tone_800.wav"), &started));
  ASSERT_FALSE(started.done) << "the pause must come while play() still waits";
  ASSERT_EQ(run(player->pause()), "");
  ASSERT_TRUE(pumpUntil([&] { return started.done; }, 2s));
  // play() itself still reports success even though a pause came in meanwhile.
  EXPECT_TRUE(started.value.value_or(false));
  EXPECT_EQ(player->state(), PlayerState::paused);
  pumpFor(1200ms);
  EXPECT_EQ(player->state(), PlayerState::paused);
  EXPECT_EQ(rec.completions, 0) << "a paused clip does not run on to its end";
  ASSERT_EQ(run(player->resume()), "");
  gint64 resumed = g_get_monotonic_time();
  ASSERT_TRUE(pumpUntil([&] { return rec.completions > 0; }, 3s));
  // About the full 800 ms remain after resume, since the clip never advanced while held.
  EXPECT_NEAR((g_get_monotonic_time() - resumed) / 1000.0, 800, 200);
  EXPECT_EQ(rec.completions, 1);
}

// A source that cannot play makes play() fail with the reason, promptly; the player stays usable.
TEST_F(AudioPlayerTest, BadSourcesFailPlayWithoutHanging) {
  ToneServer server;
  auto player = newPlayer("vtl-voice");
  Recorder rec(*player);
  const std::map<std::string, std::string> cases = {
      {"missing asset", "audio/none.wav"},       {"undecodable asset", "audio/garbage.wav"},
      {"HTTP 404", server.url("/nothing.mp3")},  {"refused connection", "http://127.0.0.1:9/x.mp3"},
      {"other scheme", "ftp://127.0.0.1/x.mp3"},
  };
  for (const auto& [what, source] : cases) {
    SCOPED_TRACE(what);
    gint64 started = g_get_monotonic_time();
    auto result = run(player->play(source));
    EXPECT_TRUE(result.starts_with("error: ")) << result;
    // Each failure must come within 5 s, so a source that cannot play is never waited on
    // indefinitely.
    EXPECT_LT((g_get_monotonic_time() - started) / 1000, 5000);
    // After any failure the player is back in stopped, ready for the next source.
    EXPECT_EQ(player->state(), PlayerState::stopped);
  }
  pumpFor(300ms);
  EXPECT_EQ(rec.completions, 0);
  // A good source still plays to one completion after all the failures above.
  ASSERT_EQ(run(player->play("audio/tone_800.wav")), "");
  ASSERT_TRUE(pumpUntil([&] { return rec.completions == 1; }, 3s));
}

TEST_F(AudioPlayerTest, ANewerPlayReplacesAPendingOneAndDisposeEndsThePlayer) {
  auto player = newPlayer("vtl-opener");
  Recorder rec(*player);
  vantrel_test::TaskOutcome<void> first, second;
  engine::TaskScope scope;
  scope.spawn(vantrel_test::record(player->play("audio/tone_1500.wav"), &first));
  // Spawned back to back, so the second play() arrives while the first is still pending.
  scope.spawn(vantrel_test::record(player->play("audio/tone_800.wav"), &second));
  ASSERT_TRUE(pumpUntil([&] { return first.done && second.done; }, 5s));
  EXPECT_TRUE(first.error) << "the replaced play reports that it did not start";
  EXPECT_TRUE(second.value.value_or(false));
  auto length = get(player->duration());
  ASSERT_TRUE(length.has_value());
  // A duration near 800 ms shows the loaded source is the second clip, not the 1500 ms one.
  EXPECT_NEAR(double(length->count()), 800, 40);

  ASSERT_EQ(run(player->dispose()), "");
  EXPECT_EQ(player->state(), PlayerState::disposed);
  // A disposed player refuses play() with an error.
  EXPECT_TRUE(run(player->play("audio/tone_800.wav")).starts_with("error: "));
  pumpFor(1000ms);
  // Neither clip reaches a completion once the player is disposed.
  EXPECT_EQ(rec.completions, 0);
}

// The radio sounds shipped in the bundle: every one the radio bed can pick is there, decodes,
// and lasts as long as its kind should.
class RadioAssetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::GLibLoop::install();
    gst_init(nullptr, nullptr);
    g_setenv("VANTREL_AUDIO_SINK", "fakesink", TRUE);
  }
  // Points at the bundle directory fixed at build time instead of a generated one.
  void SetUp() override { g_setenv("VANTREL_DATA_DIR", VANTREL_TEST_BUNDLE_DATA_DIR, TRUE); }
  plugins::GstAudioPlayers players_;
};

TEST_F(RadioAssetsTest, EveryClipAndBedDecodesWithItsLength) {
  struct Kind {
    std::string what;
    int first, last;
    Millis shortest, longest;
    std::function<std::string(int)> name;
  };
  const std::vector<Kind> kinds = {
      {"music beds", 1, 16, 20000ms, 40000ms,
       [](int n) { return "audio/music/bgm_" + std::to_string(n) + ".m4a"; }},
      {"intro clips", 1, 17, 2000ms, 4000ms,
       [](int n) {
         // Intros 1 to 5 are WAV and the rest MP3, so both decoders are exercised.
         return "audio/intros/intro_" + std::to_string(n) + (n <= 5 ? ".wav" : ".mp3");
       }},
      {"station openers", 1, 11, 5000ms, 9000ms,
       [](int n) { return "audio/digest_openings/open-" + std::to_string(n) + ".m4a"; }},
  };
  auto player = players_.createPlayer("asset-check");
  for (const auto& kind : kinds) {
    std::set<Millis> lengths;
    for (int n = kind.first; n <= kind.last; ++n) {
      auto asset = kind.name(n);
      SCOPED_TRACE(asset);
      // Volume 0.0 keeps the checks silent; play() still has to load and decode the asset.
      ASSERT_EQ(run(player->play(asset, 0.0)), "");
      auto length = get(player->duration());
      ASSERT_TRUE(length.has_value());
      EXPECT_GE(*length, kind.shortest);
      EXPECT_LE(*length, kind.longest);
      lengths.insert(*length);
      // Stopped between assets so each play() starts from a stopped player.
      ASSERT_EQ(run(player->stop()), "");
    }
    // At least four distinct lengths among sixteen beds, so not all beds have the same length.
    if (kind.what == "music beds") EXPECT_GE(lengths.size(), 4u) << "beds differ in length";
  }
}

}  // namespace

// In a fresh process (GStreamer not started by a fixture): making the facility and its players
// does not start GStreamer on the loop thread nor build a pipeline; the first play() waits for
// GStreamer, then builds its playbin and plays.
TEST(AudioFacilityStartDeathTest, PlayersBuildTheirPipelineAfterGStreamerIsUpOnFirstPlay) {
  // The threadsafe style re-executes the test binary for this test alone, so no fixture above has
  // initialised GStreamer in that child. Each failed step exits with its own status from 3 to 9,
  // and exit 0 means every step held: no pipeline at creation, a volume set before any play still
  // builds none, the first play brings GStreamer up and builds the pipeline, and that earlier
  // volume is applied to it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        engine::GLibLoop::install();
        g_setenv("VANTREL_AUDIO_SINK", "fakesink", TRUE);
        auto dir = std::filesystem::temp_directory_path() /
                   ("vantrel-audio-start-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "assets" / "audio");
        std::ofstream(dir / "assets" / "audio" / "tone.wav", std::ios::binary) << wavBytes(300ms);
        g_setenv("VANTREL_DATA_DIR", dir.c_str(), TRUE);
        int status = 0;
        {
          plugins::GstAudioPlayers players;
          auto player =
              std::static_pointer_cast<plugins::GstAudioPlayer>(players.createPlayer("vtl-voice"));
          if (player->hasPipeline()) status = 3;
          if (status == 0 && run(player->setVolume(0.4)) != "") status = 4;
          if (status == 0 && player->hasPipeline()) status = 5;
          if (status == 0 && run(player->play("audio/tone.wav")) != "") status = 6;
          if (status == 0 && !(gst_is_initialized() && player->hasPipeline())) status = 7;
          if (status == 0 && std::abs(player->appliedVolume() - 0.4) > 1e-6) status = 8;
          if (status == 0 && run(players.setGlobalAudioContext({})) != "") status = 9;
          run(player->dispose());
        }
        std::filesystem::remove_all(dir);
        std::exit(status);
      },
      ::testing::ExitedWithCode(0), "");
}
