// The profile panel with fake controllers: what its rows show for each state, the events its
// rows send, the sub-pages, the sign-in methods with their sheets, and the notification switches.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "app/core/theme/app_theme.h"
#include "app/data/backend/auth_exception.h"
#include "app/features/profile/presentation/pages/category_settings_page.h"
#include "app/features/profile/presentation/pages/edit_profile_page.h"
#include "app/features/profile/presentation/pages/profile_page.h"
#include "app/features/profile/presentation/pages/region_settings_page.h"
#include "app/features/profile/presentation/settings_rules.h"
#include "app/features/profile/presentation/widgets/authorization_section.h"
#include "app/features/profile/presentation/widgets/email_sheet.h"
#include "app/features/profile/presentation/widgets/notifications_tile.h"
#include "app/features/profile/presentation/widgets/password_sheet.h"
#include "engine/testing/log_capture.h"
#include "tests/app/profile/profile_panel_support.h"

namespace vantrel {
namespace {

using testing::FakeControllers;
using testing::pump;
using Strings = std::vector<std::string>;

// The first button under `root` whose label (or a label inside it) reads `text`.
Gtk::Button* findButton(Gtk::Widget* root, const std::string& text) {
  // A button matches by its own label or by a Gtk::Label child, so buttons built with a custom
  // label child are found too.
  if (auto* button = dynamic_cast<Gtk::Button*>(root)) {
    if (button->get_label() == text) return button;
    if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) {
      if (label->get_text() == text) return button;
    }
  }
  // Depth-first through containers in child order, returning the first match; nullptr when nothing
  // under root matches.
  if (auto* container = dynamic_cast<Gtk::Container*>(root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = findButton(child, text)) return found;
    }
  }
  return nullptr;
}

// fake holds the controller doubles and a log of every event the panel sends; page_ holds the
// panel made by open().
class ProfilePanelTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // gtkmm's wrappers must be set up before any widget is built.
    Gtk::Main::init_gtkmm_internals();
  }
  void TearDown() override {
    // The page is destroyed and the loop pumped before the base tear-down, so pending widget
    // callbacks run while the UI environment still exists.
    page_.reset();
    pump();
    UiTest::TearDown();
  }
  ProfilePage& open() {
    // The close callback writes "close" into the same log as the other events, so tests can check
    // its order among them.
    page_ = std::make_unique<ProfilePage>(fake.ports(), [this] { fake.log.push_back("close"); });
    pump();
    return *page_;
  }
  template <class T>
  T* top() {
    // Returns the top page of the panel's navigation stack cast to T, or nullptr when the top page
    // is of another type.
    return dynamic_cast<T*>(page_->pages().top());
  }

  FakeControllers fake;
  std::unique_ptr<ProfilePage> page_;
};

TEST_F(ProfilePanelTest, GuestPanelShowsTheWayInAndSwitchesAtOnceOnSignIn) {
  // Three categories are preset so the categories row reads "(3 selected)" while signed out.
  fake.profile.selectedCategories = {"Sports", "World News", "Good News"};
  auto& page = open();
  EXPECT_EQ(page.titleText(), "Profile");
  EXPECT_EQ(page.infoCard().nameText(), "Guest");
  EXPECT_EQ(page.preferencesSection().titleText(), "Manage Preferences");
  // With no stored region the row falls back to North America; language and appearance show the
  // fake's starting locale and theme.
  EXPECT_EQ(page.regionTile().valueText(), "North America");
  EXPECT_EQ(page.categoriesTile().valueText(), "(3 selected)");
  EXPECT_EQ(page.languageTile().valueText(), "EN");
  EXPECT_EQ(page.appearanceTile().valueText(), "Dark");
  EXPECT_EQ(page.appearanceTile().iconName(), "weather-clear-night-symbolic");
  EXPECT_TRUE(page.guestShown());
  EXPECT_EQ(page.guestLineText(), "You are browsing as a guest.");
  EXPECT_FALSE(page.logoutShown());
  // A guest gets no authorization section at all: the pointer is null rather than a hidden widget.
  EXPECT_EQ(page.authorizationSection(), nullptr);
  page.loginButton().clicked();
  page.registerButton().clicked();
  // Both buttons report straight to the fake's log, in click order.
  EXPECT_EQ(fake.log, (Strings{"openLogin", "openRegister"}));

  fake.profile.userName = "Ann";
  fake.profile.userEmail = "ann@example.org";
  // Signing in through the fake switches the open panel once the loop is pumped, without reopening
  // it.
  fake.signIn();
  pump();
  EXPECT_FALSE(page.guestShown());
  EXPECT_TRUE(page.logoutShown());
  ASSERT_NE(page.authorizationSection(), nullptr);
  EXPECT_EQ(page.infoCard().nameText(), "Ann");
  EXPECT_EQ(page.infoCard().emailText(), "ann@example.org");
  page.logoutButton().clicked();
  // Logging out is only sent as an event; the guest view returns when the fake's signOut arrives.
  EXPECT_EQ(fake.log.back(), "LogoutRequested");

  fake.signOut();
  pump();
  EXPECT_TRUE(page.guestShown());
  EXPECT_EQ(page.authorizationSection(), nullptr);
}

TEST_F(ProfilePanelTest, RegionTileShowsTheNormalisedRegion) {
  // Stored region and the text shown: none and an unknown name fall back to North America, while "
  // europe" is trimmed and capitalised to Europe.
  const std::pair<std::optional<std::string>, const char*> rows[] = {
      {std::nullopt, "North America"}, {" europe", "Europe"}, {"Atlantis", "North America"}};
  auto& page = open();
  for (const auto& [stored, shown] : rows) {
    ProfileState p;
    p.preferredRegion = stored;
    // setProfile pushes the state to the open page, so the row is read straight after without
    // pumping.
    fake.setProfile(p);
    EXPECT_EQ(page.regionTile().valueText(), shown) << stored.value_or("(none)");
  }
}

// Each tap moves one step (EN → UK → ES → EN), cutting the sound before the language changes.
TEST_F(ProfilePanelTest, LanguageRowCyclesAndRelabelsThePanelAtOnce) {
  auto& page = open();
  const struct {
    Locale before;
    const char* shown;
    const char* next;
  } steps[] = {{Locale::english(), "EN", "uk"},
               {Locale::ukrainian(), "UK", "es"},
               {Locale::spanish(), "ES", "en"}};
  // Each step starts from a locale, checks its short label, then expects exactly three log entries
  // in order, each naming the next locale code.
  for (const auto& step : steps) {
    fake.setLocale(step.before);
    EXPECT_EQ(page.languageTile().valueText(), step.shown);
    fake.log.clear();
    page.languageTile().clicked();
    EXPECT_EQ(fake.log, (Strings{"cut", std::string("SetLanguage ") + step.next,
                                 std::string("SelectLanguage ") + step.next}))
        << step.shown;
  }
  // After switching to Ukrainian the panel relabels without reopening; the test expects the
  // preferences section title to stay in English.
  fake.setLocale(Locale::ukrainian());
  EXPECT_EQ(page.titleText(), "Профіль");
  EXPECT_EQ(page.settingsSection().titleText(), "Налаштування");
  EXPECT_EQ(page.languageTile().titleText(), "Глобальна мова");
  EXPECT_EQ(page.appearanceTile().valueText(), "Темна");
  EXPECT_EQ(page.legalSection().titleText(), "Правові питання та підтримка");
  EXPECT_EQ(page.guestLineText(), "Ви переглядаєте як гість.");
  EXPECT_EQ(page.preferencesSection().titleText(), "Manage Preferences");
  EXPECT_EQ(page.closeButton().get_tooltip_text(), "Закрити");
}

TEST_F(ProfilePanelTest, AppearanceRowTogglesAndFollowsTheTheme) {
  auto& page = open();
  page.appearanceTile().clicked();
  EXPECT_EQ(fake.log, (Strings{"ToggleTheme"}));
  // The row reads fake.theme when themeChanged fires, so the value is set before the event is
  // added.
  fake.theme = ThemeMode::light;
  fake.themeChanged.add(0);
  EXPECT_EQ(page.appearanceTile().valueText(), "Light");
  EXPECT_EQ(page.appearanceTile().iconName(), "weather-clear-symbolic");
}

TEST_F(ProfilePanelTest, LegalLinksAndSupportMailOpenOnlyWhenTheDesktopCan) {
  // The user id and address given here feed the support mail link checked below.
  fake.signIn("0123456789abcdef", "ann+news@example.org");
  auto& page = open();
  page.termsTile().clicked();
  page.privacyTile().clicked();
  page.contactTile().clicked();
  pump();
  // Terms and privacy open fixed pages; contact opens the mail link that
  // settings_rules::supportMailLink builds from the signed-in user and the fake OS name.
  ASSERT_EQ(fake.urls->opened.size(), 3u);
  EXPECT_EQ(fake.urls->opened[0], "https://vantrel.example/#terms");
  EXPECT_EQ(fake.urls->opened[1], "https://vantrel.example/#privacy");
  EXPECT_EQ(fake.urls->opened[2],
            settings_rules::supportMailLink("help@vantrel.example", fake.auth.user, "TestOS 1.0"));
  // Besides matching the helper's output, the link must carry "VTL_" followed by the first eight
  // characters of the user id passed to signIn.
  EXPECT_NE(fake.urls->opened[2].find("VTL_01234567"), std::string::npos);

  // With canOpen false the page still asks the desktop about each link but opens none: 3 earlier
  // asks plus these 2 make 5.
  fake.urls->canOpen = false;
  page.contactTile().clicked();
  page.termsTile().clicked();
  pump();
  EXPECT_EQ(fake.urls->opened.size(), 3u) << "a link the desktop cannot open is left alone";
  EXPECT_EQ(fake.urls->asked.size(), 5u);
}

TEST_F(ProfilePanelTest, EditPageShowsSaveOnlyWhileAFieldDiffers) {
  fake.profile.userName = "Ada Lovelace";
  fake.profile.userEmail = "ada@example.org";
  auto& page = open();
  page.infoCard().editButton().clicked();
  auto* edit = top<EditProfilePage>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->titleText(), "Edit Profile");
  // Initials come from the first letters of the name's words: "Ada Lovelace" gives AL, "Ada King"
  // gives AK, and an empty name gives "?".
  EXPECT_EQ(edit->initialsText(), "AL");
  EXPECT_FALSE(edit->saveShown());

  edit->nameField().set_text("Ada King");
  EXPECT_TRUE(edit->saveShown());
  EXPECT_EQ(edit->initialsText(), "AK");
  edit->nameField().set_text("Ada Lovelace");
  EXPECT_FALSE(edit->saveShown()) << "undoing the change hides Save again";
  edit->emailField().set_text("ada@example.org ");
  // Save shows while either field differs from the loaded value as typed, so one trailing space is
  // enough to show it.
  EXPECT_TRUE(edit->saveShown()) << "the texts are compared as typed";
  edit->emailField().set_text("ada@example.org");
  edit->nameField().set_text("");
  EXPECT_EQ(edit->initialsText(), "?");

  // A name of blanks is not sent; the page says why and stays.
  edit->nameField().set_text("   ");
  // Save with a blank name sends nothing, shows the error and leaves the editor on the stack at
  // depth 2.
  edit->saveButton().clicked();
  EXPECT_EQ(edit->errorText(), "Enter your name");
  EXPECT_EQ(page.pages().depth(), 2u);
  EXPECT_TRUE(fake.log.empty());

  // The field takes no more than its limit, however much is pasted.
  edit->nameField().set_text(std::string(10000, 'x'));
  // Pasting 10000 characters leaves exactly kMaxNameLength of them in the field.
  EXPECT_EQ(edit->nameField().get_text().size(), size_t(EditProfilePage::kMaxNameLength));
  EXPECT_EQ(edit->errorText(), "") << "a name clears the message";

  // The name is sent as typed: the log shows " Ada  King " with its outer and inner spaces, then
  // "|" and the email.
  edit->nameField().set_text(" Ada  King ");
  edit->emailField().set_text("ada@king.example");
  edit->saveButton().clicked();
  EXPECT_EQ(fake.log, (Strings{"UpdateProfile  Ada  King |ada@king.example"}));
  EXPECT_EQ(page.pages().depth(), 1u) << "saving closes the editor";
}

TEST_F(ProfilePanelTest, CategoryPageTogglesAndStaysOpen) {
  fake.profile.selectedCategories = {"Sports"};
  auto& page = open();
  page.categoriesTile().clicked();
  auto* categories = top<CategorySettingsPage>();
  ASSERT_NE(categories, nullptr);
  EXPECT_EQ(categories->titleText(), "Favorite Categories");
  // The page lists all 16 category keys, in the same order as allCategoryKeys.
  ASSERT_EQ(categories->rows().size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(categories->rows()[i]->key, allCategoryKeys()[i]);
  // Finds a row by key and throws when it is missing, so a wrong key fails the test instead of
  // returning nothing.
  auto row = [&](const std::string& key) -> CategorySettingsPage::Row& {
    for (auto& r : categories->rows()) {
      if (r->key == key) return *r;
    }
    throw std::logic_error("no row " + key);
  };
  EXPECT_TRUE(row("Sports").mark.checked());
  EXPECT_FALSE(row("World News").mark.checked());
  row("World News").button.clicked();
  row("Sports").button.clicked();
  // Taps only send ToggleCategory events; the marks change when the new profile state comes back
  // through setProfile below.
  EXPECT_EQ(fake.log, (Strings{"ToggleCategory World News", "ToggleCategory Sports"}));
  // Unlike the region page, this page stays on the stack after a tap.
  EXPECT_EQ(page.pages().depth(), 2u);
  auto next = fake.profile;
  next.selectedCategories = {"World News"};
  fake.setProfile(next);
  EXPECT_TRUE(row("World News").mark.checked());
  EXPECT_FALSE(row("Sports").mark.checked());
  EXPECT_EQ(page.categoriesTile().valueText(), "(1 selected)");
  fake.setLocale(Locale::spanish());
  EXPECT_EQ(categories->titleText(), "Categorías favoritas");
  // Both the open sub-page and the tile beneath it relabel on a locale change; the Spanish count
  // reads "(1 seleccionadas)".
  EXPECT_EQ(page.categoriesTile().valueText(), "(1 seleccionadas)");
}

TEST_F(ProfilePanelTest, RegionPageChecksTheNormalisedRegionAndClosesOnChoice) {
  // Stored region and the row expected to be checked: none checks no row, "asia" checks Asia, and
  // an unknown name checks North America.
  const std::pair<std::optional<std::string>, std::optional<std::string>> rows[] = {
      {std::nullopt, std::nullopt}, {"asia", "Asia"}, {"Atlantis", "North America"}};
  auto& page = open();
  for (const auto& [stored, checked] : rows) {
    ProfileState p;
    p.preferredRegion = stored;
    fake.setProfile(p);
    page.regionTile().clicked();
    auto* regions = top<RegionSettingsPage>();
    ASSERT_NE(regions, nullptr);
    EXPECT_EQ(regions->titleText(), "Region");
    std::optional<std::string> found;
    for (auto& r : regions->rows()) {
      if (r->mark.checked()) found = r->key;
    }
    EXPECT_EQ(found, checked) << stored.value_or("(none)");
    fake.log.clear();
    // The third row is Europe; choosing it sends SelectRegion and pops back to depth 1, so each
    // pass of the loop opens the page again.
    regions->rows()[2]->button.clicked();
    EXPECT_EQ(fake.log, (Strings{"SelectRegion Europe"}));
    EXPECT_EQ(page.pages().depth(), 1u);
  }
}

// section() signs in and opens the panel so the authorization section exists; methods() builds the
// answer the fake repository returns, leaving email unset when the address is empty.
class AuthorizationTest : public ProfilePanelTest {
 protected:
  AuthorizationSection& section() {
    fake.signIn();
    auto& page = open();
    auto* s = page.authorizationSection();
    EXPECT_NE(s, nullptr);
    return *s;
  }
  AccountAuthMethods methods(bool apple, bool google, bool email, int count,
                             std::string address = "ann@example.org") {
    AccountAuthMethods m;
    m.hasApple = apple;
    m.hasGoogle = google;
    m.hasEmail = email;
    m.methodCount = count;
    if (!address.empty()) m.email = address;
    return m;
  }
  // Counts the fetchAccountAuthMethods calls logged by the fake repository, which tells whether
  // the section reloaded.
  int fetches() const { return fake.repository.count("fetchAccountAuthMethods"); }
};

TEST_F(AuthorizationTest, ProviderRowsFollowTheLinkedMethods) {
  // Per row: the linked methods, whether Google shows a badge, whether that badge shows a close
  // mark, whether Apple shows a badge, the password row's title and the email row's value.
  const struct {
    const char* name;
    AccountAuthMethods m;
    bool googleConnected, googleClose, appleConnected;
    const char* passwordTitle;
    const char* emailValue;
  } rows[] = {
      {"google only", methods(false, true, false, 1, ""), true, false, false,
       "Set Account Password", "—"},
      {"google and password", methods(false, true, true, 2), true, true, false, "Change Password",
       "ann@example.org"},
      {"apple and google", methods(true, true, false, 2, "a@privaterelay.example"), true, true,
       true, "Set Account Password", "a@privaterelay.example"},
      {"password only", methods(false, false, true, 1), false, false, false, "Change Password",
       "ann@example.org"},
  };
  // The page is rebuilt for each row so the section fetches that row's methods when first shown.
  for (const auto& row : rows) {
    fake.repository.methods = row.m;
    page_.reset();
    auto& s = section();
    pump();
    EXPECT_EQ(s.titleText(), "Authorization & Security");
    EXPECT_NE(s.noticeText().find("mobile apps (iOS & Android)"), std::string::npos);
    EXPECT_EQ(s.googleRow().badgeShown(), row.googleConnected) << row.name;
    EXPECT_EQ(s.googleRow().connectShown(), !row.googleConnected) << row.name;
    // In these rows the close mark shows exactly when more than one method is linked.
    EXPECT_EQ(s.googleRow().badge().closeMarkShown(), row.googleClose) << row.name;
    EXPECT_EQ(s.appleRow().badgeShown(), row.appleConnected) << row.name;
    EXPECT_FALSE(s.googleRow().connectButton().get_sensitive()) << "linking is for the mobile apps";
    // The title follows hasEmail: with an email method it reads Change Password, otherwise Set
    // Account Password.
    EXPECT_EQ(s.passwordTile().titleText(), row.passwordTitle) << row.name;
    // With no address linked the email row shows a dash.
    EXPECT_EQ(s.emailTile().valueText(), row.emailValue) << row.name;
    EXPECT_EQ(s.pendingText(), "") << row.name;
  }
}

TEST_F(AuthorizationTest, TheLastWayInIsRefusedWithoutABackendCall) {
  // Google is the only method (count 1), so unlinking it must be refused on the client.
  fake.repository.methods = methods(false, true, false, 1, "");
  auto& s = section();
  pump();
  s.googleRow().clicked();
  s.appleRow().clicked();  // not connected: nothing
  pump();
  // One snack only: the Apple tap adds nothing because Apple is not linked.
  EXPECT_EQ(fake.snacks, (Strings{"Add another sign-in method before unlinking this one."}));
  EXPECT_EQ(fake.snackKinds, (std::vector<SnackKind>{SnackKind::error}));
  EXPECT_EQ(fake.repository.count("unlinkOAuthProvider"), 0);
  EXPECT_FALSE(page_->sheetOpen()) << "no confirmation either";
}

TEST_F(AuthorizationTest, UnlinkAsksThenUnlinksAndRefreshes) {
  // Two methods are linked, so unlinking Google is allowed but needs an answer in a confirmation
  // sheet first.
  fake.repository.methods = methods(false, true, true, 2);
  auto& s = section();
  pump();
  s.googleRow().clicked();
  ASSERT_TRUE(page_->sheetOpen());
  EXPECT_EQ(fake.repository.count("unlinkOAuthProvider"), 0) << "not before the answer";
  // Cancel answers no.
  findButton(page_->sheet(), "Cancel")->clicked();
  EXPECT_FALSE(page_->sheetOpen());
  EXPECT_EQ(fake.repository.count("unlinkOAuthProvider"), 0);

  const int before = fetches();
  // The methods the repository returns after the unlink; the reload that follows success should
  // pick these up.
  fake.repository.methods = methods(false, false, true, 1);
  s.googleRow().clicked();
  auto* yes = findButton(page_->sheet(), "Unlink");
  ASSERT_NE(yes, nullptr);
  ASSERT_NE(findButton(page_->sheet(), "Cancel"), nullptr);
  yes->clicked();
  pump();
  EXPECT_EQ(fake.repository.count("unlinkOAuthProvider:google"), 1);
  EXPECT_EQ(fake.snacks, (Strings{"Google unlinked"}));
  EXPECT_EQ(fake.snackKinds, (std::vector<SnackKind>{SnackKind::success}));
  // A successful unlink is followed by a fresh fetch, so the count grows.
  EXPECT_GT(fetches(), before);
  EXPECT_FALSE(s.googleRow().badgeShown()) << "the rows follow the new methods";
  // The busy marker is cleared once the unlink has finished.
  EXPECT_FALSE(s.busyAction().has_value());
}

TEST_F(AuthorizationTest, UnlinkFailuresBecomeSnackBars) {
  engine::testing::LogCapture logs;
  fake.repository.methods = methods(true, true, false, 2);
  auto& s = section();
  pump();
  // A LastLoginMethodException from the backend shows the same text as the client-side refusal; a
  // plain AuthException shows its own message.
  fake.repository.unlinkFailure = std::make_exception_ptr(LastLoginMethodException());
  s.appleRow().clicked();
  findButton(page_->sheet(), "Unlink")->clicked();
  pump();
  fake.repository.unlinkFailure =
      std::make_exception_ptr(AuthException("Identity not found", "404"));
  s.googleRow().clicked();
  findButton(page_->sheet(), "Unlink")->clicked();
  pump();
  EXPECT_EQ(fake.snacks, (Strings{"Add another sign-in method before unlinking this one.",
                                  "Identity not found"}));
  // The plain failure is also logged with a stack; only the prefix is checked because the stack
  // text varies.
  EXPECT_TRUE(logs.containsPrefix("Auth settings error: Identity not found, stack: "));
  EXPECT_FALSE(s.busyAction().has_value());
}

TEST_F(AuthorizationTest, ReloadsOnSignInTokenAndUserEventsOnly) {
  fake.repository.methods = methods(false, false, true, 1);
  auto& s = section();
  pump();
  const int start = fetches();
  EXPECT_GE(start, 1) << "loaded when first shown";
  fake.repository.methods.pendingEmail = "new@example.org";
  // Five events are sent; only signedIn, tokenRefreshed and userUpdated lead to a fetch, so the
  // count rises by exactly 3.
  for (auto event :
       {AuthChangeEvent::signedIn, AuthChangeEvent::tokenRefreshed, AuthChangeEvent::userUpdated,
        AuthChangeEvent::passwordRecovery, AuthChangeEvent::signedOut}) {
    fake.authEvents.add(vantrel::AuthState{event, std::nullopt});
  }
  pump();
  EXPECT_EQ(fetches(), start + 3);
  // The reload carries the pending address, which the section then shows.
  EXPECT_EQ(s.pendingText(), "Verification pending for new@example.org");
}

TEST_F(AuthorizationTest, PasswordSheetChecksInOrderAndSendsNothingUntilValid) {
  engine::testing::LogCapture logs;
  fake.repository.methods = methods(false, false, true, 1);
  auto& s = section();
  pump();
  s.passwordTile().clicked();
  auto* sheet = dynamic_cast<PasswordSheet*>(page_->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleText(), "Change Password");
  EXPECT_EQ(sheet->submitText(), "Update");
  // Because the account has an email method, the sheet is in change mode and shows the
  // current-password field.
  EXPECT_TRUE(sheet->currentShown());
  EXPECT_TRUE(sheet->newField().hidden());
  // Each field has its own eye toggle, which reveals only that field.
  sheet->newField().toggle().clicked();
  EXPECT_FALSE(sheet->newField().hidden());
  EXPECT_TRUE(sheet->confirmField().hidden()) << "each field has its own eye";

  // Each row passes every check before its own error, so the rows fix the order: empty current
  // password, then under 8 characters, then no digit or symbol, then a mismatch.
  const struct {
    const char* current;
    const char* next;
    const char* confirmation;
    const char* error;
  } rows[] = {
      {"", "abc", "abc", "Current password is incorrect"},
      {"old-secret-1", "abc1", "abc1", "Password must be at least 8 characters"},
      {"old-secret-1", "abcdefgh", "abcdefgh",
       "Password must include at least one number or symbol"},
      {"old-secret-1", "abcdefg1", "abcdefg2", "Passwords do not match"},
  };
  for (const auto& row : rows) {
    sheet->currentField().setText(row.current);
    sheet->newField().setText(row.next);
    sheet->confirmField().setText(row.confirmation);
    sheet->submitButton().clicked();
    EXPECT_EQ(sheet->errorText(), row.error) << row.next;
  }
  // None of the invalid submissions reached the repository.
  EXPECT_TRUE(fake.repository.passwordCalls.empty());

  // The backend is down: the sheet says so, stays open and can be tried again.
  fake.repository.passwordFailure =
      std::make_exception_ptr(std::runtime_error("Connection refused"));
  // The gate holds the password call open so the sheet can be seen busy; the second click while
  // busy must not start another call.
  auto gate = std::make_shared<engine::Completer<void>>();
  fake.repository.passwordGate = gate;
  sheet->newField().setText("new-secret-2");
  sheet->confirmField().setText("new-secret-2");
  sheet->submitButton().clicked();
  pump();
  EXPECT_TRUE(sheet->busy());
  EXPECT_FALSE(sheet->submitButton().get_sensitive()) << "one change at a time";
  sheet->submitButton().clicked();
  gate->complete();
  pump();
  // The error text is the exception's message; the sheet stays open with submit enabled again.
  EXPECT_EQ(sheet->errorText(), "Connection refused");
  EXPECT_TRUE(sheet->submitButton().get_sensitive());
  EXPECT_EQ(page_->sheet(), sheet);

  fake.repository.passwordFailure =
      std::make_exception_ptr(AuthException("Current password is incorrect", "400"));
  sheet->submitButton().clicked();
  pump();
  EXPECT_EQ(sheet->errorText(), "Current password is incorrect");

  fake.repository.passwordFailure = nullptr;
  sheet->submitButton().clicked();
  pump();
  EXPECT_FALSE(page_->sheetOpen());
  // Three calls reached the repository (backend down, wrong password, success), each logged as
  // current->new; the click made while busy is not among them.
  EXPECT_EQ(fake.repository.passwordCalls,
            (Strings{"old-secret-1->new-secret-2", "old-secret-1->new-secret-2",
                     "old-secret-1->new-secret-2"}));
  EXPECT_EQ(fake.snacks.back(), "Password updated successfully");
  EXPECT_EQ(fake.snackKinds.back(), SnackKind::success);
  // Every password used here contains "secret", so any log line holding it fails the test.
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST_F(AuthorizationTest, AccountWithoutPasswordGetsSetPassword) {
  fake.repository.methods = methods(false, true, false, 1, "");
  auto& s = section();
  pump();
  s.passwordTile().clicked();
  auto* sheet = dynamic_cast<PasswordSheet*>(page_->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleText(), "Set Password");
  EXPECT_EQ(sheet->submitText(), "Save");
  // Without an email method the sheet is in set mode: no current field, a Save label, and the call
  // carries "(none)" as the current password.
  EXPECT_FALSE(sheet->currentShown());
  sheet->newField().setText("first-pass1");
  sheet->confirmField().setText("first-pass1");
  sheet->submitButton().clicked();
  pump();
  EXPECT_EQ(fake.repository.passwordCalls, (Strings{"(none)->first-pass1"}));
  EXPECT_EQ(fake.snacks.back(), "Password successfully set!");
}

TEST_F(AuthorizationTest, EmailSheetChecksTheAddressThenAsksForConfirmation) {
  fake.repository.methods = methods(false, false, true, 1);
  auto& s = section();
  pump();
  s.emailTile().clicked();
  auto* sheet = dynamic_cast<EmailSheet*>(page_->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleText(), "Change Email");
  EXPECT_EQ(sheet->currentEmailText(), "ann@example.org");
  EXPECT_TRUE(sheet->passwordShown());
  // All three addresses are refused before the password is checked.
  for (const char* bad : {"   ", "ann@example", "ann example@x.org"}) {
    sheet->emailField().setText(bad);
    sheet->submitButton().clicked();
    EXPECT_EQ(sheet->errorText(), "Enter a valid email address") << bad;
  }
  sheet->emailField().setText(" a@b.c ");
  sheet->submitButton().clicked();
  EXPECT_EQ(sheet->errorText(), "Current password is incorrect") << "the password is required";
  EXPECT_TRUE(fake.repository.emailCalls.empty());

  fake.log.clear();
  sheet->passwordField().setText("my pass");
  sheet->submitButton().clicked();
  pump();
  EXPECT_EQ(fake.repository.emailCalls, (Strings{"my pass->a@b.c"}));
  EXPECT_FALSE(page_->sheetOpen());
  // After the change request the panel asks for the profile to be reloaded, and the snack is of
  // the plain kind.
  EXPECT_EQ(fake.log, (Strings{"LoadProfile"}));
  EXPECT_EQ(fake.snacks.back(),
            "Confirmation email sent! Please check both your old and new inbox to confirm.");
  EXPECT_EQ(fake.snackKinds.back(), SnackKind::plain);

  // Closing a sheet any other way answers nothing.
  s.emailTile().clicked();
  // back() closes the sheet without submitting it.
  page_->back();
  pump();
  EXPECT_FALSE(page_->sheetOpen());
  EXPECT_EQ(fake.repository.emailCalls.size(), 1u);
}

TEST_F(AuthorizationTest, EmailSheetWithoutPasswordSendsNone) {
  fake.repository.methods = methods(false, true, false, 1, "");
  auto& s = section();
  pump();
  s.emailTile().clicked();
  auto* sheet = dynamic_cast<EmailSheet*>(page_->sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->passwordShown());
  // With no address linked, the current email is empty and no password is asked; the repository
  // still gets "(none)" and its error is shown in the sheet.
  EXPECT_EQ(sheet->currentEmailText(), "");
  fake.repository.emailFailure =
      std::make_exception_ptr(AuthException("Your account does not have an email address."));
  sheet->emailField().setText("x@y.zz");
  sheet->submitButton().clicked();
  pump();
  EXPECT_EQ(sheet->errorText(), "Your account does not have an email address.");
  EXPECT_EQ(fake.repository.emailCalls, (Strings{"(none)->x@y.zz"}));
}

// The real notification service over a recording facility and a private preference file.
class NotificationsPanelTest : public ProfilePanelTest {
 protected:
  class Facility final : public engine::LocalNotifications {
   public:
    engine::Task<void> initialize(engine::LocalNotificationSettings) override { co_return; }
    engine::Task<void> show(int, std::string, std::string) override { co_return; }
    engine::Task<void> cancel(int) override { co_return; }
  };

  // Makes a private temporary directory, opens the preference store in it asynchronously and pumps
  // up to 200 times until that is done.
  void SetUp() override {
    ProfilePanelTest::SetUp();
    char tmpl[] = "/tmp/vantrel-panel-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    bool opened = false;
    // The coroutine writes the store and the done flag through pointers, and the loop below pumps
    // until it has.
    engine::spawn([](std::filesystem::path path, std::shared_ptr<engine::PreferenceStore>* out,
                     bool* done) -> engine::Task<void> {
      *out = co_await engine::PreferenceStore::open(path);
      *done = true;
    }(dir_ / "prefs.json", &prefs_, &opened));
    for (int i = 0; i < 200 && !opened; ++i) pump();
    ASSERT_TRUE(opened);
    // The service gets the fake facility, a fixed UTC zone and the store opened above, so it does
    // not open the file itself.
    NotificationServiceDependencies deps;
    deps.notifications = [] { return std::make_shared<Facility>(); };
    deps.systemTimeZone = [] { return std::string("UTC"); };
    deps.preferences = [this]() -> engine::Task<std::shared_ptr<engine::PreferenceStore>> {
      co_return prefs_;
    };
    service_ = std::make_unique<NotificationService>(std::move(deps));
    fake.notifications = service_.get();
    // Dialogs the panel asks for are built at once against a do-nothing handle and kept in
    // dialog_, which sheet() inspects.
    fake.showDialog = [this](AppOverlay::ContentBuilder builder) { dialog_ = builder(handle_); };
  }
  // Order: the dialog first, then the page in the base tear-down, then the service and store, and
  // the files last.
  void TearDown() override {
    dialog_.reset();
    ProfilePanelTest::TearDown();
    service_.reset();
    prefs_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The dialog content is a box whose first child is the sheet; null when no dialog was shown or
  // the cast fails.
  NotificationsSettingsSheet* sheet() {
    if (!dialog_) return nullptr;
    auto* box = dynamic_cast<Gtk::Box*>(dialog_.get());
    return box ? dynamic_cast<NotificationsSettingsSheet*>(box->get_children().front()) : nullptr;
  }

  struct Handle : DialogHandle {
    void close(std::any) override {}
  } handle_;
  std::filesystem::path dir_;
  std::shared_ptr<engine::PreferenceStore> prefs_;
  std::unique_ptr<NotificationService> service_;
  std::unique_ptr<Gtk::Widget> dialog_;
};

TEST_F(NotificationsPanelTest, MasterSwitchHidesTheKindsAndTheRowFollows) {
  auto& page = open();
  auto* tile = page.notificationsTile();
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->titleText(), "Notifications");
  EXPECT_EQ(tile->valueText(), "On");
  tile->clicked();
  auto* s = sheet();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->titleText(), "Notifications");
  EXPECT_TRUE(s->kindsShown());
  EXPECT_TRUE(s->masterSwitch().get_active());

  // The service applies switches asynchronously, so the display is synced until the new value
  // shows, for up to 5 seconds.
  s->dailySegmentsSwitch().set_active(false);
  vantrel_test::syncDisplayUntil([&] { return !service_->dailySegmentsEnabled(); },
                                 std::chrono::seconds(5));
  EXPECT_FALSE(service_->dailySegmentsEnabled());

  s->masterSwitch().set_active(false);
  vantrel_test::syncDisplayUntil([&] { return !s->kindsShown(); }, std::chrono::seconds(5));
  EXPECT_FALSE(service_->masterEnabled());
  EXPECT_FALSE(s->kindsShown());
  EXPECT_EQ(tile->valueText(), "Off") << "the row follows without reopening";

  s->masterSwitch().set_active(true);
  vantrel_test::syncDisplayUntil([&] { return s->kindsShown(); }, std::chrono::seconds(5));
  EXPECT_TRUE(s->kindsShown());
  // Turning the master back on shows the kinds with the values they had: daily segments stays off,
  // super hot news on.
  EXPECT_FALSE(s->dailySegmentsSwitch().get_active()) << "the kinds keep their own values";
  EXPECT_TRUE(s->superHotNewsSwitch().get_active());
  EXPECT_EQ(tile->valueText(), "On");

  fake.setLocale(Locale::ukrainian());
  // The tile's On text relabels with the locale too.
  EXPECT_EQ(tile->valueText(), "Увімк.");
}

TEST_F(NotificationsPanelTest, PermissionIsReadAgainWhenTheWindowComesBack) {
  auto& page = open();
  page.notificationsTile()->clicked();
  ASSERT_NE(sheet(), nullptr);
  int heard = 0;
  auto sub = service_->listen([&] { ++heard; });
  // Resuming while the sheet is open makes it read the permission again, and that check reaches
  // the service's listeners.
  fake.resumed.add(0);
  vantrel_test::syncDisplayUntil([&] { return heard > 0; }, std::chrono::seconds(5));
  EXPECT_GE(heard, 1) << "the permission check reports to the service's listeners";
  // With the sheet gone, another resume must reach no listener.
  dialog_.reset();
  heard = 0;
  fake.resumed.add(0);
  pump();
  EXPECT_EQ(heard, 0) << "a closed sheet no longer asks";
}

// Renders the panel's screens as a listener sees them (1400 × 900, the panel over a darkened page)
// and keeps the pictures under the build tree (test-artifacts/panel-*.png) for a person to look
// at; each must hold more than a few colours, so an empty or unstyled panel fails.
class PanelGalleryTest : public NotificationsPanelTest {
 protected:
  // The dark theme CSS goes onto the whole screen at application priority so the shots look like
  // the app; TearDown removes it again.
  void SetUp() override {
    NotificationsPanelTest::SetUp();
    css_ = Gtk::CssProvider::create();
    css_->load_from_data(AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  void TearDown() override {
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_);
    NotificationsPanelTest::TearDown();
  }
  void shoot(Gtk::Widget& panel, const std::string& name) {
    Gtk::OffscreenWindow window;
    // A page with a label sits at the back, and a barrier box over it holds the centred panel.
    Gtk::Overlay root;
    root.set_size_request(1400, 900);
    Gtk::EventBox page;
    page.get_style_context()->add_class("vt-page");
    Gtk::Label behind("Vantrel");
    page.add(behind);
    root.add(page);
    Gtk::EventBox barrier;
    auto dim = Gtk::CssProvider::create();
    dim->load_from_data("* { background-color: rgba(0,0,0,0.65); }");
    // The dim provider sits one level above application priority so the barrier's translucent
    // black wins over the theme's rules.
    barrier.get_style_context()->add_provider(dim, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    panel.set_halign(Gtk::ALIGN_CENTER);
    panel.set_valign(Gtk::ALIGN_CENTER);
    barrier.add(panel);
    root.add_overlay(barrier);
    window.add(root);
    for (Gtk::Widget* w :
         std::initializer_list<Gtk::Widget*>{&behind, &page, &barrier, &root, &panel}) {
      w->show();
    }
    window.show();
    vantrel_test::pumpFor(std::chrono::milliseconds(300));  // sheets and pages finish sliding in
    vantrel_test::syncDisplay();
    auto pixbuf = window.get_pixbuf();
    ASSERT_TRUE(pixbuf);
    const auto dir = std::filesystem::current_path() / "test-artifacts";
    std::filesystem::create_directories(dir);
    pixbuf->save((dir / ("panel-" + name + ".png")).string(), "png");
    // Samples every fifth pixel in both directions, packing red, green and blue into one integer;
    // more than 20 distinct values counts as a styled panel.
    std::set<guint32> colours;
    const int n = pixbuf->get_n_channels(), stride = pixbuf->get_rowstride();
    const guint8* px = pixbuf->get_pixels();
    for (int y = 0; y < pixbuf->get_height(); y += 5) {
      for (int x = 0; x < pixbuf->get_width(); x += 5) {
        const guint8* p = px + y * stride + x * n;
        colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
      }
    }
    EXPECT_GT(colours.size(), 20u) << name;
    // Detaches the panel from the barrier so it outlives the local window and can be shot again.
    barrier.remove();
  }
  // Swaps the screen CSS for the light theme and tells the panel the theme changed.
  void useLightTheme() {
    css_->load_from_data(AppTheme::light().toCss());
    fake.theme = ThemeMode::light;
    fake.themeChanged.add(0);
  }

  Glib::RefPtr<Gtk::CssProvider> css_;
};

TEST_F(PanelGalleryTest, PanelScreensInEnglishUkrainianAndLight) {
  fake.profile.selectedCategories = {"Science & Space", "Good News", "World News"};
  fake.profile.preferredRegion = "Europe";
  auto& page = open();
  page.show();
  shoot(page, "guest-en");

  AccountAuthMethods m;
  m.hasGoogle = true;
  m.hasEmail = true;
  m.methodCount = 2;
  m.email = "ann@example.org";
  m.pendingEmail = "ann.new@example.org";
  fake.repository.methods = m;
  fake.profile.userName = "Ann Lee";
  fake.profile.userEmail = "ann@example.org";
  fake.signIn();
  pump();
  shoot(page, "signed-in-en");

  page.openEditProfile();
  // Waits past the navigator's fade so the edit page is fully in before the shot.
  vantrel_test::pumpFor(std::chrono::milliseconds(Navigator::kFadeScaleMs + 100));
  shoot(page, "edit-en");
  page.pages().pop();
  page.openCategories();
  shoot(page, "categories-en");
  page.pages().pop();
  page.openRegions();
  shoot(page, "regions-en");
  page.pages().pop();

  ASSERT_NE(page.authorizationSection(), nullptr);
  page.authorizationSection()->passwordTile().clicked();
  auto* sheet = dynamic_cast<PasswordSheet*>(page.sheet());
  ASSERT_NE(sheet, nullptr);
  sheet->currentField().setText("old password");
  sheet->newField().setText("abcdefgh");
  sheet->confirmField().setText("abcdefgh");
  sheet->submitButton().clicked();
  // The error is asserted first so the shot shows a known state.
  ASSERT_EQ(sheet->errorText(), "Password must include at least one number or symbol");
  shoot(page, "password-error-en");
  page.closeSheet();

  page.notificationsTile()->clicked();
  ASSERT_TRUE(dialog_);
  dialog_->show();
  shoot(*dialog_, "notifications-en");

  // The same page in Ukrainian, then back in English under the light theme; the notifications
  // dialog is shot again in light.
  fake.setLocale(Locale::ukrainian());
  shoot(page, "signed-in-uk");
  fake.setLocale(Locale::english());
  useLightTheme();
  shoot(page, "signed-in-light");
  shoot(*dialog_, "notifications-light");
}

}  // namespace
}  // namespace vantrel
