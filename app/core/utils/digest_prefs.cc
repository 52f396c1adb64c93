/*
 * Stores the digest's queue order and mix mode, and the desktop master volume, in the shared
 * preference store, fetching the store on each call. Every reader returns the stored value as it
 * is or a default, and every writer replaces the whole entry.
 */
#include "app/core/utils/digest_prefs.h"

#include "app/core/utils/queue_mixer.h"
#include "engine/preferences.h"

namespace vantrel {

using engine::PreferenceStore;

engine::Task<std::optional<std::vector<std::string>>> DigestPrefs::asAddedOrder() {
  auto store = co_await PreferenceStore::instance();
  co_return store->getStringList(kAsAddedOrderKey);
}

engine::Task<void> DigestPrefs::saveAsAddedOrder(std::vector<std::string> ids) {
  auto store = co_await PreferenceStore::instance();
  co_await store->setStringList(kAsAddedOrderKey, std::move(ids));
}

engine::Task<QueueMixMode> DigestPrefs::queueMixMode() {
  auto store = co_await PreferenceStore::instance();
  const auto name = store->getString(kQueueMixModeKey);
  // The view points into name, which lives until parse returns; an absent name is passed on as
  // absent.
  co_return QueueMixer::parse(name ? std::optional<std::string_view>(*name) : std::nullopt);
}

engine::Task<void> DigestPrefs::saveQueueMixMode(QueueMixMode mode) {
  auto store = co_await PreferenceStore::instance();
  // Stored under the same name that QueueMixer::parse reads back.
  co_await store->setString(kQueueMixModeKey, std::string(queueMixModeName(mode)));
}

engine::Task<std::optional<double>> DesktopPrefs::readMasterVolume() {
  auto store = co_await PreferenceStore::instance();
  // No range check is applied here.
  co_return store->getDouble(kMasterVolumeKey);
}

engine::Task<void> DesktopPrefs::storeMasterVolume(double volume) {
  auto store = co_await PreferenceStore::instance();
  co_await store->setDouble(kMasterVolumeKey, volume);
}

}  // namespace vantrel
