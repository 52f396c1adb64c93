/*
 * Keeps the first-run flags, texts and categories in the shared preference store. Small helpers
 * each fetch the store and then read or write a single key. The public methods return those
 * helpers' tasks directly. Category lists are deduplicated both when written and when read.
 */
#include "app/core/utils/onboarding_prefs.h"

#include <unordered_set>

#include "engine/preferences.h"

namespace vantrel {
namespace {

using engine::PreferenceStore;

// The first occurrence wins and the order is kept: [a, b, a] gives [a, b].
std::vector<std::string> distinct(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& k : keys) {
    if (seen.insert(k).second) out.push_back(k);
  }
  return out;
}

engine::Task<bool> readFlag(std::string key) {
  auto store = co_await PreferenceStore::instance();
  // An absent flag reads as false, so a new install has seen nothing.
  co_return store->getBool(key).value_or(false);
}

engine::Task<void> setFlag(std::string key) {
  auto store = co_await PreferenceStore::instance();
  // Flags can only be set to true here; nothing in this file clears them.
  co_await store->setBool(std::move(key), true);
}

engine::Task<std::optional<std::string>> readText(std::string key) {
  auto store = co_await PreferenceStore::instance();
  co_return store->getString(key);
}

engine::Task<void> writeText(std::string key, std::string value) {
  auto store = co_await PreferenceStore::instance();
  co_await store->setString(std::move(key), std::move(value));
}

}  // namespace

engine::Task<bool> OnboardingPrefs::isSeen() {
  // The key is copied into a std::string, which the returned task owns.
  return readFlag(kSeenKey);
}
engine::Task<void> OnboardingPrefs::markSeen() {
  return setFlag(kSeenKey);
}
engine::Task<bool> OnboardingPrefs::isSetupCompleted() {
  return readFlag(kSetupCompletedKey);
}
engine::Task<void> OnboardingPrefs::saveSetupCompleted() {
  return setFlag(kSetupCompletedKey);
}

engine::Task<std::optional<std::string>> OnboardingPrefs::getLanguage() {
  return readText(kLanguageKey);
}
engine::Task<void> OnboardingPrefs::saveLanguage(std::string code) {
  return writeText(kLanguageKey, std::move(code));
}
engine::Task<std::optional<std::string>> OnboardingPrefs::getRegion() {
  return readText(kRegionKey);
}
engine::Task<void> OnboardingPrefs::saveRegion(std::string region) {
  return writeText(kRegionKey, std::move(region));
}

engine::Task<std::vector<std::string>> OnboardingPrefs::getCategories() {
  auto store = co_await PreferenceStore::instance();
  // Deduplicated on read too, so a stored list that holds duplicates still comes back as a set.
  co_return distinct(store->getStringList(kCategoriesKey).value_or(std::vector<std::string>{}));
}

engine::Task<void> OnboardingPrefs::saveCategories(std::vector<std::string> categories) {
  auto store = co_await PreferenceStore::instance();
  // An empty list is written as an empty list, not removed.
  co_await store->setStringList(kCategoriesKey, distinct(categories));
}

engine::Task<bool> OnboardingPrefs::hasSeenHint(std::string key) {
  // Any key string is accepted; it shares the store with the other keys here.
  return readFlag(std::move(key));
}
engine::Task<void> OnboardingPrefs::markHintSeen(std::string key) {
  return setFlag(std::move(key));
}

}  // namespace vantrel
