#pragma once
// How the digest queue is mixed, stored by name under "digest_queue_mix_mode".

#include <optional>
#include <string>

namespace vantrel {

enum class QueueMixMode { recommended, random, asAdded };

namespace QueueMixer {
// The mode of that exact name; recommended for anything else, also for no name.
QueueMixMode parse(const std::optional<std::string>& name);
std::string name(QueueMixMode mode);
}  // namespace QueueMixer

}  // namespace vantrel
