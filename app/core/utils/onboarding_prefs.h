#pragma once
// What the first-run flow and the first-run hints remember on this machine.

#include <optional>
#include <string>
#include <vector>

#include "engine/task.h"

namespace vantrel {

class OnboardingPrefs {
 public:
  static constexpr const char* kSeenKey = "onboarding_seen";
  static constexpr const char* kSetupCompletedKey = "setup_completed";
  static constexpr const char* kLanguageKey = "onboarding_language";
  static constexpr const char* kRegionKey = "onboarding_region";
  static constexpr const char* kCategoriesKey = "onboarding_categories";
  // The hint keys that hasSeenHint / markHintSeen are called with.
  static constexpr const char* kDigestHintKey = "has_seen_digest_hint";
  static constexpr const char* kSegmentsHintKey = "has_seen_segments_hint";

  static engine::Task<bool> isSeen();
  static engine::Task<void> markSeen();
  static engine::Task<bool> isSetupCompleted();
  static engine::Task<void> saveSetupCompleted();
  static engine::Task<std::optional<std::string>> getLanguage();
  static engine::Task<void> saveLanguage(std::string code);
  static engine::Task<std::optional<std::string>> getRegion();
  static engine::Task<void> saveRegion(std::string region);
  // A set: stored order, each key once; nothing stored gives an empty set.
  static engine::Task<std::vector<std::string>> getCategories();
  // Written in the given order, each key once.
  static engine::Task<void> saveCategories(std::vector<std::string> categories);
  static engine::Task<bool> hasSeenHint(std::string key);
  static engine::Task<void> markHintSeen(std::string key);
};

}  // namespace vantrel
