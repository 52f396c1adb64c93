#pragma once
// What the saved digest remembers between runs: the listener's own queue order and the chosen mix.

#include <optional>
#include <string>
#include <vector>

#include "app/core/utils/queue_mix_mode.h"
#include "engine/task.h"

namespace vantrel {

class DigestPrefs {
 public:
  static constexpr const char* kAsAddedOrderKey = "digest_as_added_order";
  static constexpr const char* kQueueMixModeKey = "digest_queue_mix_mode";

  // Item ids in the listener's order; none when never written.
  static engine::Task<std::optional<std::vector<std::string>>> asAddedOrder();
  static engine::Task<void> saveAsAddedOrder(std::vector<std::string> ids);
  // The stored mode (an unknown or absent name gives recommended).
  static engine::Task<QueueMixMode> queueMixMode();
  // Stored by its name.
  static engine::Task<void> saveQueueMixMode(QueueMixMode mode);
};

// The desktop dock's master volume, a real from 0 to 1; the dock clamps what it reads and writes.
class DesktopPrefs {
 public:
  static constexpr const char* kMasterVolumeKey = "desktop_master_volume";
  static constexpr double kDefaultMasterVolume = 1.0;

  // The stored value as it is; none when absent (the dock then uses kDefaultMasterVolume).
  static engine::Task<std::optional<double>> readMasterVolume();
  static engine::Task<void> storeMasterVolume(double volume);
};

}  // namespace vantrel
