/*
 * Tests that a FirstRunHint closed once stays hidden for its key, even after the preference store
 * is reopened, and that LoginRequiredView's button runs the action it was given. Each test gets
 * its own preference file, which SetUp and TearDown delete.
 */
#include "app/core/common_widgets/first_run_hint.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <filesystem>

#include "engine/preferences.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantrel_test::pumpFor;
using vantrel_test::pumpUntil;

class HintTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    // The file name carries the process id so parallel test processes never share a store, and any
    // file left from an earlier run is deleted before the store opens it, so every test starts
    // with no flags set.
    file_ = fs::temp_directory_path() / ("vt-hint-" + std::to_string(::getpid()) + ".json");
    fs::remove(file_);
    engine::PreferenceStore::resetInstance(file_);
  }
  void TearDown() override {
    // The store is released before its file is deleted.
    engine::PreferenceStore::resetInstance();
    fs::remove(file_);
    UiTest::TearDown();
  }
  fs::path file_;
};

TEST_F(HintTest, ClosedOnceNeverShowsAgainAlsoAfterARestart) {
  {
    FirstRunHint hint("has_seen_digest_hint", "Drag stories to reorder your digest.", "Close");
    EXPECT_FALSE(hint.showing()) << "nothing before the flag is read";
    // The hint reads its flag after construction, so it can only appear after the main loop has
    // run.
    ASSERT_TRUE(pumpUntil([&] { return hint.showing(); }, 3s));
    hint.closeButton().clicked();
    EXPECT_FALSE(hint.showing()) << "hidden at once";
    pumpFor(300ms);  // the flag is written off the UI thread
  }
  // Another hint key is unaffected.
  FirstRunHint other("has_seen_segments_hint", "Save segments to your digest.", "Close");
  ASSERT_TRUE(pumpUntil([&] { return other.showing(); }, 3s));

  // A fresh store on the same file: the next run.
  engine::PreferenceStore::resetInstance(file_);
  FirstRunHint again("has_seen_digest_hint", "Drag stories to reorder your digest.", "Close");
  // The hint gets time to read its flag, so staying hidden afterwards means the flag was found,
  // not that it was never read.
  pumpFor(300ms);
  EXPECT_FALSE(again.showing());
}

TEST_F(HintTest, LoginRequiredViewRunsItsAction) {
  int pressed = 0;
  LoginRequiredView view("Sign in to build your digest.", "Log In", [&] { ++pressed; });
  view.loginButton().clicked();
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(view.loginButton().get_label(), "Log In");
}

}  // namespace
}  // namespace vantrel
