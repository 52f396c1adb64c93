// The preference-backed stores against a real preference file: defaults, exact keys and values on
// disk, and what a later process reads back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/core/utils/audio_settings_prefs.h"
#include "app/core/utils/digest_prefs.h"
#include "app/core/utils/onboarding_prefs.h"
#include "tests/app/utils/store_test_support.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::StoreTest;

// The fixture supplies run(), writeFile(), fileContents() and restart(); restart() serves here as
// a later process reading the same file.
class OnboardingPrefsTest : public StoreTest {};

// With none of the keys in the file, every getter returns its default: false flags, no language or
// region, no categories and no hints seen.
TEST_F(OnboardingPrefsTest, NothingStoredGivesTheDefaults) {
  EXPECT_FALSE(run(OnboardingPrefs::isSeen()));
  EXPECT_FALSE(run(OnboardingPrefs::isSetupCompleted()));
  EXPECT_EQ(run(OnboardingPrefs::getLanguage()), std::nullopt);
  EXPECT_EQ(run(OnboardingPrefs::getRegion()), std::nullopt);
  EXPECT_THAT(run(OnboardingPrefs::getCategories()), IsEmpty());
  EXPECT_FALSE(run(OnboardingPrefs::hasSeenHint(OnboardingPrefs::kDigestHintKey)));
  EXPECT_FALSE(run(OnboardingPrefs::hasSeenHint(OnboardingPrefs::kSegmentsHintKey)));
}

TEST_F(OnboardingPrefsTest, EverythingWrittenIsOnDiskUnderItsKeyAndSurvivesARestart) {
  run(OnboardingPrefs::markSeen());
  run(OnboardingPrefs::saveSetupCompleted());
  run(OnboardingPrefs::saveLanguage("uk"));
  run(OnboardingPrefs::saveRegion("Europe"));
  // "Tech & Science" is given twice but stored once, and the order of first occurrence is kept.
  run(OnboardingPrefs::saveCategories({"Tech & Science", "sports", "Tech & Science", "world"}));
  run(OnboardingPrefs::markHintSeen(OnboardingPrefs::kSegmentsHintKey));

  const auto file = fileContents();
  // These key names are what a later process reads, so renaming one would lose values already on
  // disk.
  EXPECT_EQ(file["onboarding_seen"], true);
  EXPECT_EQ(file["setup_completed"], true);
  EXPECT_EQ(file["onboarding_language"], "uk");
  EXPECT_EQ(file["onboarding_region"], "Europe");
  EXPECT_EQ(file["onboarding_categories"], nlohmann::json({"Tech & Science", "sports", "world"}));
  EXPECT_EQ(file["has_seen_segments_hint"], true);
  // A hint that was never seen is absent from the file rather than written as false.
  EXPECT_FALSE(file.contains("has_seen_digest_hint"));

  restart();
  EXPECT_TRUE(run(OnboardingPrefs::isSeen()));
  EXPECT_TRUE(run(OnboardingPrefs::isSetupCompleted()));
  EXPECT_EQ(run(OnboardingPrefs::getLanguage()), "uk");
  EXPECT_EQ(run(OnboardingPrefs::getRegion()), "Europe");
  EXPECT_THAT(run(OnboardingPrefs::getCategories()),
              ElementsAre("Tech & Science", "sports", "world"));
  EXPECT_TRUE(run(OnboardingPrefs::hasSeenHint(OnboardingPrefs::kSegmentsHintKey)));
  EXPECT_FALSE(run(OnboardingPrefs::hasSeenHint(OnboardingPrefs::kDigestHintKey)));
}

// A value of the wrong JSON type reads as the default instead of failing: the string "yes" does
// not count as true, and the number 1 does not count as a boolean.
TEST_F(OnboardingPrefsTest, StoredValuesOfAnotherTypeReadAsAbsent) {
  writeFile({{"onboarding_seen", "yes"},
             {"onboarding_language", true},
             {"onboarding_categories", "sports"},
             {"has_seen_digest_hint", 1}});
  EXPECT_FALSE(run(OnboardingPrefs::isSeen()));
  EXPECT_EQ(run(OnboardingPrefs::getLanguage()), std::nullopt);
  EXPECT_THAT(run(OnboardingPrefs::getCategories()), IsEmpty());
  EXPECT_FALSE(run(OnboardingPrefs::hasSeenHint(OnboardingPrefs::kDigestHintKey)));
}

class AudioSettingsPrefsTest : public StoreTest {};

// bgm_enabled decides whenever it is present. When it is absent, background_music_enabled decides,
// and with neither key music is on. As the last case shows, a bgm_enabled of another type reads as
// on and does not fall back to the older key.
TEST_F(AudioSettingsPrefsTest, MusicSwitchPrefersTheNewKeyOverTheOlderOne) {
  struct Case {
    const char* name;
    nlohmann::json file;
    bool expected;
  };
  const Case cases[] = {
      {"nothing stored", nlohmann::json::object(), true},
      {"older key off", {{"background_music_enabled", false}}, false},
      {"older key on", {{"background_music_enabled", true}}, true},
      {"new key on wins over older off",
       {{"bgm_enabled", true}, {"background_music_enabled", false}},
       true},
      {"new key off wins over older on",
       {{"bgm_enabled", false}, {"background_music_enabled", true}},
       false},
      {"new key of another type reads as on",
       {{"bgm_enabled", "off"}, {"background_music_enabled", false}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.file);
    EXPECT_EQ(run(AudioSettingsPrefs::isBackgroundMusicEnabled()), c.expected);
  }
}

// The setter writes only the new key and leaves the older one alone; after a restart the new true
// wins over the older false.
TEST_F(AudioSettingsPrefsTest, OnceTheSwitchIsWrittenTheOlderKeyIsNoLongerRead) {
  writeFile({{"background_music_enabled", false}});
  ASSERT_FALSE(run(AudioSettingsPrefs::isBackgroundMusicEnabled()));
  run(AudioSettingsPrefs::setBackgroundMusicEnabled(true));
  EXPECT_EQ(fileContents()["bgm_enabled"], true);
  EXPECT_EQ(fileContents()["background_music_enabled"], false);  // left as it was
  restart();
  EXPECT_TRUE(run(AudioSettingsPrefs::isBackgroundMusicEnabled()));
}

// Stored volumes are clamped to 0.1–0.2 when read: 0.5 reads as 0.2, while 0.01 and −3 read as
// 0.1. Values in range pass through, and a missing or non-numeric value reads as 0.15.
TEST_F(AudioSettingsPrefsTest, VolumeReadsClampedToTheBedRange) {
  struct Case {
    nlohmann::json file;
    double expected;
  };
  const Case cases[] = {
      {nlohmann::json::object(), 0.15}, {{{"bgm_volume", 0.5}}, 0.2}, {{{"bgm_volume", 0.01}}, 0.1},
      {{{"bgm_volume", 0.12}}, 0.12},   {{{"bgm_volume", 0.2}}, 0.2}, {{{"bgm_volume", -3.0}}, 0.1},
      {{{"bgm_volume", "loud"}}, 0.15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.dump());
    writeFile(c.file);
    // EXPECT_DOUBLE_EQ accepts values within a few units in the last place, so a clamped result
    // still matches the literal bound.
    EXPECT_DOUBLE_EQ(run(AudioSettingsPrefs::backgroundMusicVolume()), c.expected);
  }
}

// Clamping also happens on write, so the file never holds an out-of-range volume, and NaN is
// stored as the 0.15 default.
TEST_F(AudioSettingsPrefsTest, VolumeIsStoredClamped) {
  struct Case {
    double written;
    double stored;
  };
  const Case cases[] = {{0.05, 0.1},
                        {0.9, 0.2},
                        {0.17, 0.17},
                        {0.1, 0.1},
                        {std::numeric_limits<double>::quiet_NaN(), 0.15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    run(AudioSettingsPrefs::setBackgroundMusicVolume(c.written));
    // The file has to hold a JSON number, even when the input is NaN.
    ASSERT_TRUE(fileContents()["bgm_volume"].is_number());
    EXPECT_DOUBLE_EQ(fileContents()["bgm_volume"].get<double>(), c.stored);
    // Each stored value has to read back unchanged in a later process.
    restart();
    EXPECT_DOUBLE_EQ(run(AudioSettingsPrefs::backgroundMusicVolume()), c.stored);
  }
}

// The empty code normalises to English, so it reads voice_en.
TEST_F(AudioSettingsPrefsTest, VoiceForLanguageReadsTheNormalisedLanguagesKey) {
  writeFile({{"voice_es", "m3"}, {"voice_uk", "Z9"}, {"voice_en", "M3"}, {"voice_pt", "M3"}});
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {"es", "M3"},                   // stored in lower case, returned as the catalogue spells it
      {"ES-mx", "M3"},                // regional form reads "voice_es"
      {"uk", "M1"},                   // not in the catalogue
      {"en", "M3"},    {"pt", "M3"},  // Portuguese uses the English voices and the English key
      {"", "M3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(run(AudioSettingsPrefs::getVoiceForLanguage(c.code)), c.expected);
  }
}

// With no voice key, every language gets "M1", including "de", which has no rows of its own.
TEST_F(AudioSettingsPrefsTest, VoiceWithNothingStoredIsTheDefault) {
  for (const char* code : {"en", "es", "uk", "de"}) {
    EXPECT_EQ(run(AudioSettingsPrefs::getVoiceForLanguage(code)), "M1") << code;
  }
}

class DigestPrefsTest : public StoreTest {};

// These are the defaults each getter returns when the file has none of its keys.
TEST_F(DigestPrefsTest, NothingStoredGivesNoOrderTheRecommendedMixAndNoMasterVolume) {
  EXPECT_EQ(run(DigestPrefs::asAddedOrder()), std::nullopt);
  EXPECT_EQ(run(DigestPrefs::queueMixMode()), QueueMixMode::recommended);
  EXPECT_EQ(run(DesktopPrefs::readMasterVolume()), std::nullopt);
}

// The mix mode is written as its name, "asAdded", not as a number, and the order list is written
// exactly as given.
TEST_F(DigestPrefsTest, OrderModeAndMasterVolumeAreStoredUnderTheirKeysAndReadBackAfterARestart) {
  run(DigestPrefs::saveAsAddedOrder({"a3", "seg-1", "a1"}));
  run(DigestPrefs::saveQueueMixMode(QueueMixMode::asAdded));
  run(DesktopPrefs::storeMasterVolume(0.35));
  const auto file = fileContents();
  EXPECT_EQ(file["digest_as_added_order"], nlohmann::json({"a3", "seg-1", "a1"}));
  EXPECT_EQ(file["digest_queue_mix_mode"], "asAdded");
  EXPECT_DOUBLE_EQ(file["desktop_master_volume"].get<double>(), 0.35);

  restart();
  EXPECT_EQ(run(DigestPrefs::asAddedOrder()), (std::vector<std::string>{"a3", "seg-1", "a1"}));
  EXPECT_EQ(run(DigestPrefs::queueMixMode()), QueueMixMode::asAdded);
  // The master volume reads back as exactly 0.35, so plain equality is enough.
  EXPECT_EQ(run(DesktopPrefs::readMasterVolume()), 0.35);
}

// Matching is exact and case-sensitive: an unknown name, a different case or a number all give
// recommended, so a stored enum index is not understood.
TEST_F(DigestPrefsTest, StoredMixNamesParseExactly) {
  const std::pair<nlohmann::json, QueueMixMode> cases[] = {
      {"random", QueueMixMode::random},      {"recommended", QueueMixMode::recommended},
      {"asAdded", QueueMixMode::asAdded},    {"shuffle", QueueMixMode::recommended},
      {"RANDOM", QueueMixMode::recommended}, {2, QueueMixMode::recommended},
  };
  for (const auto& [stored, mode] : cases) {
    SCOPED_TRACE(stored.dump());
    writeFile({{"digest_queue_mix_mode", stored}});
    EXPECT_EQ(run(DigestPrefs::queueMixMode()), mode);
  }
}

}  // namespace
}  // namespace vantrel
