// The app library's entry point: the engine calls vantrel_app_main once the launcher has created
// the window and registered the native plug-ins.

#include <gdkmm/pixbuf.h>
#include <gtkmm.h>

#include "app/core/app_config.h"
#include "app/core/l10n/language_bloc.h"
#include "app/core/l10n/language_codes.h"
#include "app/core/services/audio_player_handler.h"
#include "app/core/services/notification_service.h"
#include "app/core/services/oauth_deep_link_service.h"
#include "app/core/services/system_resume_watch.h"
#include "app/core/utils/app_storage.h"
#include "app/core/utils/article_read_tracker.h"
#include "app/data/backend/backend_client.h"
#include "app/data/repositories/app_repository.h"
#include "app/my_app.h"
#include "app/startup.h"
#include "engine/assets.h"
#include "engine/glib_loop.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/view.h"

namespace vantrel {
namespace {

engine::AppHost* g_host = nullptr;

engine::Task<std::string> loadSavedLanguage() {
  const Locale locale = co_await LanguageBloc::loadSavedLocale();
  co_return locale.languageCode();
}

std::unique_ptr<MyApp>& root() {
  static std::unique_ptr<MyApp> app;
  return app;
}

// Waking from sleep: the session is checked against the wall clock at once.
std::unique_ptr<SystemResumeWatch>& resumeWatch() {
  static std::unique_ptr<SystemResumeWatch> watch;
  return watch;
}

void startRoot(const std::string& languageCode) {
  if (!g_host) return;  // the app was told to exit while it was starting
  root() = std::make_unique<MyApp>(localeFromLanguageCode(languageCode));
  Gtk::Widget& content = root()->root();
  g_host->setContent(g_host->view, GTK_WIDGET(content.gobj()));
  content.show();
}

}  // namespace
}  // namespace vantrel

// The engine calls this before the window and the main loop go away: the root and everything it
// holds end while GTK, the loop and the plug-ins are still there, and no detached task runs on
// into a process that is shutting down.
extern "C" __attribute__((visibility("default"))) void vantrel_app_exit() {
  using namespace vantrel;
  root().reset();
  resumeWatch().reset();
  AudioPlayerHandler::instance()->disconnectController();
  AudioPlayerHandler::instance()->attachSession(nullptr);
  engine::cancelDetachedTasks();
  g_host = nullptr;
}

extern "C" __attribute__((visibility("default"))) void vantrel_app_main(engine::AppHost* host) {
  using namespace vantrel;
  g_host = host;
  // 1. Bind to the engine: the one loop, gtkmm's wrappers over the launcher's GTK.
  engine::GLibLoop::install();
  Gtk::Main::init_gtkmm_internals();

  StartupHooks hooks;
  hooks.registry = &engine::PluginRegistry::instance();
  hooks.configureAudioSession = [] {
    return configureAudioSession(engine::PluginRegistry::instance());
  };
  hooks.initializeBackend = [] {
    if (AppConfig::publishableKey().empty()) {
      throw std::runtime_error("no publishable key is configured (VANTREL_BACKEND_KEY)");
    }
    BackendClient::initializeFromConfig();
    resumeWatch() = std::make_unique<SystemResumeWatch>([] {
      engine::log("[Resume] the machine woke up: checking the session's expiry");
      if (BackendClient::isInitialized()) BackendClient::instance().auth().checkExpiryNow();
    });
  };
  hooks.initializeOAuthListener = []() -> engine::Task<void> {
    auto service = OAuthDeepLinkService::instance();
    // Provider sign-ins wait on this listener for the browser's redirect.
    AppRepository::instance().setOAuthWaiter(service);
    co_await service->initialize();
  };
  hooks.purgeDailyCache = &AppStorage::purgeStaleDailyCache;
  hooks.loadReadMarks = &ArticleReadTracker::ensureLoaded;
  hooks.loadSavedLanguage = &loadSavedLanguage;
  hooks.initializeNotifications = [](std::string languageCode) {
    return NotificationService::instance().initialize(std::move(languageCode));
  };
  hooks.clearNotificationBadge = [] { return NotificationService::instance().clearBadgeCount(); };
  hooks.startRoot = &startRoot;
  engine::spawn(runStartup(std::move(hooks)));
}
