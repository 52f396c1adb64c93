// The app library's entry point: the engine calls vantrel_app_main once the launcher has created
// the window and registered the native plug-ins.

#include <gdkmm/pixbuf.h>
#include <gtkmm.h>

#include "app/core/l10n/language_bloc.h"
#include "app/core/l10n/language_codes.h"
#include "app/core/app_config.h"
#include "app/core/utils/app_storage.h"
#include "app/core/utils/article_read_tracker.h"
#include "app/core/services/notification_service.h"
#include "app/core/services/oauth_deep_link_service.h"
#include "app/data/backend/backend_client.h"
#include "app/data/repositories/app_repository.h"
#include "app/startup.h"
#include "engine/assets.h"
#include "engine/glib_loop.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/view.h"

namespace vantrel {
namespace {

engine::AppHost* g_host = nullptr;

// The first screen's look: the white mark centred on black.
Gtk::Widget* buildSplash() {
  auto* page = Gtk::make_managed<Gtk::EventBox>();
  page->set_name("splash");
  auto css = Gtk::CssProvider::create();
  css->load_from_data("#splash { background-color: #000000; }");
  page->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto* image = Gtk::make_managed<Gtk::Image>();
  try {
    auto pixbuf = Gdk::Pixbuf::create_from_file(engine::assetPath("assets/transp-w.png").string(), 140, 140, true);
    image->set(pixbuf);
  } catch (const Glib::Error& e) {
    engine::log("[SplashScreen] Logo could not be loaded: " + std::string(e.what()));
  }
  image->set_halign(Gtk::ALIGN_CENTER);
  image->set_valign(Gtk::ALIGN_CENTER);
  page->add(*image);
  page->show_all();
  return page;
}

engine::Task<std::string> loadSavedLanguage() {
  const Locale locale = co_await LanguageBloc::loadSavedLocale();
  co_return locale.languageCode();
}

void startRoot(const std::string& languageCode) {
  (void)languageCode;  // the application root takes it over once it exists
  Gtk::Widget* splash = buildSplash();
  g_host->setContent(g_host->view, GTK_WIDGET(splash->gobj()));
}

}  // namespace
}  // namespace vantrel

extern "C" __attribute__((visibility("default"))) void vantrel_app_main(engine::AppHost* host) {
  using namespace vantrel;
  g_host = host;
  // 1. Bind to the engine: the one loop, gtkmm's wrappers over the launcher's GTK.
  engine::GLibLoop::install();
  Gtk::Main::init_gtkmm_internals();

  StartupHooks hooks;
  hooks.registry = &engine::PluginRegistry::instance();
  hooks.configureAudioSession = &configureAudioSession;
  hooks.initializeBackend = [] {
    if (AppConfig::publishableKey().empty()) {
      throw std::runtime_error("no publishable key is configured (VANTREL_BACKEND_KEY)");
    }
    BackendClient::initializeFromConfig();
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
