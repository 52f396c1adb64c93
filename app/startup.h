#pragma once
// The library's start-up sequence, from binding to the engine up to handing over to the
// application root. Each step is guarded so that a missing facility never keeps the program from
// reaching its first screen.

#include <functional>
#include <memory>
#include <string>

#include "engine/plugin_registry.h"
#include "engine/task.h"

namespace vantrel {

struct StartupHooks {
  engine::PluginRegistry* registry = nullptr;
  // Configures the audio session; throws on failure.
  std::function<engine::Task<void>()> configureAudioSession;
  // Initialises the backend client (project URL, publishable key, PKCE, auto refresh, stored
  // session restored in the background); throws on failure.
  std::function<void()> initializeBackend;
  // Starts listening for OAuth redirects (awaited: the link the program was started with is handled
  // first); throws on failure. Not called when the backend failed.
  std::function<engine::Task<void>()> initializeOAuthListener;
  // Empties the day-bound cache on a new day; started without waiting, a failure is logged.
  std::function<engine::Task<void>()> purgeDailyCache;
  // Loads the read-article marks; started without waiting.
  std::function<engine::Task<void>()> loadReadMarks;
  // Reads the saved interface language code (may be empty).
  std::function<engine::Task<std::string>()> loadSavedLanguage;
  // Initialises the notification service with the language code of step 8 (the daily reminder is
  // scheduled in it); throws on failure.
  std::function<engine::Task<void>(std::string languageCode)> initializeNotifications;
  // Clears the application badge; throws on failure. Not called when the initialisation failed.
  std::function<engine::Task<void>()> clearNotificationBadge;
  // Builds the application root with the initial language code.
  std::function<void(const std::string& languageCode)> startRoot;
};

// Installs the two process-wide error hooks: GTK criticals and warnings, and errors that escape
// detached work. Both log and let the process go on.
void installErrorHooks();

// Runs the whole sequence; the returned task finishes once the root has been started (the window
// options go on by themselves).
engine::Task<void> runStartup(StartupHooks hooks);

// The audio facility's session set up for spoken content; throws std::runtime_error when there is
// no audio facility or its sound system cannot start.
engine::Task<void> configureAudioSession(engine::PluginRegistry& registry);

}  // namespace vantrel
