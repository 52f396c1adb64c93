/*
 * Backs the OnboardingChoices interface with the static OnboardingPrefs calls. Each method
 * forwards straight through and moves its argument on. storedOnboardingChoices returns a new
 * shared instance that holds no state of its own.
 */
#include "app/features/profile/presentation/bloc/onboarding_choices.h"

#include <vector>

#include "app/core/utils/onboarding_prefs.h"

namespace vantrel {
namespace {

// Has no fields, so every instance reads and writes through the same OnboardingPrefs calls.
class StoredOnboardingChoices final : public OnboardingChoices {
 public:
  engine::Task<std::optional<std::string>> getRegion() override {
    return OnboardingPrefs::getRegion();
  }
  engine::Task<std::optional<std::string>> getLanguage() override {
    return OnboardingPrefs::getLanguage();
  }
  engine::Task<std::vector<std::string>> getCategories() override {
    return OnboardingPrefs::getCategories();
  }
  engine::Task<bool> isSetupCompleted() override { return OnboardingPrefs::isSetupCompleted(); }
  engine::Task<void> saveRegion(std::string region) override {
    return OnboardingPrefs::saveRegion(std::move(region));
  }
  engine::Task<void> saveLanguage(std::string code) override {
    return OnboardingPrefs::saveLanguage(std::move(code));
  }
  engine::Task<void> saveCategories(std::vector<std::string> categories) override {
    return OnboardingPrefs::saveCategories(std::move(categories));
  }
  engine::Task<void> saveSetupCompleted() override { return OnboardingPrefs::saveSetupCompleted(); }
};

}  // namespace

std::shared_ptr<OnboardingChoices> storedOnboardingChoices() {
  return std::make_shared<StoredOnboardingChoices>();
}

}  // namespace vantrel
