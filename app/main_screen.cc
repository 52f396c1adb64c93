/*
 * Picks what the main stack shows from the authentication and profile states and switches to it.
 * Each state that either controller publishes calls rebuild. Rebuild maps both states to a page
 * with mainScreenContentFor, shows that page, and asks LanguageSync whether the profile's language
 * should be applied now. A language change is sent to the language controller from an idle
 * callback. The set-up and desktop pages come from the Deps factories the first time they are
 * needed, and they stay in the stack after that.
 */
#include "app/main_screen.h"

#include "app/core/l10n/language_codes.h"
#include "app/core/utils/text.h"
#include "engine/log.h"

namespace vantrel {

MainScreenContent mainScreenContentFor(const auth::AuthState& auth, const ProfileState& profile) {
  // Only an authenticated state can lead to loading or set-up; a guest or a signed-out state gets
  // the desktop.
  if (auth.status != auth::AuthStatus::authenticated) return MainScreenContent::desktop;
  if (!profile.isProfileLoaded) return MainScreenContent::loading;
  if (!profile.hasCompletedSetup) return MainScreenContent::setup;
  return MainScreenContent::desktop;
}

std::optional<Locale> LanguageSync::onRebuild(const ProfileState& profile, const Locale& current) {
  // Clearing synced_ when the profile has no language lets the next language that appears, for
  // example after signing in again, be applied once more.
  if (!profile.preferredLanguage) {
    synced_ = false;
    return std::nullopt;
  }
  if (synced_) return std::nullopt;
  synced_ = true;
  // Case is ignored: a profile language of "DE" with a current code of "de" returns nothing, but
  // still marks the sync as done.
  const std::string wanted = text::toLower(*profile.preferredLanguage);
  if (wanted == text::toLower(languageCodeFromLocale(current))) return std::nullopt;
  return localeFromLanguageCode(*profile.preferredLanguage);
}

MainScreen::MainScreen(Deps deps) : deps_(std::move(deps)) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);
  get_style_context()->add_class("vt-page");
  spinner_.set_size_request(36, 36);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  add(spinner_, "loading");
  spinner_.show();

  if (deps_.auth) authSub_ = deps_.auth->listen([this](const auth::AuthState&) { rebuild(); });
  if (deps_.profile) {
    profileSub_ = deps_.profile->listen([this](const ProfileState& state) {
      // An error is logged and shown only when it differs from the last one seen, so repeated
      // states with the same message do not stack snack bars.
      if (state.errorMessage && state.errorMessage != lastProfileError_) {
        engine::log("Profile error: " + *state.errorMessage);
        if (deps_.overlay) deps_.overlay->showSnackBar(*state.errorMessage, SnackKind::error);
        deps_.profile->add(ProfileErrorShown{});
      }
      lastProfileError_ = state.errorMessage;
      rebuild();
    });
  }
  if (deps_.savedErrors) {
    savedSub_ = deps_.savedErrors->listen([this](const std::string& message) {
      if (deps_.overlay) deps_.overlay->showSnackBar(message, SnackKind::error);
    });
  }
  rebuild();
}

MainScreen::~MainScreen() {
  pendingLanguage_.disconnect();
}

void MainScreen::rebuild() {
  const auth::AuthState authState = deps_.auth ? deps_.auth->state() : auth::AuthState{};
  const ProfileState profileState = deps_.profile ? deps_.profile->state() : ProfileState{};
  show(mainScreenContentFor(authState, profileState));
  if (!deps_.language) return;
  if (auto locale = sync_.onRebuild(profileState, deps_.language->state().locale)) {
    // After the current frame, and only while this screen is still there.
    pendingLanguage_.disconnect();
    // Returning false removes the idle source after one run. The destructor disconnects it, so it
    // cannot fire on a destroyed screen.
    pendingLanguage_ = Glib::signal_idle().connect([this, target = *locale] {
      deps_.language->add(SetLanguage{target});
      return false;
    });
  }
}

void MainScreen::show(MainScreenContent content) {
  content_ = content;
  switch (content) {
    case MainScreenContent::loading:
      spinner_.start();
      set_visible_child(spinner_);
      return;
    case MainScreenContent::setup:
      spinner_.stop();
      // The set-up page is built at most once. With no factory, the stack keeps the child it
      // showed before.
      if (!setup_ && deps_.setup) {
        setup_ = deps_.setup();
        add(*setup_, "setup");
        setup_->show();
      }
      if (setup_) set_visible_child(*setup_);
      return;
    case MainScreenContent::desktop:
      spinner_.stop();
      if (!desktop_ && deps_.desktop) {
        desktop_ = deps_.desktop();
        add(*desktop_, "desktop");
        desktop_->show();
      }
      if (desktop_) set_visible_child(*desktop_);
      return;
  }
}

}  // namespace vantrel
