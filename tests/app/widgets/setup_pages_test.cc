// The guest set-up, the first-run slides, the signed-in set-up page and the routes between the
// account screens, over fake controllers.

#include <gtest/gtest.h>

#include "account_test_support.h"
#include "app/features/auth/presentation/pages/login_page.h"
#include "app/features/auth/presentation/pages/onboarding_page.h"
#include "app/features/auth/presentation/pages/register_page.h"
#include "app/features/auth/presentation/pages/setup_required_page.h"
#include "app/features/auth/presentation/pages/welcome_page.h"

namespace vantrel::account_test {
namespace {

// An authenticated state with a user; publishing it drives the sign-in routes tested below.
auth::AuthState signedIn() {
  auth::AuthState s;
  s.status = auth::AuthStatus::authenticated;
  User user;
  user.id = "user-1";
  s.user = user;
  return s;
}

// Chip labels in display order.
std::vector<std::string> chipTexts(account::ChipGrid& grid) {
  std::vector<std::string> out;
  for (auto* chip : grid.chips()) out.push_back(chip->text());
  return out;
}

// --- guest set-up ----------------------------------------------------------------------------

using WelcomePageTest = AccountUiTest;

// Only an exact known region is restored. "Antarctica", lower-case "europe" and no value all give
// none. Language and categories are restored whatever the region. The categories are the stored
// ones joined with the profile's.
TEST_F(WelcomePageTest, RestoresOnlyAKnownRegionWithTheStoredLanguageAndCategories) {
  struct Case {
    std::optional<std::string> region;
    std::string expected;
  };
  for (const Case& c : {Case{"Europe", "Europe"}, Case{"Antarctica", ""}, Case{"europe", ""},
                        Case{std::nullopt, ""}}) {
    SCOPED_TRACE(c.region.value_or("(none)"));
    choices->region = c.region;
    choices->language = "uk";
    choices->categories = {"Sports", "World News"};
    profile.selectedCategories = {"Good News"};
    auto& page = open<WelcomePage>(flow->makeWelcome());
    // Restoring finishes asynchronously, so the test waits for the page to report it.
    ASSERT_TRUE(pumpUntil([&] { return page.restored(); }, 3s));
    EXPECT_EQ(page.selectedRegion(), c.expected);
    EXPECT_EQ(page.regionChips().selectedKeys(), c.expected.empty()
                                                     ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.expected});
    EXPECT_EQ(page.selectedLanguage(), "uk");
    EXPECT_TRUE(page.languageRows().row("uk")->selected());
    EXPECT_EQ(page.selectedCategories(),
              (std::set<std::string>{"Good News", "Sports", "World News"}));
    // Continue needs a region; the language always has one.
    EXPECT_EQ(page.nextButton().get_sensitive(), !c.expected.empty());
    // Pops the page and pumps so the next case opens a fresh one.
    navigator->pop();
    pumpFor(30ms);
  }
}

TEST_F(WelcomePageTest, ChoicesAreStoredSentAndTheLanguageSwitchesEverythingAtOnce) {
  auto& page = open<WelcomePage>(flow->makeWelcome());
  ASSERT_TRUE(pumpUntil([&] { return page.restored(); }, 3s));
  EXPECT_EQ(chipTexts(page.regionChips()).front(), "North America");
  EXPECT_EQ(page.regionHeader().title().get_text(), "Select Your Region");

  // One chip click selects the region locally and sends SelectRegion.
  page.regionChips().chip("Asia")->clicked();
  pumpFor(30ms);
  EXPECT_EQ(page.selectedRegion(), "Asia");
  EXPECT_TRUE(page.regionChips().chip("Asia")->selected());
  EXPECT_EQ(profileSent<SelectRegion>().back().region, "Asia");

  // A language switch sets the app language, sends SelectLanguage and cuts playback once.
  page.languageRows().row("uk")->clicked();
  pumpFor(30ms);
  EXPECT_EQ(languageSets, std::vector<std::string>{"uk"});
  EXPECT_EQ(profileSent<SelectLanguage>().back().languageCode, "uk");
  EXPECT_EQ(playbackCuts, 1);
  // Every text on the screen changed with it.
  EXPECT_EQ(page.regionHeader().title().get_text(), "Виберіть ваш регіон");
  EXPECT_EQ(page.languageRows().row("en")->text(), "Англійська");
  EXPECT_EQ(page.nextButton().text(), "Продовжити");
  EXPECT_EQ(page.regionChips().chip("Asia")->text(), "Азія");
  // Both choices were stored in click order, region first.
  EXPECT_EQ(choices->saves, (std::vector<std::string>{"region=Asia", "language=uk"}));
}

TEST_F(WelcomePageTest, CategoriesCounterAndGetStarted) {
  choices->region = "Europe";
  auto& page = open<WelcomePage>(flow->makeWelcome());
  ASSERT_TRUE(pumpUntil([&] { return page.restored(); }, 3s));
  // Europe is preset, so Next is enabled and moves to the categories step.
  page.nextButton().clicked();
  pumpFor(30ms);
  ASSERT_EQ(page.step(), 1);
  EXPECT_EQ(page.nextButton().text(), "Get Started");
  EXPECT_EQ(chipTexts(page.categoryChips()).size(), 16u);
  EXPECT_EQ(page.categoryChips().chips().front()->key(), "Society & Human Rights");

  const char* picks[] = {"Sports", "Crypto & Web3", "Art & Culture", "Good News", "Trending Now"};
  // The counter is not capped: a fourth and fifth pick read "4/3" and "5/3". Next enables from the
  // third pick, i >= 2.
  const char* counters[] = {"1/3", "2/3", "3/3", "4/3", "5/3"};
  for (int i = 0; i < 5; ++i) {
    page.categoryChips().chip(picks[i])->clicked();
    pumpFor(30ms);
    EXPECT_EQ(page.counter().get_text(), std::string("Select at least 3 categories to continue (") +
                                             counters[i] + " selected)");
    EXPECT_EQ(page.nextButton().get_sensitive(), i >= 2) << counters[i];
  }
  // A second tap takes a category away again.
  page.categoryChips().chip("Sports")->clicked();
  pumpFor(30ms);
  EXPECT_FALSE(page.categoryChips().chip("Sports")->selected());
  // Six sends: five picks plus the removal. The store keeps the four that remain selected.
  EXPECT_EQ(profileSent<ToggleCategory>().size(), 6u);
  EXPECT_EQ(choices->categories.size(), 4u);

  // The back arrow on the second step returns to the first.
  page.backArrow().clicked();
  EXPECT_EQ(page.step(), 0);
  // The first Next returns to step 1 and the second is Get Started. It sends FinishSetup once and
  // replaces the whole stack with the main screen.
  page.nextButton().clicked();
  page.nextButton().clicked();
  pumpFor(400ms);
  EXPECT_EQ(profileSent<FinishSetup>().size(), 1u);
  EXPECT_NE(top<FakeMainScreen>(), nullptr);
  EXPECT_EQ(navigator->depth(), 1u);  // replaced the set-up
}

// The welcome page sits over the sign-in page. A signed-in state removes both and leaves one main
// screen.
TEST_F(WelcomePageTest, SigningInMeanwhileLeavesOnlyTheMainScreen) {
  open<LoginPage>(flow->makeLogin());
  auto& welcome = open<WelcomePage>(flow->makeWelcome());
  (void)welcome;
  publish(signedIn());
  pumpFor(400ms);
  EXPECT_NE(top<FakeMainScreen>(), nullptr);
  EXPECT_EQ(navigator->depth(), 1u);
}

// With the store failing, the region stays selected on screen and the failure is logged with its
// message.
TEST_F(WelcomePageTest, AStoreThatFailsIsLoggedAndTheChoiceStays) {
  choices->failSaves = true;
  auto& page = open<WelcomePage>(flow->makeWelcome());
  page.regionChips().chip("Oceania")->clicked();
  pumpFor(30ms);
  EXPECT_EQ(page.selectedRegion(), "Oceania");
  EXPECT_NE(
      std::find(logs.begin(), logs.end(), "[WelcomePage] Could not store the region: disk full"),
      logs.end());
}

// --- first-run slides ------------------------------------------------------------------------

using OnboardingPageTest = AccountUiTest;

// Three slides, indices 0 to 2. Get Started on the last stores the seen flag once and replaces the
// slides with the sign-in page, so the depth stays 1.
TEST_F(OnboardingPageTest, NextWalksTheSlidesAndGetStartedStoresTheFlagThenSignsIn) {
  auto& page = open<OnboardingPage>(flow->makeOnboarding());
  EXPECT_EQ(page.slideTitle(0).get_text(), "Your Personal AI News Radio");
  EXPECT_EQ(page.button().text(), "Next");
  EXPECT_EQ(page.button().get_allocated_height(), OnboardingPage::kButtonHeight);
  page.button().clicked();
  EXPECT_EQ(page.current(), 1);
  EXPECT_EQ(page.button().text(), "Next");
  page.button().clicked();
  EXPECT_EQ(page.current(), 2);
  EXPECT_EQ(page.button().text(), "Get Started");
  page.button().clicked();
  ASSERT_TRUE(pumpUntil([&] { return top<LoginPage>() != nullptr; }, 3s));
  EXPECT_EQ(markSeenCalls, 1);
  EXPECT_EQ(navigator->depth(), 1u);
}

TEST_F(OnboardingPageTest, SwipingWheelAndArrowsTurnSlidesAndTheLastOneSaysGetStarted) {
  auto& page = open<OnboardingPage>(flow->makeOnboarding());
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window->gobj())));
  // Arrow keys.
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.keyval = GDK_KEY_Right;
  key->key.window = GDK_WINDOW(g_object_ref(page.get_window()->gobj()));
  gtk_widget_event(GTK_WIDGET(page.gobj()), key);
  gdk_event_free(key);
  EXPECT_EQ(page.current(), 1);
  // The wheel, one notch.
  GdkEvent* wheel = gdk_event_new(GDK_SCROLL);
  wheel->scroll.direction = GDK_SCROLL_DOWN;
  wheel->scroll.window = GDK_WINDOW(g_object_ref(page.get_window()->gobj()));
  gtk_widget_event(GTK_WIDGET(page.gobj()), wheel);
  gdk_event_free(wheel);
  EXPECT_EQ(page.current(), 2);
  EXPECT_EQ(page.button().text(), "Get Started");  // without pressing Next
  // showSlide clamps to the last slide instead of going past it.
  page.showSlide(7);                               // past the end stays on the last
  EXPECT_EQ(page.current(), 2);
  page.showSlide(0);
  EXPECT_EQ(page.button().text(), "Next");
}

// The current dot is 24 wide and the others 8. A new current dot grows over kAnimationMs, checked
// part-way and again with 150 ms to spare.
TEST_F(OnboardingPageTest, DotsGrowTheCurrentOneOverTheirAnimation) {
  auto& page = open<OnboardingPage>(flow->makeOnboarding());
  EXPECT_DOUBLE_EQ(page.dots().dotWidth(0), 24.0);
  EXPECT_DOUBLE_EQ(page.dots().dotWidth(1), 8.0);
  page.showSlide(1);
  EXPECT_LT(page.dots().dotWidth(1), 24.0);  // not there yet
  pumpFor(std::chrono::milliseconds(SlideDots::kAnimationMs + 150));
  EXPECT_DOUBLE_EQ(page.dots().dotWidth(1), 24.0);
  EXPECT_DOUBLE_EQ(page.dots().dotWidth(0), 8.0);
}

TEST_F(OnboardingPageTest, AFlagThatCannotBeStoredKeepsTheSlidesAndReachesTheErrorHook) {
  std::vector<std::string> escaped;
  // The previous hook is kept and put back after the wait, so later tests see the usual handling.
  auto previous = engine::setUncaughtErrorHook(
      [&](std::exception_ptr e) { escaped.push_back(engine::describeException(e)); });
  markSeenFails = true;
  auto& page = open<OnboardingPage>(flow->makeOnboarding());
  page.showSlide(2);
  page.button().clicked();
  ASSERT_TRUE(pumpUntil([&] { return !escaped.empty(); }, 3s));
  engine::setUncaughtErrorHook(previous);
  EXPECT_EQ(escaped, std::vector<std::string>{"preference file is read-only"});
  // The store failure reaches the hook. The page stays on top, on the last slide, with its button
  // no longer busy.
  EXPECT_EQ(navigator->top(), &page);
  EXPECT_EQ(page.current(), 2);
  EXPECT_FALSE(page.button().busy());
}

// --- set-up page -----------------------------------------------------------------------------

using SetupPageTest = AccountUiTest;

TEST_F(SetupPageTest, ShowsTheProfileAndSendsEveryChoice) {
  // A loaded profile with a region and two categories. Continue shows disabled at 0.4 opacity, and
  // neither clicking it nor calling finish() sends FinishSetup.
  profile.isProfileLoaded = true;
  profile.preferredRegion = "North America";  // what the profile reading gives a new account
  profile.selectedCategories = {"Sports", "Good News"};
  auto& page = open<SetupRequiredPage>(flow->makeSetup());
  EXPECT_EQ(page.regionChips().selectedKeys(), std::vector<std::string>{"North America"});
  EXPECT_EQ(page.counter().get_text(), "Select at least 3 categories to continue (2/3 selected)");
  EXPECT_FALSE(page.continueButton().get_sensitive());
  EXPECT_NEAR(page.continueButton().get_opacity(), 0.4, 0.01);
  page.continueButton().clicked();
  page.finish();
  EXPECT_TRUE(profileSent<FinishSetup>().empty());

  page.categoryChips().chip("World News")->clicked();
  // The click only sends ToggleCategory. The counter stays put until the controller publishes a
  // state that includes the category.
  EXPECT_EQ(profileSent<ToggleCategory>().back().category, "World News");
  // The controller answers with the new state; the third category enables Continue.
  auto next = profile;
  next.selectedCategories.push_back("World News");
  publish(next);
  pumpFor(30ms);
  EXPECT_EQ(page.counter().get_text(), "Select at least 3 categories to continue (3/3 selected)");
  EXPECT_TRUE(page.continueButton().get_sensitive());
  EXPECT_DOUBLE_EQ(page.continueButton().get_opacity(), 1.0);
  page.continueButton().clicked();
  EXPECT_EQ(profileSent<FinishSetup>().size(), 1u);

  page.regionChips().chip("Africa")->clicked();
  EXPECT_EQ(profileSent<SelectRegion>().back().region, "Africa");
  page.languageRows().row("es")->clicked();
  EXPECT_EQ(profileSent<SelectLanguage>().back().languageCode, "es");
  EXPECT_EQ(languageSets, std::vector<std::string>{"es"});
}

TEST_F(SetupPageTest, ActiveLanguageIsTheProfilesElseTheScreens) {
  struct Case {
    std::optional<std::string> profileLanguage;
    Locale shown;
    std::string active;
  };
  // The profile's language wins even in upper case ("UK" becomes "uk"). Without one, the screen's
  // locale decides.
  const Case cases[] = {
      {"UK", Locale::ukrainian(), "uk"},
      {std::nullopt, Locale::spanish(), "es"},
      {std::nullopt, Locale::english(), "en"},
  };
  for (const auto& c : cases) {
    profile.preferredLanguage = c.profileLanguage;
    locale = c.shown;
    auto& page = open<SetupRequiredPage>(flow->makeSetup());
    EXPECT_EQ(page.activeLanguage(), c.active);
    EXPECT_EQ(page.languageRows().selected(), c.active);
    navigator->pop();
    pumpFor(30ms);
  }
}

TEST_F(SetupPageTest, TheProfilesLanguageIsAppliedAfterTheFirstFrame) {
  profile.preferredLanguage = "es";
  auto& page = open<SetupRequiredPage>(flow->makeSetup());
  // The profile's language is applied only after the first frame, hence the wait for languageSets.
  ASSERT_TRUE(pumpUntil([&] { return !languageSets.empty(); }, 3s));
  EXPECT_EQ(languageSets, std::vector<std::string>{"es"});
  EXPECT_EQ(page.continueButton().text(), "Continuar");
  EXPECT_EQ(page.counter().get_text(),
            "Selecciona al menos 3 categorías para continuar (0/3 seleccionadas)");
  // Already in the profile's language: nothing is sent.
  languageSets.clear();
  // A second page opened while already in Spanish sends no language change.
  auto& again = open<SetupRequiredPage>(flow->makeSetup());
  (void)again;
  pumpFor(100ms);
  EXPECT_TRUE(languageSets.empty());
}

TEST_F(SetupPageTest, ProfileErrorsAreShownInRedAndAcknowledgedTheChoiceStays) {
  profile.selectedCategories = {"Sports"};
  auto& page = open<SetupRequiredPage>(flow->makeSetup());
  // An error in the published profile shows as a red snack bar and is acknowledged with exactly
  // one ProfileErrorShown. The selected chip is unchanged.
  auto failed = profile;
  failed.errorMessage = "Could not save your categories";
  publish(failed);
  pumpFor(30ms);
  EXPECT_EQ(overlay->snackBarText(), "Could not save your categories");
  EXPECT_TRUE(overlay->snackBarIsError());
  EXPECT_EQ(profileSent<ProfileErrorShown>().size(), 1u);
  EXPECT_TRUE(page.categoryChips().chip("Sports")->selected());
}

// --- routes ----------------------------------------------------------------------------------

using AccountRoutesTest = AccountUiTest;

// Sign-up pushes registration; its sign-in link and back arrow both return to the same login
// instance. Explore opens the welcome page over login, and from registration it stacks a third
// page.
TEST_F(AccountRoutesTest, TheScreensLeadWhereTheyShould) {
  auto& login = open<LoginPage>(flow->makeLogin());
  login.signUpLink().clicked();
  pumpFor(30ms);
  auto* reg = top<RegisterPage>();
  ASSERT_NE(reg, nullptr);
  EXPECT_TRUE(reg->backArrow().get_visible());
  reg->signInLink().clicked();
  pumpFor(30ms);
  EXPECT_EQ(navigator->top(), &login);

  login.signUpLink().clicked();
  pumpFor(30ms);
  top<RegisterPage>()->backArrow().clicked();
  pumpFor(30ms);
  EXPECT_EQ(navigator->top(), &login);

  login.exploreButton().clicked();
  pumpFor(30ms);
  ASSERT_NE(top<WelcomePage>(), nullptr);
  top<WelcomePage>()->backArrow().clicked();
  pumpFor(30ms);
  EXPECT_EQ(navigator->top(), &login);

  login.signUpLink().clicked();
  pumpFor(30ms);
  top<RegisterPage>()->exploreButton().clicked();
  pumpFor(30ms);
  EXPECT_NE(top<WelcomePage>(), nullptr);
  EXPECT_EQ(navigator->depth(), 3u);
}

TEST_F(AccountRoutesTest, SignedInTheAccountScreensMakeWayForOneMainScreen) {
  struct Case {
    const char* name;
    std::function<void()> build;
    size_t mainsMade;
  };
  const Case cases[] = {
      // The sign-in page alone (from the splash): replaced by the main screen.
      {"login alone", [&] { open<LoginPage>(flow->makeLogin()); }, 1},
      // Registration over sign-in: both make way, one main screen.
      {"register over login",
       [&] {
         open<LoginPage>(flow->makeLogin());
         open<RegisterPage>(flow->makeRegister());
       },
       1},
      // Pushed over a guest main screen: closed, the main screen shows again.
      {"login over main",
       [&] {
         navigator->push(flow->makeMain(), PageTransition::none);
         open<LoginPage>(flow->makeLogin());
         open<RegisterPage>(flow->makeRegister());
       },
       1},
      // A sign-in page left under a main screen: it goes too, no second main screen.
      {"login under main under login",
       [&] {
         open<LoginPage>(flow->makeLogin());
         navigator->push(flow->makeMain(), PageTransition::none);
         open<LoginPage>(flow->makeLogin());
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty stack. A label replaces everything and is then removed.
    navigator->pushAndRemoveAll(std::make_unique<Gtk::Label>("start"), PageTransition::none);
    pumpFor(30ms);
    navigator->removePage(*navigator->top());
    pumpFor(30ms);
    ASSERT_EQ(navigator->depth(), 0u);
    // Signed out first, so the signed-in state published after build is a real change.
    publish(auth::AuthState::signedOut());
    mainScreensMade = 0;
    c.build();
    publish(signedIn());
    pumpFor(150ms);
    EXPECT_EQ(navigator->depth(), 1u);
    EXPECT_NE(top<FakeMainScreen>(), nullptr);
    // The count includes main screens the case builds itself. In the last two cases 1 means
    // sign-in reused the existing one rather than making another.
    EXPECT_EQ(mainScreensMade, static_cast<int>(c.mainsMade));
  }
}

TEST_F(AccountRoutesTest, TheSameSignedInStateTwiceLeavesOnce) {
  // Publishing the same state twice navigates at once and still makes only one main screen.
  auto& login = open<LoginPage>(flow->makeLogin());
  publish(signedIn());
  publish(signedIn());
  EXPECT_TRUE(login.navigated());
  pumpFor(150ms);
  EXPECT_EQ(mainScreensMade, 1);
}

// The splash's fail-safe routes to sign-in while the stored session is still being restored; when
// it comes back before the page listens, the page still makes way for the main screen, once.
TEST_F(AccountRoutesTest, ASignInThatCameBeforeTheScreenListenedStillLeaves) {
  publish(signedIn());
  open<LoginPage>(flow->makeLogin());
  // The already-published sign-in is acted on as the page starts; the extra pump shows nothing
  // further happens.
  ASSERT_TRUE(pumpUntil([&] { return top<FakeMainScreen>() != nullptr; }, 3s));
  pumpFor(150ms);
  EXPECT_EQ(navigator->depth(), 1u);
  EXPECT_EQ(mainScreensMade, 1);
}

TEST_F(AccountRoutesTest, PushLoginAndRegisterOpenOverWhateverShows) {
  // Opened over a main screen, the sign-in page shows a back arrow. Registration then stacks on
  // top, giving depth 3.
  navigator->push(flow->makeMain(), PageTransition::none);
  flow->pushLogin();
  pumpFor(30ms);
  ASSERT_NE(top<LoginPage>(), nullptr);
  EXPECT_TRUE(top<LoginPage>()->backArrow().get_visible());
  flow->pushRegister();
  pumpFor(30ms);
  EXPECT_NE(top<RegisterPage>(), nullptr);
  EXPECT_EQ(navigator->depth(), 3u);
}

}  // namespace
}  // namespace vantrel::account_test
