/*
 * Builds the profile panel. It holds a title, the info card, sections for preferences, settings
 * and legal links, and an authorization slot. Below these come a log-out button for signed-in
 * listeners and log-in and register buttons for guests. All of this sits inside a navigator that
 * pushes the edit, category and region sub-pages on top. An overlay adds a close button and a
 * sheet layer behind a barrier; openSheet and confirm use that layer, and so does the
 * authorization section. relabel sets the texts, refresh sets the values read from the profile,
 * theme and auth ports, and followAuth rebuilds the authorization section. The port subscriptions
 * run these again whenever something changes.
 */
#include "app/features/profile/presentation/pages/profile_page.h"

#include "app/core/l10n/language_codes.h"
#include "app/core/utils/text.h"
#include "app/features/profile/presentation/pages/category_settings_page.h"
#include "app/features/profile/presentation/pages/edit_profile_page.h"
#include "app/features/profile/presentation/pages/region_settings_page.h"
#include "app/features/profile/presentation/settings_rules.h"
#include "app/features/profile/presentation/widgets/authorization_section.h"
#include "app/features/profile/presentation/widgets/notifications_tile.h"
#include "engine/task.h"

namespace vantrel {

// Every tile starts with an empty title, which relabel fills. The three legal tiles get
// std::nullopt as their value and refresh never sets one, while region, categories, language and
// appearance take their values in refresh.
ProfilePage::ProfilePage(ProfilePorts ports, std::function<void()> close)
    : ports_(std::move(ports)),
      closePanel_(std::move(close)),
      infoCard_([this] { openEditProfile(); }),
      regionTile_("mark-location-symbolic", "", std::string(), [this] { openRegions(); }),
      categoriesTile_("view-grid-symbolic", "", std::string(), [this] { openCategories(); }),
      languageTile_("preferences-desktop-locale-symbolic", "", std::string(),
                    [this] { cycleLanguage(); }),
      appearanceTile_("weather-clear-night-symbolic", "", std::string(),
                      [this] {
                        if (ports_.toggleTheme) ports_.toggleTheme();
                      }),
      termsTile_("text-x-generic-symbolic", "", std::nullopt, [this] { openWebsite("/#terms"); }),
      privacyTile_("security-high-symbolic", "", std::nullopt,
                   [this] { openWebsite("/#privacy"); }),
      contactTile_("mail-send-symbolic", "", std::nullopt, [this] { contactSupport(); }) {
  // The overlay draws nothing itself: the rounded surface is the frame under the pages.
  frame_.get_style_context()->add_class("vt-profile-page");
  set_size_request(kMaxWidth, kMaxHeight);

  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-profile-title");
  column_.pack_start(title_, false, false);
  column_.pack_start(infoCard_, false, false);

  preferences_.addRow(regionTile_);
  preferences_.addRow(categoriesTile_);
  column_.pack_start(preferences_, false, false);

  // The notifications tile exists only when its port is given. The music tile also needs its
  // factory port, and no row is added when that factory returns nothing.
  if (ports_.notifications) {
    notificationsTile_ = std::make_unique<NotificationsTile>(
        *ports_.notifications, [this] { return &ports_.texts(); }, ports_.showDialog,
        ports_.listenResumed);
    settings_.addRow(*notificationsTile_);
  }
  settings_.addRow(languageTile_);
  settings_.addRow(appearanceTile_);
  if (ports_.backgroundMusicTile) {
    musicTile_ = ports_.backgroundMusicTile();
    if (musicTile_) settings_.addRow(*musicTile_);
  }
  column_.pack_start(settings_, false, false);
  column_.pack_start(authSlot_, false, false);

  legal_.addRow(termsTile_);
  legal_.addRow(privacyTile_);
  legal_.addRow(contactTile_);
  column_.pack_start(legal_, false, false);

  logoutIcon_.set_from_icon_name("system-log-out-symbolic", Gtk::ICON_SIZE_BUTTON);
  logoutRow_.pack_start(logoutIcon_, false, false);
  logoutRow_.pack_start(logoutLabel_, false, false);
  logout_.add(logoutRow_);
  logout_.set_relief(Gtk::RELIEF_NONE);
  logout_.set_halign(Gtk::ALIGN_CENTER);
  logout_.get_style_context()->add_class("vt-logout");
  logout_.signal_clicked().connect([this] {
    if (ports_.logout) ports_.logout();
  });
  // logout_ and guestBox_ are kept out of show_all so that only refresh picks which of the two
  // appears. Their inner widgets are shown here, so showing the parent is enough.
  logout_.set_no_show_all(true);
  logoutRow_.show_all();
  column_.pack_start(logout_, false, false);

  guestLine_.set_line_wrap(true);
  guestLine_.get_style_context()->add_class("vt-body-medium");
  login_.set_size_request(-1, 50);
  login_.get_style_context()->add_class("vt-accent-button");
  login_.signal_clicked().connect([this] {
    if (ports_.openLogin) ports_.openLogin();
  });
  register_.set_size_request(-1, 50);
  register_.get_style_context()->add_class("vt-outlined-button");
  register_.signal_clicked().connect([this] {
    if (ports_.openRegister) ports_.openRegister();
  });
  // Without the sign-in pages the buttons are shown but rest.
  login_.set_sensitive(static_cast<bool>(ports_.openLogin));
  register_.set_sensitive(static_cast<bool>(ports_.openRegister));
  guestBox_.pack_start(guestLine_, false, false);
  guestBox_.pack_start(login_, false, false);
  guestBox_.pack_start(register_, false, false);
  guestBox_.set_no_show_all(true);
  guestLine_.show();
  login_.show();
  register_.show();
  column_.pack_start(guestBox_, false, false);

  endSpace_.set_size_request(-1, kEndSpace);
  column_.pack_start(endSpace_, false, false);
  column_.set_margin_start(20);
  column_.set_margin_end(20);
  column_.set_margin_top(16);

  // The navigator takes ownership of the scroller on push; scroller_ only keeps a non-owning
  // pointer to it.
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(column_);
  scroller_ = scroller.get();
  column_.show_all();
  // The main column is the navigator's first page, so a depth above one means a sub-page is open.
  navigator_.push(std::move(scroller), PageTransition::none);
  frame_.pack_start(navigator_, true, true);
  add(frame_);
  frame_.show_all();

  closeIcon_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_.add(closeIcon_);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.get_style_context()->add_class("vt-icon-round");
  close_.set_halign(Gtk::ALIGN_END);
  close_.set_valign(Gtk::ALIGN_START);
  close_.set_margin_top(10);
  close_.set_margin_end(10);
  close_.signal_clicked().connect([this] {
    if (closePanel_) closePanel_();
  });
  add_overlay(close_);
  close_.show_all();

  // The barrier has its own window, so a press on the dimmed area can be told apart from presses
  // inside the sheet it holds.
  layerBarrier_.set_visible_window(true);
  layerBarrier_.get_style_context()->add_class("vt-panel-barrier");
  layerBarrier_.add_events(Gdk::BUTTON_PRESS_MASK);
  layerBarrier_.signal_button_press_event().connect([this](GdkEventButton* event) {
    // Presses on the sheet itself stay with the sheet.
    if (event->window != layerBarrier_.get_window()->gobj()) return false;
    // A press outside the sheet closes it, and returning true consumes the press.
    closeSheet();
    return true;
  });
  layerRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  layerRevealer_.set_transition_duration(220);
  layerRevealer_.set_valign(Gtk::ALIGN_END);
  layerBarrier_.add(layerRevealer_);
  layerBarrier_.set_no_show_all(true);
  layerRevealer_.show();
  add_overlay(layerBarrier_);

  // A first pass before any subscription, so the page is filled even when a port offers no
  // listener.
  relabel();
  refresh();
  followAuth();
  if (ports_.listenProfile) profileSub_ = ports_.listenProfile([this] { refresh(); });
  if (ports_.listenAuth) {
    // A sign-in change may add or remove the authorization section, and it also swaps the log-out
    // button with the guest box.
    authSub_ = ports_.listenAuth([this] {
      followAuth();
      refresh();
    });
  }
  if (ports_.listenLanguage) {
    languageSub_ = ports_.listenLanguage([this] {
      relabel();
      refresh();
    });
  }
  if (ports_.listenTheme) themeSub_ = ports_.listenTheme([this] { refresh(); });
}

// onGone_ is taken out before it is called, so it runs at most once. The subscriptions end here in
// the destructor body, which runs before any member is destroyed, so no callback can reach a page
// that is being torn down.
ProfilePage::~ProfilePage() {
  if (auto gone = std::exchange(onGone_, nullptr)) gone();
  profileSub_ = {};
  authSub_ = {};
  languageSub_ = {};
  themeSub_ = {};
}

void ProfilePage::relabel() {
  const auto& t = ports_.texts();
  title_.set_text(std::string(t.profileTitle()));
  infoCard_.setEditLabel(std::string(t.editProfileTitle()));
  preferences_.setTitle(std::string(t.profileManagePreferences()));
  regionTile_.setTitle(std::string(t.profilePreferredRegion()));
  categoriesTile_.setTitle(std::string(t.profileFavoriteCategories()));
  settings_.setTitle(std::string(t.profileSettingsSection()));
  languageTile_.setTitle(std::string(t.profileGlobalLanguage()));
  if (notificationsTile_) notificationsTile_->relabel();
  appearanceTile_.setTitle(std::string(t.settingsAppearance()));
  legal_.setTitle(std::string(t.profileLegalSupport()));
  termsTile_.setTitle(std::string(t.profileTerms()));
  privacyTile_.setTitle(std::string(t.profilePrivacy()));
  contactTile_.setTitle(std::string(t.profileContact()));
  logoutLabel_.set_text(std::string(t.profileLogOut()));
  if (auto a = logout_.get_accessible()) a->set_name(std::string(t.profileLogOut()));
  guestLine_.set_text(std::string(t.profileGuestLine()));
  login_.set_label(std::string(t.profileGuestLogIn()));
  register_.set_label(std::string(t.profileGuestCreateAccount()));
  close_.set_tooltip_text(std::string(t.controlClose()));
  if (auto a = close_.get_accessible()) a->set_name(std::string(t.controlClose()));
}

void ProfilePage::refresh() {
  const auto& t = ports_.texts();
  const auto profile = ports_.profile();
  infoCard_.setProfile(profile.userName, profile.userEmail);
  regionTile_.setValue(settings_rules::shownRegion(profile.preferredRegion));
  // Example: three selected categories give "(3" followed by the localized suffix.
  categoriesTile_.setValue("(" + std::to_string(profile.selectedCategories.size()) +
                           std::string(t.profileSelectedSuffix()));
  languageTile_.setValue(languageCodeFromLocale(ports_.locale()));
  // Without a theme port the tile shows the dark theme.
  const bool dark = !ports_.theme || ports_.theme() == ThemeMode::dark;
  appearanceTile_.setIcon(dark ? "weather-clear-night-symbolic" : "weather-clear-symbolic");
  appearanceTile_.setValue(std::string(dark ? t.settingsThemeDark() : t.settingsThemeLight()));
  // Without an auth port the listener counts as a guest.
  const bool signedIn = ports_.auth && ports_.auth().isAuthenticated();
  logout_.set_visible(signedIn);
  guestBox_.set_visible(!signedIn);
}

void ProfilePage::followAuth() {
  const bool signedIn = ports_.auth && ports_.auth().isAuthenticated();
  // Returns early when the sign-in state is unchanged and the section already matches it. It also
  // returns early in that case when there is no repository, because then no section can be built.
  // Otherwise any old section is removed, and a new one is built only for a signed-in listener
  // with a repository.
  if (signedIn == wasAuthenticated_ &&
      (signedIn == (authSection_ != nullptr) || !ports_.repository)) {
    return;
  }
  wasAuthenticated_ = signedIn;
  if (authSection_) {
    authSlot_.remove(*authSection_);
    authSection_.reset();
  }
  if (signedIn && ports_.repository) {
    // The page itself is passed as layers, so the section's sheets and confirmations open in this
    // page's overlay. Its loadProfile sends LoadProfile through sendProfile.
    authSection_ = std::make_unique<AuthorizationSection>(AuthorizationSectionPorts{
        .repository = ports_.repository,
        .authEvents = ports_.authEvents,
        .texts = [this]() -> const AppLocalizations& { return ports_.texts(); },
        .listenLanguage = ports_.listenLanguage,
        .snackBar = ports_.snackBar,
        .loadProfile = [this] { ports_.sendProfile(LoadProfile{}); },
        .layers = this,
    });
    authSlot_.pack_start(*authSection_, false, false);
    authSection_->show();
  }
  // Signing out also takes down any sheet that is still open.
  if (!signedIn && sheetOpen()) closeSheet();
}

void ProfilePage::cycleLanguage() {
  // Playback is cut and the app locale switched before the profile records the code, which is
  // stored in lower case.
  const std::string next = settings_rules::nextLanguageCode(ports_.locale());
  if (ports_.cutPlaybackImmediate) ports_.cutPlaybackImmediate();
  if (ports_.setLanguage) ports_.setLanguage(localeFromLanguageCode(next));
  ports_.sendProfile(SelectLanguage{text::toLower(next)});
}

void ProfilePage::openWebsite(const std::string& anchor) {
  // The anchor, such as "/#terms", is appended to websiteUrl as it is.
  openLink(ports_.websiteUrl + anchor);
}

void ProfilePage::contactSupport() {
  // A guest gets a default AuthState, so the mail link is built with its user. The OS version
  // comes from the port when one is given, and from the platform otherwise.
  const auto auth = ports_.auth ? ports_.auth() : auth::AuthState{};
  const std::string os =
      ports_.osVersion ? ports_.osVersion() : settings_rules::platformOsVersion();
  openLink(settings_rules::supportMailLink(ports_.supportEmail, auth.user, os));
}

void ProfilePage::openLink(const std::string& url) {
  // A link the desktop cannot open is left alone, without a message.
  auto urls = ports_.urls;
  if (!urls || !urls->canLaunch(url)) return;
  // The launch runs as a detached task. The coroutine takes the launcher by shared_ptr and the
  // link by value, so both live in its frame after this call returns.
  engine::spawn(
      [](std::shared_ptr<engine::UrlLauncher> launcher, std::string link) -> engine::Task<void> {
        co_await launcher->launch(std::move(link));
      }(urls, url));
}

void ProfilePage::openEditProfile() {
  // Only one sub-page is open at a time: a tap while one is already pushed is ignored. The same
  // rule holds for categories and regions.
  if (navigator_.depth() > 1) return;
  navigator_.push(std::make_unique<EditProfilePage>(ports_, [this] { navigator_.pop(); }),
                  PageTransition::fadeScale);
}

void ProfilePage::openCategories() {
  if (navigator_.depth() > 1) return;
  navigator_.push(std::make_unique<CategorySettingsPage>(ports_, [this] { navigator_.pop(); }));
}

void ProfilePage::openRegions() {
  if (navigator_.depth() > 1) return;
  navigator_.push(std::make_unique<RegionSettingsPage>(ports_, [this] { navigator_.pop(); }));
}

bool ProfilePage::back() {
  if (sheetOpen()) {
    closeSheet();
    return true;
  }
  // A back press first closes a sheet and then pops a sub-page. The result tells the caller
  // whether the press was used.
  return navigator_.pop();
}

void ProfilePage::openSheet(std::unique_ptr<Gtk::Widget> sheet) {
  // Any earlier sheet is closed first, which answers a pending confirm with false. The revealer is
  // then reset to the bottom slide, because confirm changes it to a centered crossfade.
  closeSheet();
  layerContent_ = std::move(sheet);
  layerRevealer_.set_valign(Gtk::ALIGN_END);
  layerRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  layerRevealer_.add(*layerContent_);
  layerContent_->show();
  layerBarrier_.show();
  layerRevealer_.set_reveal_child(true);
  layerContent_->child_focus(Gtk::DIR_TAB_FORWARD);
}

void ProfilePage::closeSheet() {
  if (!layerContent_) return;
  // The dismissal hook is taken out before it runs, so it fires at most once per sheet.
  if (auto dismissed = std::exchange(onLayerDismissed_, nullptr)) dismissed();
  layerRevealer_.set_reveal_child(false);
  layerRevealer_.remove();
  layerBarrier_.hide();
  // The sheet may be closing from one of its own handlers: let it go after this turn.
  Glib::signal_idle().connect_once(
      [gone = std::shared_ptr<Gtk::Widget>(std::move(layerContent_))] {});
}

void ProfilePage::confirm(const std::string& title, const std::string& text,
                          const std::string& cancel, const std::string& ok,
                          std::function<void(bool)> answer) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->get_style_context()->add_class("vt-panel-dialog");
  box->set_margin_start(28);
  box->set_margin_end(28);
  auto* heading = Gtk::manage(new Gtk::Label(title));
  heading->get_style_context()->add_class("vt-sheet-title");
  heading->set_xalign(0.0);
  auto* body = Gtk::manage(new Gtk::Label(text));
  body->set_line_wrap(true);
  body->set_xalign(0.0);
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  buttons->set_halign(Gtk::ALIGN_END);
  auto* no = Gtk::manage(new Gtk::Button(cancel));
  auto* yes = Gtk::manage(new Gtk::Button(ok));
  no->set_relief(Gtk::RELIEF_NONE);
  yes->get_style_context()->add_class("vt-destructive");
  buttons->pack_start(*no, false, false);
  buttons->pack_start(*yes, false, false);
  box->pack_start(*heading, false, false);
  box->pack_start(*body, false, false);
  box->pack_start(*buttons, false, false);
  box->show_all();
  // Whichever way the question goes away, it is answered once.
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
  // Example: pressing OK calls the answer with true. Then closeSheet runs the dismissal hook,
  // whose reply(false) finds the function already taken and does nothing.
  auto reply = [shared](bool value) {
    if (auto fn = std::exchange(*shared, nullptr)) fn(value);
  };
  Gtk::Widget* self = box.get();
  auto finish = [this, self, reply](bool value) {
    reply(value);
    // Closes only while this box is still the sheet on show; a later sheet may have replaced it.
    if (layerContent_.get() == self) closeSheet();
  };
  no->signal_clicked().connect([finish] { finish(false); });
  yes->signal_clicked().connect([finish] { finish(true); });
  openSheet(std::move(box));
  // Set after openSheet, because the closeSheet inside openSheet would otherwise fire this hook at
  // once.
  onLayerDismissed_ = [reply] { reply(false); };
  layerRevealer_.set_valign(Gtk::ALIGN_CENTER);
  layerRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  // Focus starts on the cancel button, so pressing Enter right away does not confirm.
  no->grab_focus();
}

}  // namespace vantrel
