/*
 * Exercises runStartup through hooks and fake facilities on a fake loop. It checks the order of
 * start-up steps, which steps wait for others, and that failing steps are logged while start-up
 * goes on. The window manager fake records each call as a string and holds readiness on a
 * completer, and the audio fake records its context and completes when told. Harness builds the
 * hooks with flags for failures and delays. run() spawns start-up and drains the loop, leaving
 * pending any step that waits on a completer or on virtual time.
 */
#include "app/startup.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/completer.h"
#include "engine/facilities/audio_player.h"
#include "engine/facilities/window_manager.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "engine/timing.h"
#include "tests/support/uncaught_errors.h"

using engine::Task;
using engine::testing::FakeLoop;
using engine::testing::LogCapture;

namespace {

// Records every call; readiness is under the test's control.
class FakeWindowManager : public engine::WindowManager {
 public:
  // Each call is appended as a short string, such as "size:1300x820", so whole sequences can be
  // compared.
  std::vector<std::string> calls;
  // waitUntilReadyToShow stays pending until the test completes this.
  engine::Completer<void> ready;
  bool failInit = false;

  Task<void> ensureInitialized() override {
    // init is recorded before the optional throw, so a failing initialization still shows in
    // calls.
    calls.push_back("init");
    if (failInit) throw std::runtime_error("no display connection");
    co_return;
  }
  Task<void> waitUntilReadyToShow() override { co_await ready.future(); }
  void setTitleBarStyle(engine::TitleBarStyle s, bool buttons) override {
    calls.push_back(std::string("titleBar:") +
                    (s == engine::TitleBarStyle::hidden ? "hidden" : "normal") +
                    (buttons ? "+buttons" : ""));
  }
  void setSize(engine::WindowSize s) override { calls.push_back(fmt("size", s)); }
  engine::WindowSize size() const override { return {}; }
  void setMinimumSize(engine::WindowSize s) override { calls.push_back(fmt("min", s)); }
  void center() override { calls.push_back("center"); }
  void setBackgroundColor(engine::Rgba c) override {
    // Only an all-zero colour counts as transparent; any other value records bg:other.
    calls.push_back(c.alpha == 0 && c.red == 0 && c.green == 0 && c.blue == 0 ? "bg:transparent"
                                                                              : "bg:other");
  }
  void setSkipTaskbar(bool skip) override { calls.push_back(skip ? "skipTaskbar" : "taskbar"); }
  void setTitle(const std::string& t) override { calls.push_back("title:" + t); }
  std::string title() const override { return ""; }
  void show() override { calls.push_back("show"); }
  void focus() override { calls.push_back("focus"); }
  void minimize() override {}
  void maximize() override {}
  void unmaximize() override {}
  bool isMaximized() const override { return false; }
  void close() override {}
  void startDragging() override {}
  engine::Stream<engine::WindowEvent>& events() override { return events_; }

 private:
  static std::string fmt(const char* what, engine::WindowSize s) {
    return std::string(what) + ":" + std::to_string(int(s.width)) + "x" +
           std::to_string(int(s.height));
  }
  engine::Stream<engine::WindowEvent> events_;
};

// The audio facility's session: records the context it is given; it is ready when the test says
// (the sound system starting in the background).
class FakeAudioSession : public engine::AudioPlayers {
 public:
  std::vector<engine::AudioContext> contexts;
  engine::Completer<void> ready;
  bool fails = false;

  // The session is ready from construction, so start-up normally proceeds; a test that wants to
  // hold it assigns a fresh completer.
  FakeAudioSession() { ready.complete(); }
  std::shared_ptr<engine::AudioPlayer> createPlayer(const std::string&) override {
    // Throws so that any attempt by start-up to create a player fails the test.
    throw std::logic_error("start-up makes no player");
  }
  Task<void> setGlobalAudioContext(engine::AudioContext context) override {
    // The context is recorded before the wait, so a held session still shows what was requested.
    // The failure is thrown only after ready completes.
    contexts.push_back(context);
    co_await ready.future();
    if (fails) throw std::runtime_error("the sound system could not start");
  }
};

struct Harness {
  FakeLoop loop;
  LogCapture log;
  engine::PluginRegistry registry;
  std::shared_ptr<FakeWindowManager> wm = std::make_shared<FakeWindowManager>();
  std::shared_ptr<FakeAudioSession> audio = std::make_shared<FakeAudioSession>();
  bool registerAudio = true;
  // Each entry is one root start with its language, so the size counts how many times the root
  // started.
  std::vector<std::string> rootStartedWith;
  bool audioFails = false;
  bool backendFails = false;
  bool oauthFails = false;
  bool oauthFailsLate = false;  // after its wait
  int oauthTakesMs = 0;         // the start-up link being handled
  bool oauthDone = false;
  int oauthStarts = 0;
  bool notificationsFail = false;
  bool badgeFails = false;
  std::vector<std::string> notificationsInitialisedWith;
  int badgeClears = 0;

  // Every hook captures this, so the Harness must outlive the spawned start-up task.
  vantrel::StartupHooks hooks() {
    vantrel::StartupHooks h;
    h.registry = &registry;
    h.configureAudioSession = [this] {
      // audioFails is copied into the session when the hook runs, after the test has set it. The
      // real configureAudioSession then looks the facility up in the registry, so leaving it
      // unregistered exercises the missing-facility path.
      audio->fails = audioFails;
      if (registerAudio) registry.add(engine::AudioPlayers::kName, audio);
      return vantrel::configureAudioSession(registry);
    };
    h.initializeBackend = [this] {
      // A backend failure is thrown at once, before any wait.
      if (backendFails) throw std::runtime_error("bad project URL");
    };
    h.initializeOAuthListener = [this]() -> Task<void> {
      ++oauthStarts;
      // An early failure throws before any wait, and a late failure comes only after oauthTakesMs
      // of virtual time. oauthDone marks a listener that finished.
      if (oauthFails) throw std::runtime_error("no link facility");
      if (oauthTakesMs > 0) co_await engine::delay(engine::Millis(oauthTakesMs));
      if (oauthFailsLate) throw std::runtime_error("start-up link unreadable");
      oauthDone = true;
    };
    // The saved language is always "es" unless a test replaces this hook.
    h.loadSavedLanguage = []() -> Task<std::string> { co_return "es"; };
    h.initializeNotifications = [this](std::string code) -> Task<void> {
      notificationsInitialisedWith.push_back(code);
      if (notificationsFail) throw std::runtime_error("no notification service on the bus");
      co_return;
    };
    h.clearNotificationBadge = [this]() -> Task<void> {
      ++badgeClears;
      if (badgeFails) throw std::runtime_error("badge refused");
      co_return;
    };
    // startRoot only records the language, so tests can check both when the root started and with
    // what.
    h.startRoot = [this](const std::string& code) { rootStartedWith.push_back(code); };
    return h;
  }
  void run() {
    engine::spawn(vantrel::runStartup(hooks()));
    loop.runUntilIdle();
  }
};

}  // namespace

TEST(Startup, AppliesWindowOptionsOnceReadyAndReachesTheRoot) {
  Harness h;
  h.registry.add(engine::WindowManager::kName, h.wm);
  h.run();
  // The root starts with the saved language while the window is not yet ready, and only
  // ensureInitialized has run.
  EXPECT_EQ(h.rootStartedWith, std::vector<std::string>{"es"})
      << "root does not wait for the window";
  EXPECT_EQ(h.wm->calls, std::vector<std::string>{"init"});
  EXPECT_EQ(h.log.lines(),
            (std::vector<std::string>{"✅ Audio service configured for speech playback",
                                      "[Supabase] Initializing Supabase client...",
                                      "✅ Supabase connected successfully"}));
  EXPECT_EQ(h.oauthStarts, 1);

  h.wm->ready.complete();
  h.loop.runUntilIdle();
  // After readiness the window options are applied in this exact order, ending with show and
  // focus; the size, minimum size and title calls each appear twice.
  EXPECT_EQ(h.wm->calls,
            (std::vector<std::string>{"init", "titleBar:hidden+buttons", "size:1300x820", "center",
                                      "min:1150x720", "bg:transparent", "taskbar", "title:Vantrel",
                                      "titleBar:hidden", "min:1150x720", "size:1300x820",
                                      "title:Vantrel", "show", "focus"}));
}

TEST(Startup, FailingStepsAreLoggedAndStartUpGoesOn) {
  struct Case {
    const char* name;
    bool registerWm;
    bool wmInitFails;
    bool audioFails;
    bool backendFails;
    bool oauthFails;
    std::vector<std::string> expectedLines;
    int oauthStarts;
  };
  const std::string audioOk = "✅ Audio service configured for speech playback";
  const std::string backendStart = "[Supabase] Initializing Supabase client...";
  const std::string backendOk = "✅ Supabase connected successfully";
  // Each row lists the log lines expected, in order. A failed step replaces its success line with
  // one failure line, and a failed backend also means the OAuth listener is never started.
  const std::vector<Case> cases = {
      {"no window facility",
       false,
       false,
       false,
       false,
       false,
       {"❌ Window manager initialization failed: no window manager facility is registered",
        audioOk, backendStart, backendOk},
       1},
      {"window facility throws",
       true,
       true,
       false,
       false,
       false,
       {"❌ Window manager initialization failed: no display connection", audioOk, backendStart,
        backendOk},
       1},
      {"audio fails",
       true,
       false,
       true,
       false,
       false,
       {"❌ Audio service initialization failed: the sound system could not start", backendStart,
        backendOk},
       1},
      {"backend fails: no OAuth listener",
       true,
       false,
       false,
       true,
       false,
       {audioOk, backendStart, "❌ Supabase initialization failed: bad project URL"},
       0},
      {"OAuth listener fails",
       true,
       false,
       false,
       false,
       true,
       {audioOk, backendStart, backendOk, "❌ OAuth deep link listener failed: no link facility"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.audioFails = c.audioFails;
    h.backendFails = c.backendFails;
    h.oauthFails = c.oauthFails;
    h.wm->failInit = c.wmInitFails;
    if (c.registerWm) h.registry.add(engine::WindowManager::kName, h.wm);
    h.run();
    EXPECT_EQ(h.log.lines(), c.expectedLines);
    EXPECT_EQ(h.oauthStarts, c.oauthStarts);
    // Whatever fails, the root is started exactly once.
    EXPECT_EQ(h.rootStartedWith.size(), 1u);
  }
}

TEST(Startup, TheAudioSessionIsAwaitedThroughTheAudioFacilityBeforeTheBackend) {
  Harness h;
  // A fresh completer holds the session inside setGlobalAudioContext.
  h.audio->ready = engine::Completer<void>();  // the sound system is still starting
  h.registry.add(engine::WindowManager::kName, h.wm);
  h.run();
  ASSERT_EQ(h.audio->contexts.size(), 1u);
  const engine::AudioContext& speech = h.audio->contexts[0];
  // The speech context lets the system route output, takes audio focus, ignores the silent switch
  // and keeps the device awake.
  EXPECT_TRUE(speech.systemChoosesRoute);
  EXPECT_TRUE(speech.takesAudioFocus);
  EXPECT_FALSE(speech.respectsSilentSwitch);
  EXPECT_TRUE(speech.keepsDeviceAwake);
  // The empty log shows that the backend step had not started, so it waits on the audio session.
  EXPECT_TRUE(h.log.lines().empty()) << "the backend started before the audio session was ready";
  EXPECT_TRUE(h.rootStartedWith.empty());

  h.audio->ready.complete();
  h.loop.runUntilIdle();
  EXPECT_EQ(h.log.lines(),
            (std::vector<std::string>{"✅ Audio service configured for speech playback",
                                      "[Supabase] Initializing Supabase client...",
                                      "✅ Supabase connected successfully"}));
  EXPECT_EQ(h.rootStartedWith, std::vector<std::string>{"es"});
}

TEST(Startup, WithoutAnAudioFacilityTheSessionFailureIsLoggedAndStartUpGoesOn) {
  Harness h;
  h.registerAudio = false;
  h.registry.add(engine::WindowManager::kName, h.wm);
  // With no audio facility registered, the audio failure line comes first, ahead of the backend
  // lines.
  h.run();
  ASSERT_FALSE(h.log.lines().empty());
  EXPECT_EQ(h.log.lines()[0],
            "❌ Audio service initialization failed: no audio player facility is registered");
  EXPECT_EQ(h.rootStartedWith, std::vector<std::string>{"es"});
}

TEST(Startup, TheOAuthListenerIsAwaitedBeforeTheLaterSteps) {
  for (bool failsLate : {false, true}) {
    SCOPED_TRACE(failsLate ? "fails after its wait" : "succeeds");
    Harness h;
    h.registry.add(engine::WindowManager::kName, h.wm);
    // The listener waits 85 ms of virtual time, and the root must not start until then, whether
    // the listener ends well or throws.
    h.oauthTakesMs = 85;
    h.oauthFailsLate = failsLate;
    h.run();
    EXPECT_TRUE(h.rootStartedWith.empty()) << "the start-up link is still being handled";
    h.loop.advance(engine::Millis(85));
    EXPECT_EQ(h.oauthDone, !failsLate);
    EXPECT_EQ(h.rootStartedWith, std::vector<std::string>{"es"});
    EXPECT_EQ(h.log.contains("❌ OAuth deep link listener failed: start-up link unreadable"),
              failsLate);
  }
}

TEST(Startup, ErrorsEscapingDetachedWorkAreLoggedAndTheLoopGoesOn) {
  vantrel_test::KeepUncaughtErrorHook keepHook;  // the app's hooks replace the test's
  Harness h;
  h.run();
  engine::spawn([]() -> Task<void> {
    // The completer is destroyed when this lambda returns, so awaiting its future fails; the log
    // shows that failure under the "Bad state" prefix.
    auto orphan = [] {
      engine::Completer<void> c;
      return c.future();
    }();
    co_await orphan;  // its completer is gone: fails with BrokenPromise
  }());
  engine::spawn([]() -> Task<void> {
    throw std::runtime_error("late failure");
    co_return;
  }());
  h.loop.runUntilIdle();
  EXPECT_TRUE(h.log.contains("UNCAUGHT PLATFORM ERROR: late failure"));
  EXPECT_TRUE(h.log.containsPrefix("UNCAUGHT PLATFORM ERROR: Bad state"));
  bool ranAfter = false;
  // A callback posted after both failures still runs, which shows the loop survived them.
  h.loop.post([&] { ranAfter = true; });
  h.loop.runUntilIdle();
  EXPECT_TRUE(ranAfter);
}

TEST(Startup, GtkCriticalsAreReportedAsRootErrors) {
  vantrel_test::KeepUncaughtErrorHook keepHook;
  Harness h;
  // After installErrorHooks, a GLib critical message is logged as a root UI error with its
  // formatted text.
  vantrel::installErrorHooks();
  g_critical("widget %s misbehaved", "x");
  EXPECT_TRUE(h.log.contains("❌ ROOT UI ERROR: widget x misbehaved"));
}

TEST(Startup, CachePurgeAndReadMarksStartWithoutHoldingUpTheRoot) {
  Harness h;
  h.registry.add(engine::WindowManager::kName, h.wm);
  engine::Completer<void> purgeGate;
  engine::Completer<void> marksGate;
  std::vector<std::string> order;
  auto hooks = h.hooks();
  hooks.purgeDailyCache = [&]() -> Task<void> {
    order.push_back("purge");
    co_await purgeGate.future();
    order.push_back("purge done");
  };
  hooks.loadReadMarks = [&]() -> Task<void> {
    order.push_back("marks");
    co_await marksGate.future();
    order.push_back("marks done");
  };
  hooks.loadSavedLanguage = [&]() -> Task<std::string> {
    order.push_back("language");
    co_return "uk";
  };
  engine::spawn(vantrel::runStartup(std::move(hooks)));
  h.loop.runUntilIdle();
  // Purge and read marks start, in that order, before the language is loaded, and the root starts
  // while both gates are still closed.
  EXPECT_EQ(order, (std::vector<std::string>{"purge", "marks", "language"}));
  EXPECT_EQ(h.rootStartedWith, std::vector<std::string>{"uk"});

  marksGate.complete();
  purgeGate.complete();
  h.loop.runUntilIdle();
  // The done entries follow the order in which the gates were completed, marks before purge, not
  // the order in which the tasks started.
  EXPECT_EQ(order,
            (std::vector<std::string>{"purge", "marks", "language", "marks done", "purge done"}));
  EXPECT_FALSE(h.log.containsPrefix("❌"));
}

TEST(Startup, AFailingCachePurgeIsLoggedAfterTheRootStarted) {
  Harness h;
  engine::Completer<void> gate;
  auto hooks = h.hooks();
  hooks.purgeDailyCache = [&]() -> Task<void> {
    co_await gate.future();
    throw std::runtime_error("read-only file system");
  };
  engine::spawn(vantrel::runStartup(std::move(hooks)));
  h.loop.runUntilIdle();
  EXPECT_EQ(h.rootStartedWith.size(), 1u);
  gate.complete();
  h.loop.runUntilIdle();
  // The purge failure is the last line, logged after the root had already started.
  EXPECT_EQ(h.log.lines().back(), "❌ AppStorage purge failed: read-only file system");
}

TEST(Startup, NotificationStepIsGuardedAndSkipsTheBadgeWhenInitialisationFails) {
  struct Case {
    bool initFails;
    bool badgeFails;
    int badgeClears;
    std::string line;  // empty: no failure line
  };
  const std::vector<Case> cases = {
      {false, false, 1, ""},
      {true, false, 0, "❌ Notification service failed: no notification service on the bus"},
      {false, true, 1, "❌ Notification service failed: badge refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Harness h;
    h.registry.add(engine::WindowManager::kName, h.wm);
    h.notificationsFail = c.initFails;
    h.badgeFails = c.badgeFails;
    h.run();
    EXPECT_EQ(h.notificationsInitialisedWith, std::vector<std::string>{"es"})
        << "initialised with the saved language";
    // A failed initialisation skips clearing the badge, while a failing badge clear is logged
    // under the same notification prefix.
    EXPECT_EQ(h.badgeClears, c.badgeClears);
    EXPECT_EQ(h.rootStartedWith, std::vector<std::string>{"es"}) << "start-up goes on";
    const auto lines = h.log.lines();
    // rfind with position 0 tests whether a line starts with the prefix. A failing case expects
    // exactly one such line, and the passing case expects none.
    const auto failures = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("❌ Notification service failed: ", 0) == 0;
    });
    EXPECT_EQ(failures, c.line.empty() ? 0 : 1);
    if (!c.line.empty()) EXPECT_TRUE(h.log.contains(c.line));
  }
}
