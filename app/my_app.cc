/*
 * Builds the app's root. It owns the long-lived controllers (language, playback, authentication,
 * profile, saved items, originals and theme), gathers them into an AppScope, and wires them to the
 * window, the CSS theme and the page navigator. Start-up shows a splash screen whose router moves
 * to the main screen, login or onboarding. The main screen then asks buildDesktop for the desktop,
 * whose columns are built over plain-function ports. A feed request may be started ahead of the
 * desktop and is handed to the feed column if it still matches. The destructor cuts every callback
 * into this object before it closes the controllers.
 */
#include "app/my_app.h"

#include "app/core/app_config.h"
#include "app/core/l10n/language_codes.h"
#include "app/core/services/audio_player_handler.h"
#include "app/core/services/notification_service.h"
#include "app/core/services/oauth_deep_link_service.h"
#include "app/core/services/radio_bed_service.h"
#include "app/core/shortcuts/app_shortcuts.h"
#include "app/core/shortcuts/shortcuts_window.h"
#include "app/core/utils/article_listen_progress.h"
#include "app/core/utils/audio_settings_prefs.h"
#include "app/core/utils/digest_prefs.h"
#include "app/core/utils/onboarding_prefs.h"
#include "app/data/backend/backend_client.h"
#include "app/data/models/app_regions.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/auth/presentation/pages/account_flow.h"
#include "app/features/desktop/presentation/desktop_dock.h"
#include "app/features/desktop/presentation/desktop_main_screen.h"
#include "app/features/digests/presentation/widgets/background_music_tile.h"
#include "app/features/digests/presentation/widgets/full_player_page.h"
#include "app/features/digests/presentation/widgets/mini_audio_player.h"
#include "app/features/digests/presentation/widgets/player_ports.h"
#include "app/features/digests/presentation/widgets/queue_mix_selector.h"
#include "app/features/feed/presentation/feed_radio.h"
#include "app/features/feed/presentation/pages/feed_details_page.h"
#include "app/features/feed/presentation/pages/feed_page.h"
#include "app/features/feed/presentation/pages/originals_page.h"
#include "app/features/feed/presentation/share/share_sheet.h"
#include "app/features/profile/presentation/pages/profile_page.h"
#include "app/features/profile/presentation/settings_rules.h"
#include "app/features/saved/presentation/pages/saved_page.h"
#include "app/features/segments/presentation/pages/segments_page.h"
#include "app/main_screen.h"
#include "app/splash_screen.h"
#include "engine/facilities/media_session.h"
#include "engine/facilities/url_launcher.h"
#include "engine/facilities/window_manager.h"
#include "engine/log.h"
#include "engine/plugin_registry.h"

namespace vantrel {

namespace {

std::vector<std::string> regionsOf(const ProfileState& profile) {
  // An empty or unrecognised region, for which normalize returns nothing, gives an empty list;
  // otherwise the list holds one element.
  auto region = AppRegions::normalize(profile.preferredRegion);
  if (!region) return {};
  return {*region};
}

// A column page that is not built yet: a quiet title that follows the language, so the column
// never looks broken.
class ComingPage : public Gtk::Box {
 public:
  using Title = std::string_view (AppLocalizations::*)() const;
  // title is a member-function pointer into AppLocalizations, so the label re-reads the same text
  // from whichever localisation the new locale selects.
  ComingPage(Title title, LanguageBloc& language) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
    set_valign(Gtk::ALIGN_CENTER);
    icon_.set_from_icon_name("audio-headphones-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon_.set_pixel_size(48);
    icon_.set_opacity(0.25);
    label_.get_style_context()->add_class("vt-body-medium");
    pack_start(icon_, false, false);
    pack_start(label_, false, false);
    auto apply = [this, title](const Locale& locale) {
      label_.set_text(std::string((lookupAppLocalizations(locale).*title)()));
    };
    // The text is applied once now, so the label is filled before any language change arrives.
    apply(language.state().locale);
    sub_ = language.listen([apply](const LanguageState& s) { apply(s.locale); });
    show_all_children();
  }

 private:
  Gtk::Image icon_;
  Gtk::Label label_;
  engine::Subscription sub_;
};

// A port that calls back on every state a controller publishes.
template <class Bloc>
std::function<engine::Subscription(std::function<void()>)> changesOf(Bloc* bloc) {
  // The controller's state is dropped: callers only learn that something changed, and they re-read
  // what they need.
  return [bloc](std::function<void()> fn) { return bloc->listen([fn](const auto&) { fn(); }); };
}

// The item is in the listener's digest.
bool savedHas(const SavedBloc& saved, const std::string& id) {
  const auto* loaded = std::get_if<SavedLoaded>(&saved.state());
  // Any state other than SavedLoaded, such as loading or an error, counts as not saved.
  return loaded && loaded->savedIds.count(id) > 0;
}

// What the feed's screens read and send: the app's controllers behind plain functions.
FeedPagePorts feedPortsFor(const AppScope& scope, DesktopArticleSelection* selection,
                           std::function<void(const FeedItemPtr&)> openReader) {
  // The controllers are copied out as raw pointers, so the lambdas do not capture the scope
  // itself; the controllers must outlive the ports.
  auto* language = scope.language;
  auto* profileBloc = scope.profile;
  auto* playback = scope.playback;
  auto* saved = scope.saved;
  return FeedPagePorts{
      .texts = [language]() -> const AppLocalizations& {
        return lookupAppLocalizations(language->state().locale);
      },
      .listenLanguage = changesOf(language),
      .profileFilters =
          [profileBloc] {
            // The filters are read fresh on each call, so the feed page sees profile edits when
            // listenProfile tells it to read again.
            const auto& p = profileBloc->state();
            return FeedProfileFilters{p.selectedCategories, p.preferredRegion};
          },
      .listenProfile = changesOf(profileBloc),
      .playback = [playback] { return playback->state(); },
      .listenPlayback = changesOf(playback),
      .sendPlayback = [playback](PlaybackEvent e) { playback->add(std::move(e)); },
      .isSaved = [saved](const std::string& id) { return savedHas(*saved, id); },
      .listenSaved = changesOf(saved),
      .toggleSaved = [saved](const FeedItemPtr& item) { saved->add(ToggleSaved{item}); },
      .share =
          [share = scope.share](const FeedItemPtr& item) {
            // With no share hub in the scope, the share action does nothing.
            if (share) share->showArticleShareSheet(item);
          },
      .selection = selection,
      .openReader = std::move(openReader),
  };
}

// What the feed column asks the backend for: the app language and the profile's filters.
LoadFeed feedRequestFor(const AppScope& scope) {
  // The categories are copied into a vector in the order the profile's container yields them. The
  // region list holds at most one normalised region.
  const auto& profile = scope.profile->state();
  return LoadFeed{std::string(scope.language->state().locale.languageCode()),
                  std::vector<std::string>(profile.selectedCategories.begin(),
                                           profile.selectedCategories.end()),
                  regionsOf(profile)};
}

bool sameRequest(const LoadFeed& a, const LoadFeed& b) {
  // All three fields must match, so any change in language, categories or region makes a feed
  // started ahead unusable.
  return a.languageCode == b.languageCode && a.categories == b.categories && a.regions == b.regions;
}

// Whose feed the desktop shows: the signed-in listener's id, or nothing for a guest.
std::optional<std::string> feedOwner(const AppScope& scope) {
  const auto& user = scope.auth->state().user;
  // A guest and a signed-out user both give nullopt, so a feed fetched for a guest is reused only
  // by a guest.
  return user ? std::optional(user->id) : std::nullopt;
}

// The feed column owns its controller: a new desktop screen loads the feed again, unless the
// feed started ahead of it (see MyApp::startFeedAhead) asked for what it would ask for now.
class FeedColumn : public Gtk::Box {
 public:
  FeedColumn(const AppScope& scope, FeedPagePorts ports, FeedPage** out, FeedBloc** feedOut,
             FeedAhead ahead) {
    LoadFeed request = feedRequestFor(scope);
    // The feed started ahead is adopted only if it exists, belongs to the same owner and asked for
    // the same language, categories and regions. For example, a switch from en to de between the
    // start and this point fails the check, and the feed is loaded again.
    if (ahead.feed && ahead.owner == feedOwner(scope) && sameRequest(ahead.request, request)) {
      feed_ = std::move(ahead.feed);
    } else {
      // A feed started ahead that does not fit is closed, not left running.
      if (ahead.feed) ahead.feed->close();
      feed_ = std::make_unique<FeedBloc>();
      feed_->add(std::move(request));
    }
    *feedOut = feed_.get();
    // The out-parameters give MyApp raw pointers to the column's controller and page;
    // onDesktopGone clears them when the desktop is destroyed.
    page_ = std::make_unique<FeedPage>(*feed_, std::move(ports));
    *out = page_.get();
    pack_start(*page_, true, true);
    page_->show();
  }
  ~FeedColumn() override {
    // The page is destroyed before its controller is closed, because the page was built over that
    // controller.
    page_.reset();
    feed_->close();
  }

 private:
  std::unique_ptr<FeedBloc> feed_;
  std::unique_ptr<FeedPage> page_;
};

}  // namespace

MyApp::MyApp(Locale initialLocale) {
  // The language controller comes first because the playback controller, the saved-items callback
  // and the share hub all read it.
  language_ = std::make_unique<LanguageBloc>(initialLocale);
  PlaybackBloc::Services services;
  services.media = AudioPlayerHandler::instance();
  playback_ = std::make_unique<PlaybackBloc>(initialLocale.languageCode(),
                                             language_->languageCodes(), std::move(services));
  // The audio handler follows playback states and is attached to the registry's media session; the
  // exit hook in main.cc detaches both.
  mediaFollow_ = AudioPlayerHandler::instance()->follow(*playback_);
  AudioPlayerHandler::instance()->attachSession(
      engine::PluginRegistry::instance().find<engine::MediaSession>(engine::MediaSession::kName));
  auth_ = std::make_unique<auth::AuthBloc>();
  profile_ = std::make_unique<ProfileBloc>();
  SavedBlocDependencies savedDeps;
  savedDeps.appLanguage = [language = language_.get()] {
    return language->state().locale.languageCode();
  };
  saved_ = std::make_unique<SavedBloc>(std::move(savedDeps));
  originals_ = std::make_unique<OriginalsBloc>();
  // The scope holds plain pointers to members of this object, so nothing handed the scope may
  // outlive MyApp.
  scope_ = AppScope{&theme_,        language_.get(), playback_.get(),  auth_.get(),
                    profile_.get(), saved_.get(),    originals_.get(), &overlay_};
  scope_.openFullPlayer = [this] { openFullPlayer(); };

  share_ = std::make_unique<ShareHub>(
      overlay_, [this] { return std::string(language_->state().locale.languageCode()); });
  scope_.share = share_.get();

  css_ = Gtk::CssProvider::create();
  // The provider sits at application priority on the default screen. applyTheme reloads it in
  // place, and the destructor removes it.
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // This call must come after css_ is created, because applyTheme loads the stylesheet into it.
  applyTheme(theme_.state().mode);

  auto window =
      engine::PluginRegistry::instance().find<engine::WindowManager>(engine::WindowManager::kName);
  // The title bar gets the registry's window-manager facility and the current texts; later
  // language changes reach it through applyLanguage.
  titleBar_ = std::make_unique<DesktopTitleBar>(window.get(), texts());
  column_.get_style_context()->add_class("vt-page");
  column_.pack_start(*titleBar_, false, false);
  column_.pack_start(navigator_, true, true);
  // The overlay wraps the title bar and the navigator, so its snack bars and dialogs appear above
  // every page.
  overlay_.setContent(column_);
  column_.show_all();

  themeSub_ = theme_.listen([this](const ThemeState& s) { applyTheme(s.mode); });
  languageSub_ = language_->listen([this](const LanguageState& s) { applyLanguage(s.locale); });
  savedSub_ = saved_->listen([this](const SavedState& s) {
    // Only SavedError states are forwarded. The stream feeds MainScreen's savedErrors port, which
    // shows each message as an error snack bar.
    if (const auto* error = std::get_if<SavedError>(&s)) savedErrors_.add(error->message);
  });
  playbackSub_ = playback_->listen([this](const PlaybackState& s) {
    // dock_ is null until a desktop is built and again after it is destroyed, so states published
    // then reach no dock.
    if (dock_) dock_->setPlaybackState(s);
  });
  // The saved items are requested at once, in the language the app started with.
  saved_->add(LoadSavedItems{initialLocale.languageCode()});

  // The accounts must exist before the splash router runs, because its navigate callback calls
  // accounts_ for login and onboarding.
  buildAccounts();

  SplashRouter::Ports ports{
      .authState = [this] { return auth_->state(); },
      .listenAuth =
          [this](std::function<void(const auth::AuthState&)> fn) {
            return auth_->listen(std::move(fn));
          },
      .requestAuthCheck = [this] { auth_->add(auth::AuthCheckRequested{}); },
      .onboardingSeen = [] { return OnboardingPrefs::isSeen(); },
      .navigate =
          [this](SplashTarget target) {
            // The feed's request leaves now, so that its answer is on its way while the
            // desktop is being made.
            if (target == SplashTarget::main) startFeedAhead();
            // The page switch runs on a later idle turn, after the splash screen's callback has
            // returned.
            Glib::signal_idle().connect_once([this, target] {
              switch (target) {
                case SplashTarget::main:
                  showMain();
                  return;
                case SplashTarget::login:
                  navigator_.replace(accounts_->makeLogin());
                  return;
                case SplashTarget::onboarding:
                  navigator_.replace(accounts_->makeOnboarding());
                  return;
              }
            });
          },
  };
  navigator_.push(std::make_unique<SplashScreen>(std::move(ports)), PageTransition::none);

  // The false argument connects before the default handler, so keys are caught on the overlay
  // until it is realised; then the connection moves to the top-level window.
  keys_ = overlay_.signal_key_press_event().connect(sigc::mem_fun(*this, &MyApp::onKey), false);
  overlay_.signal_realize().connect([this] {
    if (auto* top = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel())) {
      // The overlay connection is dropped first, so a key is not handled by both connections.
      keys_.disconnect();
      keys_ = top->signal_key_press_event().connect(sigc::mem_fun(*this, &MyApp::onKey), false);
      // The window coming back to the front is the desktop's "resumed": open sheets re-read
      // what may have changed outside the app meanwhile.
      activeWatch_.disconnect();
      activeWatch_ = top->property_is_active().signal_changed().connect([this, top] {
        // Each activation of the window publishes on resumed_, which the settings page hears
        // through listenResumed.
        if (top->is_active()) resumed_.add(0);
      });
    }
  });
}

MyApp::~MyApp() {
  // Teardown happens in three steps. First, callbacks that reach this object are cut: keys, the
  // share hub, the settings page's callback, destroy watches and subscriptions. Next, the raw
  // widget pointers are dropped. Last, each controller is closed and the CSS provider leaves the
  // screen.
  keys_.disconnect();
  scope_.share = nullptr;
  share_.reset();
  activeWatch_.disconnect();
  // The settings page's gone callback is replaced by an empty one, so it cannot write into this
  // object after destruction.
  if (settingsPage_) settingsPage_->setOnGone({});
  settingsPage_ = nullptr;
  settingsPanel_ = nullptr;
  // Each watch is unregistered from its desktop, so onDesktopGone never runs with a dangling app
  // pointer.
  for (auto& watch : desktopWatches_) watch.desktop->remove_destroy_notify_callback(&watch);
  desktopWatches_.clear();
  themeSub_ = {};
  languageSub_ = {};
  savedSub_ = {};
  playbackSub_ = {};
  desktop_ = nullptr;
  dock_ = nullptr;
  feedPage_ = nullptr;
  feedSettled_ = {};
  feed_ = nullptr;
  // A feed started ahead that no desktop took is closed here too.
  if (feedAhead_.feed) feedAhead_.feed->close();
  originals_->close();
  saved_->close();
  profile_->close();
  auth_->close();
  playback_->close();
  language_->close();
  theme_.close();
  if (css_) Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_);
}

const AppLocalizations& MyApp::texts() const {
  return lookupAppLocalizations(language_->state().locale);
}

void MyApp::applyTheme(ThemeMode mode) {
  appliedMode_ = mode;
  // Each call replaces the provider's whole stylesheet with the one built for the mode.
  css_->load_from_data(AppTheme::of(mode).toCss());
  // Windows GTK draws itself (the shortcuts window, choosers) follow the app's theme too.
  if (auto settings = Gtk::Settings::get_default()) {
    settings->property_gtk_application_prefer_dark_theme() = mode == ThemeMode::dark;
  }
}

void MyApp::applyLanguage(const Locale& locale) {
  const auto& t = lookupAppLocalizations(locale);
  titleBar_->applyLocalizations(t);
  // The desktop and dock are updated only if they exist now; a later desktop gets its texts when
  // it is built.
  if (desktop_) desktop_->applyLocalizations(t);
  if (dock_) dock_->setLanguage(t, locale);
}

void MyApp::startFeedAhead() {
  // At most one feed is started ahead, and none once a desktop exists.
  if (feedAhead_.feed || desktop_) return;
  // For a signed-in user, desktop content already implies a loaded profile, so the second test
  // only turns away a guest whose profile is not loaded.
  if (mainScreenContentFor(auth_->state(), profile_->state()) != MainScreenContent::desktop ||
      !profile_->state().isProfileLoaded) {
    return;  // the desktop is not next, or its filters are not known yet
  }
  feedAhead_.request = feedRequestFor(scope_);
  feedAhead_.owner = feedOwner(scope_);
  feedAhead_.feed = std::make_unique<FeedBloc>();
  // The request is kept beside the controller, so FeedColumn can compare it with the request it
  // would send.
  feedAhead_.feed->add(feedAhead_.request);
}

void MyApp::showMain() {
  // The replacement happens first, so a desktop built during it can take feedAhead_. Whatever is
  // left afterwards is emptied by std::exchange and then closed.
  navigator_.replace(buildMainScreen(), PageTransition::fadeScale);
  // A feed started ahead serves this desktop only: one that the screen did not take (it shows the
  // profile's set-up, or a change came in between) is dropped, not kept for a later desktop.
  if (feedAhead_.feed) std::exchange(feedAhead_, {}).feed->close();
}

std::unique_ptr<Gtk::Widget> MyApp::buildMainScreen() {
  // The desktop factory defers to buildDesktop, so the desktop is built only when MainScreen first
  // needs it.
  MainScreen::Deps deps{
      .auth = auth_.get(),
      .profile = profile_.get(),
      .language = language_.get(),
      .overlay = &overlay_,
      .desktop = [this] { return buildDesktop(); },
      .setup = [this] { return accounts_->makeSetup(); },
      .savedErrors = &savedErrors_,
  };
  return std::make_unique<MainScreen>(std::move(deps));
}

// The account screens over the live controllers and facilities.
void MyApp::buildAccounts() {
  AccountPorts ports{
      .authState = [this] { return auth_->state(); },
      .listenAuth =
          [this](std::function<void(const auth::AuthState&)> fn) {
            return auth_->listen(std::move(fn));
          },
      .sendAuth = [this](auth::AuthEvent e) { auth_->add(std::move(e)); },
      .profileState = [this] { return profile_->state(); },
      .listenProfile =
          [this](std::function<void(const ProfileState&)> fn) {
            return profile_->listen(std::move(fn));
          },
      .sendProfile = [this](ProfileEvent e) { profile_->add(std::move(e)); },
      .locale = [this] { return language_->state().locale; },
      .listenLanguage =
          [this](std::function<void(const Locale&)> fn) {
            return language_->listen([fn](const LanguageState& s) { fn(s.locale); });
          },
      .setLanguage = [this](const Locale& locale) { language_->add(SetLanguage{locale}); },
      .cutPlayback = [this] { playback_->cutPlaybackImmediate(); },
      .canOpenUrl =
          [](const std::string& url) {
            // The URL launcher is looked up on each call rather than held; a missing launcher
            // means no URL can be opened.
            auto opener = engine::PluginRegistry::instance().find<engine::UrlLauncher>(
                engine::UrlLauncher::kName);
            return opener && opener->canLaunch(url);
          },
      .openUrl =
          [](const std::string& url) {
            auto opener = engine::PluginRegistry::instance().find<engine::UrlLauncher>(
                engine::UrlLauncher::kName);
            if (!opener) return;
            // The launch runs as a detached task. The launcher and URL are passed as coroutine
            // parameters, so they are stored in the coroutine frame instead of being referenced
            // from a lambda that has already gone.
            engine::spawn(
                [](std::shared_ptr<engine::UrlLauncher> o, std::string u) -> engine::Task<void> {
                  co_await o->launch(std::move(u));
                }(opener, url));
          },
      .resendConfirmation = [](std::string email) -> engine::Task<void> {
        co_await BackendClient::instance().auth().resend(std::move(email), "signup");
      },
      .onboarding = storedOnboardingChoices(),
      .markOnboardingSeen = [] { return OnboardingPrefs::markSeen(); },
      .websiteUrl = AppConfig::websiteUrl(),
      .cancelBrowserSignIn = [] { OAuthDeepLinkService::instance()->cancelWait(); },
  };
  // The last two arguments let the flow build a main screen and recognise one already on the
  // navigator by its type.
  accounts_ = std::make_unique<AccountFlow>(
      std::move(ports), navigator_, overlay_, [this] { return buildMainScreen(); },
      [](const Gtk::Widget& page) { return dynamic_cast<const MainScreen*>(&page) != nullptr; });
  // The flow is placed in the scope, so pages holding the scope can reach the account screens.
  scope_.accounts = accounts_.get();
}

std::unique_ptr<Gtk::Widget> MyApp::buildDesktop() {
  const auto& t = texts();
  DesktopMainScreen::Pages pages{
      .saved = [this](DesktopArticleSelection& selection) -> std::unique_ptr<Gtk::Widget> {
        return buildSavedPage(selection);
      },
      .segments = [this](DesktopArticleSelection&) -> std::unique_ptr<Gtk::Widget> {
        return buildSegmentsPage();
      },
      .feed = [this](DesktopArticleSelection& selection) -> std::unique_ptr<Gtk::Widget> {
        // The column takes whatever feed was started ahead: std::exchange leaves feedAhead_ empty,
        // and FeedColumn either adopts that controller or closes it.
        return std::make_unique<FeedColumn>(scope_, feedPorts(&selection), &feedPage_, &feed_,
                                            std::exchange(feedAhead_, {}));
      },
      .originals = [this](DesktopArticleSelection& selection) -> std::unique_ptr<Gtk::Widget> {
        // The originals page gets the same kind of feed ports as the feed column, tied to the same
        // article selection.
        return std::make_unique<OriginalsPage>(*originals_, feedPorts(&selection));
      },
      .reader = [this](const FeedItemPtr& item) -> std::unique_ptr<Gtk::Widget> {
        return buildReader(item, true);
      },
      .dock = [this]() -> std::unique_ptr<Gtk::Widget> {
        // The dock's ports hold the raw playback pointer, which stays valid as long as MyApp owns
        // the controller.
        auto* playback = playback_.get();
        DesktopDockPorts ports{
            .playback = [playback](PlaybackEvent e) { playback->add(std::move(e)); },
            .applyMasterVolume = [playback](double v) { playback->applyMasterVolume(v); },
            .cutPlaybackImmediate = [playback] { playback->cutPlaybackImmediate(); },
            .selectLanguage =
                [this](const Locale& locale, const std::string& code) {
                  language_->add(SetLanguage{locale});
                  // Choosing a language in the dock changes the interface and also sends the code
                  // to the profile controller.
                  profile_->add(SelectLanguage{code});
                },
            .readMasterVolume = [] { return DesktopPrefs::readMasterVolume(); },
            .storeMasterVolume =
                [](double v) { engine::spawn(DesktopPrefs::storeMasterVolume(v)); },
            .readMusicVolume = [] { return AudioSettingsPrefs::backgroundMusicVolume(); },
            .setMusicVolume =
                [](double v) {
                  // Within one detached task, the music volume is stored first and then applied to
                  // the radio bed.
                  engine::spawn([](double volume) -> engine::Task<void> {
                    co_await AudioSettingsPrefs::setBackgroundMusicVolume(volume);
                    co_await RadioBedService::instance().applyVolume(volume);
                  }(v));
                },
            .openSettings = [this] { openSettings(); },
            .openPlayer = [this] { openFullPlayer(); },
        };
        auto dock =
            std::make_unique<DesktopDock>(std::move(ports), texts(), language_->state().locale);
        // The dock starts from the current playback state because it missed the earlier ones.
        dock->setPlaybackState(playback_->state());
        dock->startLoadingVolumes();
        dock_ = dock.get();
        return dock;
      },
  };
  auto desktop = std::make_unique<DesktopMainScreen>(t, std::move(pages));
  desktop_ = desktop.get();
  // The columns' hidden pages are made once the feed has answered and been painted, so that
  // they neither delay the feed nor compete with it for the backend.
  feedSettled_ = {};
  // When no feed column has set feed_, no listener is made here and this function never asks for
  // the hidden pages.
  if (feed_) {
    feedSettled_ = feed_->listen([screen = desktop.get()](const FeedState& state) {
      // A loaded feed and a failed one both count as settled; a loading state leaves the hidden
      // pages waiting.
      if (std::holds_alternative<FeedLoaded>(state) || std::holds_alternative<FeedError>(state)) {
        screen->buildHiddenPagesSoon();
      }
    });
  }
  // Cleared when the screen is destroyed, not when it leaves the window: an unrealised screen
  // still exists and may come back.
  auto& watch = desktopWatches_.emplace_back(DesktopWatch{this, desktop.get()});
  // The watch lives in a list, so its address stays valid while other watches are added and
  // removed.
  desktop->add_destroy_notify_callback(&watch, &MyApp::onDesktopGone);
  return desktop;
}

void* MyApp::onDesktopGone(void* data) {
  auto* watch = static_cast<DesktopWatch*>(data);
  MyApp* app = watch->app;
  // Only the current desktop clears the pointers; if a newer desktop was built before an older one
  // died, the newer one's pointers stay.
  if (app->desktop_ == watch->desktop) {
    app->desktop_ = nullptr;
    app->dock_ = nullptr;
    app->feedPage_ = nullptr;
    app->feed_ = nullptr;
    app->feedSettled_ = {};
  }
  // The watch erases itself after its last use of watch->app, because erasing it frees the memory
  // that data points to.
  app->desktopWatches_.remove_if([watch](const DesktopWatch& w) { return &w == watch; });
  return nullptr;
}

std::unique_ptr<Gtk::Widget> MyApp::buildSegmentsPage() {
  auto* language = language_.get();
  auto* playback = playback_.get();
  auto* saved = saved_.get();
  auto* auth = auth_.get();
  SegmentsPagePorts ports{
      .texts = [language]() -> const AppLocalizations& {
        return lookupAppLocalizations(language->state().locale);
      },
      .listenLanguage = changesOf(language),
      .playback = [playback] { return playback->state(); },
      .listenPlayback = changesOf(playback),
      .sendPlayback = [playback](PlaybackEvent e) { playback->add(std::move(e)); },
      .isSaved = [saved](const std::string& id) { return savedHas(*saved, id); },
      .listenSaved = changesOf(saved),
      .toggleSavedSegment = [saved](const DailySegment& s) { saved->add(ToggleSavedSegment{s}); },
      .signedIn = [auth] { return auth->state().status == auth::AuthStatus::authenticated; },
      .openLogin = [this] { openLogin(); },
      .repository = nullptr,
  };
  return std::make_unique<SegmentsPage>(std::move(ports));
}

std::unique_ptr<Gtk::Widget> MyApp::buildSavedPage(DesktopArticleSelection& selection) {
  auto* language = language_.get();
  auto* playback = playback_.get();
  auto* saved = saved_.get();
  auto* auth = auth_.get();
  SavedPagePorts ports{
      .texts = [language]() -> const AppLocalizations& {
        return lookupAppLocalizations(language->state().locale);
      },
      .listenLanguage = changesOf(language),
      .signedIn = [auth] { return auth->state().status == auth::AuthStatus::authenticated; },
      .listenAuth = changesOf(auth),
      .saved = [saved]() -> const SavedState& { return saved->state(); },
      .listenSaved = changesOf(saved),
      .sendSaved = [saved](SavedEvent e) { saved->add(std::move(e)); },
      .playback = [playback] { return playback->state(); },
      .listenPlayback = changesOf(playback),
      .sendPlayback = [playback](PlaybackEvent e) { playback->add(std::move(e)); },
      .listened = []() -> const IdSet& { return ArticleListenProgress::listenedIds().value(); },
      .listenListened =
          [](std::function<void()> fn) {
            return ArticleListenProgress::listenedIds().listen([fn](const IdSet&) { fn(); });
          },
      .loadListened = [] { engine::spawn(ArticleListenProgress::ensureLoaded()); },
      .startRadio = [this, language, playback]() -> std::optional<std::string> {
        // The feed column may not exist (yet); an absent feed counts as an empty one.
        const VisualFeedArticles source = [this] {
          // The feed is read when the radio asks for it, so a feed column created later is still
          // found through feed_.
          return feed_ ? visualFeedArticles(feed_->state()) : std::vector<FeedItemPtr>{};
        };
        // startInstantFeedRadio gets the feed as a callback, the locale and a playback sender; its
        // optional string goes back to the saved page unchanged.
        return startInstantFeedRadio(source, language->state().locale,
                                     [playback](PlaybackEvent e) { playback->add(std::move(e)); });
      },
      .overlay = &overlay_,
      .share =
          [this](const FeedItemPtr& item) {
            if (share_) share_->showArticleShareSheet(item);
          },
      .selection = &selection,
      .openReader = {},
      .openLogin = [this] { openLogin(); },
      .mixSelector = [saved, language]() -> std::unique_ptr<Gtk::Widget> {
        return followingQueueMixSelector({
            .mode =
                [saved] {
                  const auto* loaded = std::get_if<SavedLoaded>(&saved->state());
                  // Before the saved items load, the selector shows the recommended mix.
                  return loaded ? loaded->queueMixMode : QueueMixMode::recommended;
                },
            .listenMode = changesOf(saved),
            .texts = [language]() -> const AppLocalizations& {
              return lookupAppLocalizations(language->state().locale);
            },
            .listenLanguage = changesOf(language),
            .select = [saved](QueueMixMode mode) { saved->add(ChangeQueueMixMode{mode}); },
        });
      },
  };
  return std::make_unique<SavedPage>(std::move(ports));
}

void MyApp::openLogin() {
  accounts_->pushLogin();
}

FeedPagePorts MyApp::feedPorts(DesktopArticleSelection* selection) {
  // Every feed port set made here opens the reader as a stand-alone page pushed on the navigator.
  return feedPortsFor(scope_, selection, [this](const FeedItemPtr& item) { openReaderPage(item); });
}

std::unique_ptr<FeedDetailsPage> MyApp::buildReader(const FeedItemPtr& item, bool desktopMode) {
  // The reader's own feed ports carry no article selection.
  FeedDetailsPorts ports{
      .feed = feedPorts(nullptr),
      .urlLauncher =
          engine::PluginRegistry::instance().find<engine::UrlLauncher>(engine::UrlLauncher::kName),
      .showMessage =
          [this](const std::string& text) {
            overlay_.showSnackBar(text, SnackKind::plain, kReaderMessageMs);
          },
      .close = {},
      // Filled below for the stand-alone page: the desktop column has the dock instead.
      .miniPlayer = {},
      .ensureReadLoaded = {},
      .markRead = {},
  };
  // Only the stand-alone page, pushed on the navigator, gets a close action that pops it and a
  // mini player; in a desktop column both stay empty.
  if (!desktopMode) {
    ports.close = [this] { navigator_.pop(); };
    ports.miniPlayer = [this]() -> std::unique_ptr<Gtk::Widget> {
      return std::make_unique<MiniAudioPlayer>(playerPortsFor(scope_));
    };
  }
  return std::make_unique<FeedDetailsPage>(item, desktopMode, std::move(ports));
}

void MyApp::openReaderPage(const FeedItemPtr& item) {
  navigator_.push(buildReader(item, false), PageTransition::slide);
}

bool MyApp::settingsOpen() const {
  // A closed panel lingers until the loop frees it, but it is no longer inside the window.
  return settingsPage_ && settingsPage_->is_ancestor(const_cast<AppOverlay&>(overlay_));
}

void MyApp::leaveSettingsFor(std::function<void()> next) {
  // The panel's own button is still on the stack: go after this turn.
  Glib::signal_idle().connect_once([this, next = std::move(next)] {
    while (overlay_.dialogOpen()) overlay_.closeDialog();
    // Every open dialog has been closed by this point, so login or registration opens over the
    // bare navigator.
    next();
  });
}

void MyApp::toggleSettings() {
  // When the panel is open, closing every dialog also closes any dialog stacked above the settings
  // panel.
  if (settingsOpen()) {
    while (overlay_.dialogOpen()) overlay_.closeDialog();
    return;
  }
  openSettings();
}

void MyApp::openSettings() {
  ProfilePorts ports{
      .locale = [this] { return language_->state().locale; },
      .listenLanguage =
          [this](std::function<void()> fn) {
            return language_->listen([fn](const LanguageState&) { fn(); });
          },
      .setLanguage = [this](const Locale& locale) { language_->add(SetLanguage{locale}); },
      .profile = [this] { return profile_->state(); },
      .listenProfile =
          [this](std::function<void()> fn) {
            return profile_->listen([fn](const ProfileState&) { fn(); });
          },
      .sendProfile = [this](ProfileEvent e) { profile_->add(std::move(e)); },
      .auth = [this] { return auth_->state(); },
      .listenAuth =
          [this](std::function<void()> fn) {
            return auth_->listen([fn](const auth::AuthState&) { fn(); });
          },
      .logout = [this] { auth_->add(auth::LogoutRequested{}); },
      .theme = [this] { return theme_.state().mode; },
      .listenTheme =
          [this](std::function<void()> fn) {
            return theme_.listen([fn](const ThemeState&) { fn(); });
          },
      .toggleTheme = [this] { theme_.add(ToggleTheme{}); },
      .cutPlaybackImmediate = [this] { playback_->cutPlaybackImmediate(); },
      .urls =
          engine::PluginRegistry::instance().find<engine::UrlLauncher>(engine::UrlLauncher::kName),
      .websiteUrl = AppConfig::websiteUrl(),
      .supportEmail = AppConfig::supportEmail(),
      .osVersion = [] { return settings_rules::platformOsVersion(); },
      .repository = &AppRepository::instance(),
      .authEvents = BackendClient::isInitialized()
                        ? &BackendClient::instance().auth().onAuthStateChange()
                        : nullptr,
      .notifications = &NotificationService::instance(),
      .listenResumed =
          [this](std::function<void()> fn) { return resumed_.listen([fn](const int&) { fn(); }); },
      .snackBar = [this](const std::string& text,
                         SnackKind kind) { overlay_.showSnackBar(text, kind); },
      .showDialog =
          [this](AppOverlay::ContentBuilder builder) { overlay_.showBlurredDialogOver(builder); },
      .backgroundMusicTile = [this]() -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<BackgroundMusicTile>(defaultBackgroundMusicPorts(overlay_),
                                                     texts());
      },
      .openLogin = [this] { leaveSettingsFor([this] { openLogin(); }); },
      .openRegister = [this] { leaveSettingsFor([this] { accounts_->pushRegister(); }); },
  };
  // ports is a local captured by reference and moved inside the builder, so the builder must run
  // before openSettings returns.
  overlay_.showBlurredDialog([this, &ports](DialogHandle& handle) -> std::unique_ptr<Gtk::Widget> {
    auto page = std::make_unique<ProfilePage>(std::move(ports), [&handle] { handle.close(); });
    // At most 480 × 720, and never taller than the window leaves room for.
    const int room = overlay_.get_allocated_height() - 48;
    // For example, with the overlay 700 pixels tall, room is 652 and the page asks for
    // min(kMaxHeight, 652). With 220 pixels, room is 172, which is not above 200, so the full
    // kMaxHeight is used.
    page->set_size_request(ProfilePage::kMaxWidth, room > 200
                                                       ? std::min(ProfilePage::kMaxHeight, room)
                                                       : ProfilePage::kMaxHeight);
    settingsPage_ = page.get();
    settingsPanel_ = page.get();
    // The pointers are cleared only if they still name this page, so a newer panel opened in the
    // meantime is not forgotten.
    page->setOnGone([this, raw = page.get()] {
      if (settingsPage_ == raw) {
        settingsPage_ = nullptr;
        settingsPanel_ = nullptr;
      }
    });
    page->show();
    return page;
  });
}

void MyApp::openFullPlayer() {
  // A second full player is never stacked on the first, and the close callback likewise pops only
  // when a full player is on top.
  if (dynamic_cast<FullPlayerPage*>(navigator_.top())) return;
  auto page = std::make_unique<FullPlayerPage>(playerPortsFor(scope_), [this] {
    if (dynamic_cast<FullPlayerPage*>(navigator_.top())) navigator_.pop();
  });
  auto* raw = page.get();
  navigator_.push(std::move(page), PageTransition::slide);
  raw->closeButton().grab_focus();
}

bool MyApp::onKey(GdkEventKey* event) {
  auto* top = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel());
  // While a text entry has focus, no shortcut runs and the key goes on to the entry.
  if (top && dynamic_cast<Gtk::Entry*>(top->get_focus())) return false;
  // The share sheet is modal like a dialog: its targets keep Space, Escape closes it.
  const bool sheetOpen = share_ && share_->sheetOpen();
  // The matcher is also told whether a dialog or the share sheet is open; no action means the key
  // propagates.
  const auto action = matchShortcut(event->keyval, static_cast<GdkModifierType>(event->state),
                                    overlay_.dialogOpen() || sheetOpen);
  if (!action) return false;
  // A focused control that uses the key keeps it: Space presses the focused button, Ctrl+arrows
  // move through a text field's words.
  if (top && focusedControlTakesKey(top->gobj(), event)) return true;
  switch (*action) {
    case ShortcutAction::playPause:
      // Playback keys return false without a dock, so the key continues as usual.
      if (!dock_) return false;
      dock_->playPause();
      return true;
    case ShortcutAction::previous:
      if (!dock_) return false;
      dock_->previous();
      return true;
    case ShortcutAction::next:
      if (!dock_) return false;
      dock_->next();
      return true;
    case ShortcutAction::refreshFeed:
      // Without a feed page the refresh key is not consumed.
      if (!feedPage_) return false;
      feedPage_->refresh();
      return true;
    case ShortcutAction::openSettings:
      // The settings shortcut toggles: when the panel is open, it closes the panel's dialogs.
      toggleSettings();
      return true;
    case ShortcutAction::showShortcuts:
      showShortcuts();
      return true;
    // settingsOpen guarantees settingsPage_ is non-null before back() is called. Only when back()
    // declines does Escape fall through to closing the dialog or the sheet.
    case ShortcutAction::closeDialog:
      // Inside the settings panel Escape first closes a sheet, then a sub-page.
      if (settingsOpen() && overlay_.dialogContent() == settingsPanel_ && settingsPage_->back()) {
        return true;
      }
      if (overlay_.dialogOpen()) {
        overlay_.closeDialog();
      } else if (sheetOpen) {
        share_->closeSheet();
      }
      // Escape is consumed even when nothing was open.
      return true;
  }
  return false;
}

void MyApp::showShortcuts() {
  auto& shortcuts = AppShortcutsWindow::instance();
  // The shortcuts window is one shared instance, so its texts are refreshed each time it is shown.
  shortcuts.setTexts(texts());
  if (auto* top = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel())) {
    shortcuts.window().set_transient_for(*top);
  }
  shortcuts.window().present();
}

}  // namespace vantrel
