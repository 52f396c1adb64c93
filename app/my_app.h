#pragma once
#include <gtkmm.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/common_widgets/desktop_title_bar.h"
#include "app/core/l10n/language_bloc.h"
#include "app/core/navigation/navigator.h"
#include "app/core/theme/theme_bloc.h"
#include "app/features/auth/presentation/bloc/auth_bloc.h"
#include "app/features/digests/presentation/bloc/playback_bloc.h"
#include "app/features/feed/presentation/bloc/feed_bloc.h"
#include "app/features/feed/presentation/bloc/originals_bloc.h"
#include "app/features/profile/presentation/bloc/profile_bloc.h"
#include "app/features/saved/presentation/bloc/saved_bloc.h"
#include "engine/stream.h"

namespace vantrel {

class AccountFlow;
class DesktopDock;
class DesktopArticleSelection;
class DesktopMainScreen;
class FeedBloc;
class FeedDetailsPage;
class FeedPage;
class ShareHub;
struct FeedPagePorts;
class ProfilePage;

// The long-lived controllers, created once in this order and handed to the screens below.
struct AppScope {
  ThemeBloc* theme = nullptr;
  LanguageBloc* language = nullptr;
  PlaybackBloc* playback = nullptr;
  auth::AuthBloc* auth = nullptr;
  ProfileBloc* profile = nullptr;
  SavedBloc* saved = nullptr;
  OriginalsBloc* originals = nullptr;
  AppOverlay* overlay = nullptr;
  // Opens the share sheet (showArticleShareSheet) for any screen with a Share button.
  ShareHub* share = nullptr;
  // The sign-in and registration screens: accounts->pushLogin(), accounts->pushRegister().
  AccountFlow* accounts = nullptr;
  // Opens the full player over the main screen; playback goes on when it closes.
  std::function<void()> openFullPlayer;
};

// A feed whose request left before the desktop existed, with what it asked for and for whom.
struct FeedAhead {
  std::unique_ptr<FeedBloc> feed;
  LoadFeed request;
  std::optional<std::string> owner;
};

// The root of the interface: owns the controllers, applies theme and language, keeps the title bar
// above every page and starts on the splash.
class MyApp {
 public:
  explicit MyApp(Locale initialLocale);
  ~MyApp();

  Gtk::Widget& root() { return overlay_; }
  const AppScope& scope() const { return scope_; }
  Navigator& navigator() { return navigator_; }
  const AppLocalizations& texts() const;

 private:
  void applyTheme(ThemeMode mode);
  void applyLanguage(const Locale& locale);
  void showMain();
  // Sends the desktop feed's request while the splash gives way to the desktop.
  void startFeedAhead();
  std::unique_ptr<Gtk::Widget> buildMainScreen();
  void buildAccounts();
  std::unique_ptr<Gtk::Widget> buildDesktop();
  std::unique_ptr<Gtk::Widget> buildSegmentsPage();
  std::unique_ptr<Gtk::Widget> buildSavedPage(DesktopArticleSelection& selection);
  // Where every "Log In" and every action that needs an account leads.
  void openLogin();
  void openSettings();
  // The feed screens' view of the controllers; cards select into `selection` when there is one.
  FeedPagePorts feedPorts(DesktopArticleSelection* selection);
  std::unique_ptr<FeedDetailsPage> buildReader(const FeedItemPtr& item, bool desktopMode);
  // The reader as a page of its own, over the main screen.
  void openReaderPage(const FeedItemPtr& item);
  void toggleSettings();
  void leaveSettingsFor(std::function<void()> next);
  bool settingsOpen() const;
  void openFullPlayer();
  bool onKey(GdkEventKey* event);
  void showShortcuts();
  // A desktop screen was destroyed: the pointers into it go with it.
  static void* onDesktopGone(void* watch);

  // Controllers, in the order the screens rely on.
  ThemeBloc theme_;
  std::unique_ptr<LanguageBloc> language_;
  std::unique_ptr<PlaybackBloc> playback_;
  std::unique_ptr<auth::AuthBloc> auth_;
  std::unique_ptr<ProfileBloc> profile_;
  std::unique_ptr<SavedBloc> saved_;
  std::unique_ptr<OriginalsBloc> originals_;
  // The media session handler sends to playback_ while this lasts; it ends before playback_.
  engine::Subscription mediaFollow_;
  engine::Stream<std::string> savedErrors_;
  AppScope scope_;
  // Outlives the pages it builds, which are destroyed with the navigator.
  std::unique_ptr<AccountFlow> accounts_;

  AppOverlay overlay_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<DesktopTitleBar> titleBar_;
  Navigator navigator_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  std::unique_ptr<ShareHub> share_;
  ThemeMode appliedMode_ = ThemeMode::dark;
  // The screen parts that follow the language and the keyboard shortcuts.
  DesktopMainScreen* desktop_ = nullptr;
  DesktopDock* dock_ = nullptr;
  FeedPage* feedPage_ = nullptr;
  FeedBloc* feed_ = nullptr;
  engine::Subscription feedSettled_;  // the current desktop's feed, until it has answered
  FeedAhead feedAhead_;
  engine::Subscription themeSub_, languageSub_, savedSub_, playbackSub_, authSub_;
  sigc::connection keys_;
  // The settings panel while it is open, and the window coming back to the front.
  ProfilePage* settingsPage_ = nullptr;
  Gtk::Widget* settingsPanel_ = nullptr;
  engine::Stream<int> resumed_;
  sigc::connection activeWatch_;
  struct DesktopWatch {
    MyApp* app;
    DesktopMainScreen* desktop;
  };
  // One per desktop screen still alive.
  std::list<DesktopWatch> desktopWatches_;
};

}  // namespace vantrel
