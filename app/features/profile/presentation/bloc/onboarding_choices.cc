#include "app/features/profile/presentation/bloc/onboarding_choices.h"

#include <stdexcept>
#include <vector>

#include "engine/preferences.h"

namespace vantrel {
namespace {

constexpr const char* kRegionKey = "onboarding_region";
constexpr const char* kLanguageKey = "onboarding_language";
constexpr const char* kCategoriesKey = "onboarding_categories";
constexpr const char* kSetupCompletedKey = "setup_completed";

// The store keeps a value in memory even when the file could not be written; the caller must
// still learn that the choice will not survive a restart.
void requireWritten(bool written, const char* key) {
  if (!written) throw std::runtime_error(std::string("could not write the preference ") + key);
}

class StoredOnboardingChoices final : public OnboardingChoices {
 public:
  engine::Task<std::optional<std::string>> getRegion() override {
    auto store = co_await engine::PreferenceStore::instance();
    co_return store->getString(kRegionKey);
  }
  engine::Task<std::optional<std::string>> getLanguage() override {
    auto store = co_await engine::PreferenceStore::instance();
    co_return store->getString(kLanguageKey);
  }
  engine::Task<std::set<std::string>> getCategories() override {
    auto store = co_await engine::PreferenceStore::instance();
    auto list = store->getStringList(kCategoriesKey).value_or(std::vector<std::string>{});
    co_return std::set<std::string>(list.begin(), list.end());
  }
  engine::Task<bool> isSetupCompleted() override {
    auto store = co_await engine::PreferenceStore::instance();
    co_return store->getBool(kSetupCompletedKey).value_or(false);
  }
  engine::Task<void> saveRegion(std::string region) override {
    auto store = co_await engine::PreferenceStore::instance();
    requireWritten(co_await store->setString(kRegionKey, std::move(region)), kRegionKey);
  }
  engine::Task<void> saveLanguage(std::string code) override {
    auto store = co_await engine::PreferenceStore::instance();
    requireWritten(co_await store->setString(kLanguageKey, std::move(code)), kLanguageKey);
  }
  engine::Task<void> saveCategories(std::set<std::string> categories) override {
    auto store = co_await engine::PreferenceStore::instance();
    std::vector<std::string> list(categories.begin(), categories.end());
    requireWritten(co_await store->setStringList(kCategoriesKey, std::move(list)), kCategoriesKey);
  }
  engine::Task<void> saveSetupCompleted() override {
    auto store = co_await engine::PreferenceStore::instance();
    requireWritten(co_await store->setBool(kSetupCompletedKey, true), kSetupCompletedKey);
  }
};

}  // namespace

std::shared_ptr<OnboardingChoices> storedOnboardingChoices() {
  return std::make_shared<StoredOnboardingChoices>();
}

}  // namespace vantrel
