#include "app/startup.h"

#include <glib.h>

#include <stdexcept>

#include "engine/facilities/audio_player.h"
#include "engine/facilities/window_manager.h"
#include "engine/log.h"

namespace vantrel {
namespace {

engine::Task<void> applyWindowOptions(std::shared_ptr<engine::WindowManager> wm) {
  using engine::TitleBarStyle;
  co_await wm->waitUntilReadyToShow();
  wm->setTitleBarStyle(TitleBarStyle::hidden, true);
  wm->setSize({1300, 820});
  wm->center();
  wm->setMinimumSize({1150, 720});
  wm->setBackgroundColor({0, 0, 0, 0});
  wm->setSkipTaskbar(false);
  wm->setTitle("Vantrel");
  // Final step: our own title bar replaces the system one for good.
  wm->setTitleBarStyle(TitleBarStyle::hidden, false);
  wm->setMinimumSize({1150, 720});
  wm->setSize({1300, 820});
  wm->setTitle("Vantrel");
  wm->show();
  wm->focus();
}

engine::Task<void> setUpWindow(engine::PluginRegistry& registry) {
  try {
    auto wm = registry.find<engine::WindowManager>(engine::WindowManager::kName);
    if (!wm) throw std::runtime_error("no window manager facility is registered");
    co_await wm->ensureInitialized();
    engine::spawn(applyWindowOptions(wm));
  } catch (const std::exception& e) {
    engine::log(std::string("❌ Window manager initialization failed: ") + e.what());
  }
}

GLogWriterOutput logWriter(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  // The standard report first, exactly as GLib would print it.
  GLogWriterOutput out = g_log_writer_default(level, fields, n, nullptr);
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    const char* message = "";
    const char* domain = nullptr;
    for (gsize i = 0; i < n; ++i) {
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0) {
        message = static_cast<const char*>(fields[i].value);
      } else if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0) {
        domain = static_cast<const char*>(fields[i].value);
      }
    }
    std::string line = "❌ ROOT UI ERROR: ";
    if (domain) line += std::string(domain) + ": ";
    engine::log(line + message);
  }
  return out;
}

// The hook is copied into this frame: the work goes on after the start-up sequence (and its
// hooks) are gone.
engine::Task<void> purgeDailyCacheGuarded(std::function<engine::Task<void>()> purge) {
  try {
    co_await purge();
  } catch (const std::exception& e) {
    engine::log(std::string("❌ AppStorage purge failed: ") + e.what());
  }
}

// Not guarded: a failure goes to the hook for errors that escape detached work.
engine::Task<void> runDetached(std::function<engine::Task<void>()> work) {
  co_await work();
}

}  // namespace

void installErrorHooks() {
  static bool installed = false;
  if (!installed) {
    installed = true;
    g_log_set_writer_func(logWriter, nullptr, nullptr);
  }
  engine::setUncaughtErrorHook([](std::exception_ptr error) {
    engine::log("UNCAUGHT PLATFORM ERROR: " + engine::describeException(error));
  });
}

engine::Task<void> configureAudioSession(engine::PluginRegistry& registry) {
  auto players = registry.find<engine::AudioPlayers>(engine::AudioPlayers::kName);
  if (!players) throw std::runtime_error("no audio player facility is registered");
  // Spoken content for media use: the system picks the route, playback takes the audio focus for
  // good and goes on when another sound ducks it.
  engine::AudioContext speech;
  speech.systemChoosesRoute = true;
  speech.takesAudioFocus = true;
  speech.respectsSilentSwitch = false;
  speech.keepsDeviceAwake = true;
  co_await players->setGlobalAudioContext(speech);
}

engine::Task<void> runStartup(StartupHooks hooks) {
  // 1. Bound to the engine by the caller (loop installed, registry at hand).
  auto& registry = hooks.registry ? *hooks.registry : engine::PluginRegistry::instance();

  // 2. Window.
  co_await setUpWindow(registry);

  // 3. Error hooks.
  installErrorHooks();

  // 4. Audio session: speech content, media usage. Playback does not depend on it.
  try {
    if (hooks.configureAudioSession) co_await hooks.configureAudioSession();
    engine::log("✅ Audio service configured for speech playback");
  } catch (const std::exception& e) {
    engine::log(std::string("❌ Audio service initialization failed: ") + e.what());
  }

  // 5. Backend client, then the OAuth redirect listener inside it.
  try {
    engine::log("[Supabase] Initializing Supabase client...");
    if (hooks.initializeBackend) hooks.initializeBackend();
    engine::log("✅ Supabase connected successfully");
    try {
      if (hooks.initializeOAuthListener) co_await hooks.initializeOAuthListener();
    } catch (const std::exception& e) {
      engine::log(std::string("❌ OAuth deep link listener failed: ") + e.what());
    }
  } catch (const std::exception& e) {
    engine::log(std::string("❌ Supabase initialization failed: ") + e.what());
  }

  // 6. Day-bound cache housekeeping, without waiting for it.
  if (hooks.purgeDailyCache) engine::spawn(purgeDailyCacheGuarded(hooks.purgeDailyCache));

  // 7. Read marks, without waiting: the screens listen to the set and see it fill in.
  if (hooks.loadReadMarks) engine::spawn(runDetached(hooks.loadReadMarks));

  // 8. Saved interface language (awaited, not guarded).
  std::string language;
  if (hooks.loadSavedLanguage) language = co_await hooks.loadSavedLanguage();

  // 9. Notification service; a failure leaves it uninitialised and each later notification
  // operation tries again.
  try {
    if (hooks.initializeNotifications) co_await hooks.initializeNotifications(language);
    if (hooks.clearNotificationBadge) co_await hooks.clearNotificationBadge();
  } catch (const std::exception& e) {
    engine::log(std::string("❌ Notification service failed: ") + e.what());
  }

  // 10. Application root.
  if (hooks.startRoot) hooks.startRoot(language);
}

}  // namespace vantrel
