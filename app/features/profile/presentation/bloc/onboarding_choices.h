#pragma once
// Where a guest's profile choices live: the onboarding preferences on this machine (keys
// "onboarding_region", "onboarding_language", "onboarding_categories", "setup_completed"). Kept
// behind an interface so the profile controller can be tested without a preference file.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/task.h"

namespace vantrel {

class OnboardingChoices {
 public:
  virtual ~OnboardingChoices() = default;

  virtual engine::Task<std::optional<std::string>> getRegion() = 0;
  virtual engine::Task<std::optional<std::string>> getLanguage() = 0;
  // Nothing stored gives the empty set.
  virtual engine::Task<std::vector<std::string>> getCategories() = 0;
  virtual engine::Task<bool> isSetupCompleted() = 0;

  // Each save throws when the value could not be stored.
  virtual engine::Task<void> saveRegion(std::string region) = 0;
  virtual engine::Task<void> saveLanguage(std::string code) = 0;
  virtual engine::Task<void> saveCategories(std::vector<std::string> categories) = 0;
  virtual engine::Task<void> saveSetupCompleted() = 0;
};

// The onboarding preferences (OnboardingPrefs) in the process-wide preference store.
std::shared_ptr<OnboardingChoices> storedOnboardingChoices();

}  // namespace vantrel
