/*
 * Provides fakes a profile-panel UI test can drive without the real controllers.
 * FakeControllers::ports() builds the ProfilePorts the panel uses: each getter reads a field, each
 * listener subscribes to one of the int streams, and most actions the panel sends end up as text
 * in log, snacks, the URL recorder or the repository's call lists. A test changes a state through
 * signIn, signOut, setLocale or setProfile. Each of these stores the value and then adds to the
 * matching stream, so the panel reads it again; pump then turns the display loop until pending
 * completions have run. Every port lambda captures this, so the FakeControllers must outlive the
 * ports and every subscription made through them.
 */
#pragma once
// Fakes for the profile panel's UI tests: controllers whose states the test sets and announces,
// a URL opener that records, and a repository whose account calls the test scripts.

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/services/notification_service.h"
#include "app/features/profile/presentation/profile_ports.h"
#include "engine/preferences.h"
#include "tests/app/support/recording_app_repository.h"
#include "tests/support/ui_test.h"

namespace vantrel::testing {

class RecordingUrls final : public engine::UrlLauncher {
 public:
  // The answer canLaunch gives for every URL; a test sets it to false so the panel treats links as
  // unopenable.
  bool canOpen = true;
  // asked collects each URL passed to canLaunch and opened each URL passed to launch, both in call
  // order.
  std::vector<std::string> asked, opened;
  // Only records the URL and reports success; canOpen has no effect on this result.
  engine::Task<bool> launch(std::string url) override {
    opened.push_back(url);
    co_return true;
  }
  bool canLaunch(const std::string& url) const override {
    // The override is const, so recording the query needs the const_cast on this.
    const_cast<RecordingUrls*>(this)->asked.push_back(url);
    return canOpen;
  }
};

// Account calls with scripted answers on top of the recording repository.
class AccountRepository final : public RecordingAppRepository {
 public:
  // Returned as is by every fetchAccountAuthMethods call; set it before the panel fetches.
  AccountAuthMethods methods;
  // When one of these is non-null, the matching call throws it after recording the call; when it
  // is null, the call succeeds.
  std::exception_ptr unlinkFailure, passwordFailure, emailFailure;
  // Each entry is the current password, or (none) when it is absent, then -> and the new value;
  // for example, no current password and next abc gives (none)->abc.
  std::vector<std::string> passwordCalls, emailCalls;
  // When set, the next password change waits until the test opens it.
  std::shared_ptr<engine::Completer<void>> passwordGate;

  engine::Task<AccountAuthMethods> fetchAccountAuthMethods() override {
    calls.push_back("fetchAccountAuthMethods");
    co_return methods;
  }
  engine::Task<void> unlinkOAuthProvider(std::string provider) override {
    calls.push_back("unlinkOAuthProvider:" + provider);
    // The call is recorded before the scripted failure is thrown, so failed attempts still show in
    // calls.
    if (unlinkFailure) std::rethrow_exception(unlinkFailure);
    co_return;
  }
  engine::Task<void> updatePassword(std::optional<std::string> current, std::string next) override {
    passwordCalls.push_back(current.value_or("(none)") + "->" + next);
    // std::exchange clears the gate before the wait, so only the first password change after the
    // gate is set waits. The call is already recorded at that point, and passwordFailure is
    // checked only after the gate opens.
    if (auto gate = std::exchange(passwordGate, nullptr)) co_await gate->future();
    if (passwordFailure) std::rethrow_exception(passwordFailure);
    co_return;
  }
  engine::Task<void> updateEmail(std::optional<std::string> current, std::string email) override {
    emailCalls.push_back(current.value_or("(none)") + "->" + email);
    if (emailFailure) std::rethrow_exception(emailFailure);
    co_return;
  }
};

// The controllers as the panel sees them: states the test changes and announces.
struct FakeControllers {
  Locale locale = Locale::english();
  ProfileState profile;
  auth::AuthState auth = auth::AuthState::signedOut();
  ThemeMode theme = ThemeMode::dark;
  // Only the fact that a value arrived matters: listenTo ignores the int and the setters add 0.
  // themeChanged and resumed have no setter here, so a test adds to them directly.
  engine::Stream<int> languageChanged, profileChanged, authChanged, themeChanged, resumed;
  std::vector<std::string> log;  // what the panel sent, in order
  // snacks and snackKinds grow together, so the same index in each describes the same snack bar.
  std::vector<std::string> snacks;
  std::vector<SnackKind> snackKinds;
  // Held through a shared pointer and handed to the ports, so the panel and the test share one
  // recorder.
  std::shared_ptr<RecordingUrls> urls = std::make_shared<RecordingUrls>();
  AccountRepository repository;
  engine::ReplayStream<vantrel::AuthState> authEvents;
  // Copied into the ports when ports() runs, so it must be set before that call.
  NotificationService* notifications = nullptr;
  // Optional hook that the ports' showDialog forwards to; while it is empty, dialog requests are
  // dropped.
  std::function<void(AppOverlay::ContentBuilder)> showDialog;

  // Adapts an int stream to the Listen shape: the panel's callback runs on every add, whatever the
  // value. The stream is captured by reference and must outlive the subscription.
  static ProfilePorts::Listen listenTo(engine::Stream<int>& stream) {
    return
        [&stream](std::function<void()> fn) { return stream.listen([fn](const int&) { fn(); }); };
  }

  // Replaces auth with an authenticated state that carries only the user's id and email, then
  // notifies the panel.
  void signIn(std::string id = "9d2c4e1a-0000-4000-8000-000000000001",
              std::string email = "ann@example.org") {
    User user;
    user.id = std::move(id);
    user.email = std::move(email);
    auth = auth::AuthState{auth::AuthStatus::authenticated, {}, {}, user};
    authChanged.add(0);
  }
  void signOut() {
    auth = auth::AuthState::signedOut();
    authChanged.add(0);
  }
  void setLocale(Locale l) {
    locale = std::move(l);
    languageChanged.add(0);
  }
  void setProfile(ProfileState p) {
    profile = std::move(p);
    profileChanged.add(0);
  }

  // Getters read the fields at call time, so a state changed later is seen on the next read.
  // notifications and urls are taken as they are when this runs.
  ProfilePorts ports() {
    return ProfilePorts{
        .locale = [this] { return locale; },
        .listenLanguage = listenTo(languageChanged),
        .setLanguage =
            [this](const Locale& l) { log.push_back("SetLanguage " + l.languageCode()); },
        .profile = [this] { return profile; },
        .listenProfile = listenTo(profileChanged),
        .sendProfile = [this](ProfileEvent e) { log.push_back(describe(e)); },
        .auth = [this] { return auth; },
        .listenAuth = listenTo(authChanged),
        .logout = [this] { log.push_back("LogoutRequested"); },
        .theme = [this] { return theme; },
        .listenTheme = listenTo(themeChanged),
        .toggleTheme = [this] { log.push_back("ToggleTheme"); },
        .cutPlaybackImmediate = [this] { log.push_back("cut"); },
        .urls = urls,
        .websiteUrl = "https://vantrel.example",
        .supportEmail = "help@vantrel.example",
        .osVersion = [] { return std::string("TestOS 1.0"); },
        .repository = &repository,
        .authEvents = &authEvents,
        .notifications = notifications,
        .listenResumed = listenTo(resumed),
        .snackBar =
            [this](const std::string& text, SnackKind kind) {
              snacks.push_back(text);
              snackKinds.push_back(kind);
            },
        .showDialog =
            [this](AppOverlay::ContentBuilder b) {
              if (showDialog) showDialog(std::move(b));
            },
        .backgroundMusicTile = {},
        .openLogin = [this] { log.push_back("openLogin"); },
        .openRegister = [this] { log.push_back("openRegister"); },
    };
  }

  // Turns a ProfileEvent into a log line; for example, SelectRegion with region Europe gives
  // "SelectRegion Europe". Alternatives not matched below read as "other".
  static std::string describe(const ProfileEvent& e) {
    if (auto* t = std::get_if<ToggleCategory>(&e)) return "ToggleCategory " + t->category;
    if (auto* r = std::get_if<SelectRegion>(&e)) return "SelectRegion " + r->region;
    if (auto* l = std::get_if<SelectLanguage>(&e)) return "SelectLanguage " + l->languageCode;
    if (auto* u = std::get_if<UpdateProfile>(&e))
      return "UpdateProfile " + u->name + "|" + u->email;
    if (std::holds_alternative<LoadProfile>(e)) return "LoadProfile";
    return "other";
  }
};

// Runs the loop until what is pending has run (completions resume at the next turn).
inline void pump() {
  // Five display syncs let chains of completions, each resuming on the next turn, run to the end;
  // a longer chain needs another pump.
  for (int i = 0; i < 5; ++i) vantrel_test::syncDisplay();
}

}  // namespace vantrel::testing
