/*
 * Orders a list of feed items for playback in one of three modes, chosen by name. parse maps a
 * stored name to a mode, and apply dispatches on it. asAdded returns a copy of the input, random
 * returns a seeded shuffle, and recommended returns an interleave of stories and segments. No
 * state is kept between calls, so the shuffle depends only on the seed and the input.
 */
#include "app/core/utils/queue_mixer.h"

#include <limits>
#include <random>

namespace vantrel {
namespace {

// A null item is not a segment, so smartMix files it with the stories.
bool isSegmentItem(const FeedItemPtr& item) {
  return item && item->isSegment();
}

// A uniform integer in [0, bound) by rejection, so no value is favoured; written out because the
// standard distributions may differ between library versions and the order must stay stable.
uint64_t below(std::mt19937_64& gen, uint64_t bound) {
  // Example with bound 3: 2^64−1 is divisible by 3, so limit is the maximum itself. Only that one
  // value is redrawn, which leaves equally many draws for each remainder.
  const uint64_t limit =
      std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
  uint64_t x;
  do {
    x = gen();
  } while (x >= limit);
  return x % bound;
}

}  // namespace

QueueMixMode QueueMixer::parse(std::optional<std::string_view> name) {
  if (!name) return QueueMixMode::recommended;
  // The match is case-sensitive, so "Random" falls through to recommended.
  for (auto mode : {QueueMixMode::recommended, QueueMixMode::random, QueueMixMode::asAdded}) {
    if (*name == queueMixModeName(mode)) return mode;
  }
  return QueueMixMode::recommended;
}

std::vector<FeedItemPtr> QueueMixer::apply(const std::vector<FeedItemPtr>& items, QueueMixMode mode,
                                           int64_t seed) {
  if (items.size() < 2) return items;
  switch (mode) {
    case QueueMixMode::asAdded:
      return items;
    case QueueMixMode::random:
      return shuffled(items, seed);
    case QueueMixMode::recommended:
      break;
  }
  return smartMix(items);
}

std::vector<FeedItemPtr> QueueMixer::smartMix(const std::vector<FeedItemPtr>& items) {
  std::vector<FeedItemPtr> stories;
  std::vector<FeedItemPtr> segments;
  for (const auto& item : items) (isSegmentItem(item) ? segments : stories).push_back(item);
  if (segments.empty()) return stories;
  if (stories.empty()) return segments;

  std::vector<FeedItemPtr> out;
  out.reserve(items.size());
  size_t s = 0;
  size_t g = 0;
  // Example: stories A B C and segments X Y Z give A B X C Y Z. Once the stories run out, the
  // remaining segments follow one by one.
  while (s < stories.size() || g < segments.size()) {
    for (int taken = 0; taken < 2 && s < stories.size(); ++taken) out.push_back(stories[s++]);
    if (g < segments.size()) out.push_back(segments[g++]);
  }
  return out;
}

std::vector<FeedItemPtr> QueueMixer::shuffled(const std::vector<FeedItemPtr>& items, int64_t seed) {
  std::vector<FeedItemPtr> out = items;
  // A negative seed is reinterpreted as its unsigned bit pattern rather than rejected.
  std::mt19937_64 gen(static_cast<uint64_t>(seed));
  // Fisher–Yates from the back.
  for (size_t i = out.size(); i > 1; --i) {
    // j lies in [0, i), so an element may stay where it is. The loop stops at i == 2 because the
    // last slot has only itself to swap with.
    const size_t j = static_cast<size_t>(below(gen, i));
    std::swap(out[i - 1], out[j]);
  }
  return out;
}

}  // namespace vantrel
