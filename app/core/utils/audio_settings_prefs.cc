/*
 * Reads and writes the listener's audio choices in the shared preference store, fetching the store
 * on every call. The background-music flag falls back from its current key to a legacy key. The
 * music volume is kept within the fixed range on both write and read. The narration voice is
 * looked up under a key built from the normalized language code.
 */
#include "app/core/utils/audio_settings_prefs.h"

#include <algorithm>
#include <cmath>

#include "app/core/utils/supertonic_catalog.h"
#include "engine/preferences.h"

namespace vantrel {

using engine::PreferenceStore;

double AudioSettingsPrefs::clampVolume(double volume) {
  // std::clamp passes NaN through, and a NaN written to the preference file would not read back
  // as a number.
  if (std::isnan(volume)) return kDefaultVolume;
  // Out-of-range values are pinned to the nearest end: 0.5 gives 0.2 and 0.05 gives 0.1.
  return std::clamp(volume, kMinVolume, kMaxVolume);
}

engine::Task<bool> AudioSettingsPrefs::isBackgroundMusicEnabled() {
  auto store = co_await PreferenceStore::instance();
  // Once the current key exists, the legacy key is ignored even if the two disagree; with neither
  // key stored, music is on.
  if (store->containsKey(kBgmEnabledKey)) co_return store->getBool(kBgmEnabledKey).value_or(true);
  co_return store->getBool(kLegacyBgmEnabledKey).value_or(true);
}

engine::Task<void> AudioSettingsPrefs::setBackgroundMusicEnabled(bool enabled) {
  auto store = co_await PreferenceStore::instance();
  co_await store->setBool(kBgmEnabledKey, enabled);
}

engine::Task<double> AudioSettingsPrefs::backgroundMusicVolume() {
  auto store = co_await PreferenceStore::instance();
  // Clamped on read as well, so a value stored by other means still comes back inside the range.
  co_return clampVolume(store->getDouble(kBgmVolumeKey).value_or(kDefaultVolume));
}

engine::Task<void> AudioSettingsPrefs::setBackgroundMusicVolume(double volume) {
  auto store = co_await PreferenceStore::instance();
  co_await store->setDouble(kBgmVolumeKey, clampVolume(volume));
}

engine::Task<std::string> AudioSettingsPrefs::getVoiceForLanguage(std::string code) {
  const std::string lang = SupertonicCatalog::normalizeLanguage(code);
  auto store = co_await PreferenceStore::instance();
  // The key is built from the normalized code, so two spellings that normalize alike share one
  // stored voice.
  co_return SupertonicCatalog::resolveSpeaker(lang, store->getString(kVoiceKeyPrefix + lang));
}

}  // namespace vantrel
