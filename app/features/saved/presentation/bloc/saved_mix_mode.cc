/*
 * Maps each QueueMixMode to the name it is stored under and back. parse compares the optional
 * against each literal, so an empty optional and any unknown text both fall through to
 * recommended.
 */
#include "app/features/saved/presentation/bloc/saved_mix_mode.h"

namespace vantrel::QueueMixer {

QueueMixMode parse(const std::optional<std::string>& name) {
  if (name == "random") return QueueMixMode::random;
  if (name == "asAdded") return QueueMixMode::asAdded;
  return QueueMixMode::recommended;
}

std::string name(QueueMixMode mode) {
  switch (mode) {
    case QueueMixMode::random:
      return "random";
    case QueueMixMode::asAdded:
      return "asAdded";
    case QueueMixMode::recommended:
      // recommended breaks out of the switch, so the return after it also covers any value outside
      // the enum.
      break;
  }
  return "recommended";
}

}  // namespace vantrel::QueueMixer
