// Every account screen drawn at the two window sizes the desktop is made for, kept as pictures
// under test-artifacts/ for a person to look at. The checks are what a wide window must not do:
// stretch the form, or leave the background picture short of an edge.

#include <gtest/gtest.h>

#include <filesystem>

#include "account_test_support.h"
#include "app/core/theme/app_theme.h"
#include "app/features/auth/presentation/pages/check_your_inbox_page.h"
#include "app/features/auth/presentation/pages/login_page.h"
#include "app/features/auth/presentation/pages/onboarding_page.h"
#include "app/features/auth/presentation/pages/register_page.h"
#include "app/features/auth/presentation/pages/setup_required_page.h"
#include "app/features/auth/presentation/pages/welcome_page.h"

namespace vantrel::account_test {
namespace {

class AccountGalleryTest : public AccountUiTest {
 protected:
  void SetUp() override {
    AccountUiTest::SetUp();
    css = Gtk::CssProvider::create();
    css->load_from_data(AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Drawn off screen, so the window may be larger than the test display.
    window->remove();
    offscreen = std::make_unique<Gtk::OffscreenWindow>();
    offscreen->add(*overlay);
    offscreen->show_all();
  }
  void TearDown() override {
    offscreen->remove();
    offscreen.reset();
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
    AccountUiTest::TearDown();
  }

  void keep(const std::string& name, int width, int height) {
    offscreen->set_size_request(width, height);
    offscreen->resize(width, height);
    pumpFor(400ms);  // transitions and the first paint
    auto pixbuf = offscreen->get_pixbuf();
    ASSERT_TRUE(pixbuf);
    EXPECT_EQ(pixbuf->get_width(), width);
    const auto dir = std::filesystem::current_path() / "test-artifacts";
    std::filesystem::create_directories(dir);
    pixbuf->save((dir / ("account-" + name + "-" + std::to_string(width) + "x" +
                         std::to_string(height) + ".png"))
                     .string(),
                 "png");
  }

  Glib::RefPtr<Gtk::CssProvider> css;
  std::unique_ptr<Gtk::OffscreenWindow> offscreen;
};

TEST_F(AccountGalleryTest, EveryScreenAtBothSizes) {
  const std::pair<int, int> sizes[] = {{1400, 900}, {1920, 1080}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w));
    setLocale(Locale::english());
    navigator->pushAndRemoveAll(flow->makeOnboarding(), PageTransition::none);
    keep("onboarding", w, h);

    navigator->pushAndRemoveAll(flow->makeLogin(), PageTransition::none);
    auto* login = top<LoginPage>();
    keep("sign-in", w, h);
    // The form keeps a readable width in the middle of a wide window.
    auto column = login->emailField().get_allocation();
    EXPECT_LE(column.get_width(), 480);
    int x = 0, y = 0;
    login->emailField().translate_coordinates(*login, 0, 0, x, y);
    EXPECT_NEAR(x + column.get_width() / 2.0, w / 2.0, 4.0);
    // The picture covers the window: its visible part has the window's proportions.
    const auto source = login->picture().visibleSource(w, h);
    EXPECT_NEAR(static_cast<double>(source.get_width()) / source.get_height(),
                static_cast<double>(w) / h, 0.01);

    login->googleButton().clicked();
    keep("sign-in-waiting-for-browser", w, h);
    login->cancelBrowserSignIn();

    navigator->push(flow->makeRegister(), PageTransition::none);
    keep("register", w, h);
    navigator->pushAndRemoveAll(flow->makeInbox("listener@example.com"), PageTransition::none);
    keep("check-your-inbox", w, h);

    choices->region = "Europe";
    navigator->pushAndRemoveAll(flow->makeWelcome(), PageTransition::none);
    keep("guest-setup-region", w, h);
    top<WelcomePage>()->proceed();
    top<WelcomePage>()->toggleCategory("Sports");
    top<WelcomePage>()->toggleCategory("World News");
    keep("guest-setup-categories", w, h);

    profile.preferredRegion = "North America";
    profile.selectedCategories = {"Good News", "Science & Space"};
    navigator->pushAndRemoveAll(flow->makeSetup(), PageTransition::none);
    keep("setup-required", w, h);

    setLocale(Locale::ukrainian());
    navigator->pushAndRemoveAll(flow->makeLogin(), PageTransition::none);
    keep("sign-in-uk", w, h);
    navigator->pushAndRemoveAll(flow->makeWelcome(), PageTransition::none);
    keep("guest-setup-region-uk", w, h);
    top<WelcomePage>()->proceed();
    keep("guest-setup-categories-uk", w, h);
  }
}

}  // namespace
}  // namespace vantrel::account_test
