#pragma once
// The orders the saved digest can be played in: as added, shuffled (stable for a given seed, so a
// rebuild does not reshuffle), or the recommended mix of stories and segments.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/core/utils/queue_mix_mode.h"
#include "app/data/models/feed_item.h"

namespace vantrel {

class QueueMixer {
 public:
  // The mode whose name is exactly `name`; recommended for anything else, also for nothing.
  static QueueMixMode parse(std::optional<std::string_view> name);

  // Always a new list; the input is never changed. Fewer than two items come back in their order
  // whatever the mode.
  static std::vector<FeedItemPtr> apply(const std::vector<FeedItemPtr>& items, QueueMixMode mode,
                                        int64_t seed);

  // Up to two stories, then one segment, repeated while either kind is left; each kind keeps its
  // order. A list of one kind comes back as it is.
  static std::vector<FeedItemPtr> smartMix(const std::vector<FeedItemPtr>& items);

  // A uniform shuffle driven by a generator seeded with `seed`: the same seed and input always give
  // the same order, on every machine and library version.
  static std::vector<FeedItemPtr> shuffled(const std::vector<FeedItemPtr>& items, int64_t seed);
};

}  // namespace vantrel
