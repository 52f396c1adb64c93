#include "app/main_screen.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using auth::AuthState;
using auth::AuthStatus;

TEST(MainScreenContent, FourWayDecision) {
  struct Row {
    const char* name;
    AuthStatus status;
    bool loaded, setupDone;
    MainScreenContent expected;
  };
  const Row rows[] = {
      {"signed out sees the desktop as a guest", AuthStatus::unauthenticated, false, false,
       MainScreenContent::desktop},
      {"still checking", AuthStatus::loading, false, false, MainScreenContent::desktop},
      {"profile not loaded", AuthStatus::authenticated, false, true, MainScreenContent::loading},
      {"set-up not finished", AuthStatus::authenticated, true, false, MainScreenContent::setup},
      {"ready", AuthStatus::authenticated, true, true, MainScreenContent::desktop},
  };
  for (const auto& row : rows) {
    AuthState auth;
    auth.status = row.status;
    ProfileState profile;
    profile.isProfileLoaded = row.loaded;
    profile.hasCompletedSetup = row.setupDone;
    EXPECT_EQ(mainScreenContentFor(auth, profile), row.expected) << row.name;
  }
}

TEST(LanguageSyncRule, AppliesTheProfileLanguageOncePerAppearance) {
  LanguageSync sync;
  ProfileState profile;
  // Not known yet: nothing.
  EXPECT_FALSE(sync.onRebuild(profile, Locale::english()).has_value());
  // "es" appears while the interface is English: switch once.
  profile.preferredLanguage = "ES";
  auto first = sync.onRebuild(profile, Locale::english());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->languageCode(), "es");
  // The listener then picks Ukrainian: no bounce back while the profile language stays.
  EXPECT_FALSE(sync.onRebuild(profile, Locale::ukrainian()).has_value());
  // The profile reloads without a language and then with it: applied again.
  profile.preferredLanguage.reset();
  EXPECT_FALSE(sync.onRebuild(profile, Locale::ukrainian()).has_value());
  EXPECT_FALSE(sync.synced());
  profile.preferredLanguage = "es";
  EXPECT_EQ(sync.onRebuild(profile, Locale::ukrainian())->languageCode(), "es");
  // Same language already: marked synced, nothing sent.
  LanguageSync same;
  profile.preferredLanguage = "uk";
  EXPECT_FALSE(same.onRebuild(profile, Locale::ukrainian()).has_value());
  EXPECT_TRUE(same.synced());
}

}  // namespace
}  // namespace vantrel
