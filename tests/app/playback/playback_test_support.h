#pragma once
// Shared pieces of the radio bed and playback controller tests: settings that answer at once (or
// after a virtual delay), a probe that notes when a task finished, and readers for the fake
// players' call log.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/services/radio_bed_service.h"
#include "app/data/models/feed_item.h"
#include "app/features/digests/presentation/bloc/playback_bloc.h"
#include "engine/task.h"
#include "engine/testing/fake_audio_player.h"
#include "engine/timing.h"

namespace vantrel::testing {

using Millis = std::chrono::milliseconds;
using engine::testing::AudioCall;
using engine::testing::FakeAudioPlayerFactory;

// Playback stores that answer at once and keep nothing.
class QuietStores : public PlaybackStores {
 public:
  engine::Task<std::string> getVoiceForLanguage(std::string) override { co_return "M1"; }
  engine::Task<void> ensureListenProgressLoaded() override { co_return; }
  engine::Task<void> recordListenProgress(std::string, Millis, Millis) override { co_return; }
  engine::Task<void> markListened(std::string) override { co_return; }
};

// A story narrated at https://media.test/<id>.mp3 with a picture at https://img.test/<id>.jpg.
inline FeedItemPtr narratedStory(const std::string& id) {
  auto item = std::make_shared<FeedItem>();
  item->id = id;
  item->title = "Story " + id;
  item->sourceName = "Source " + id;
  item->category = "World";
  item->imageUrl = "https://img.test/" + id + ".jpg";
  item->audioUrl = "https://media.test/" + id + ".mp3";
  return item;
}

class FixedBedSettings : public BedSettings {
 public:
  bool enabled = true;
  double volume = 0.15;
  Millis readDelay{0};

  engine::Task<bool> isBackgroundMusicEnabled() override {
    if (readDelay > Millis(0)) co_await engine::delay(readDelay);
    co_return enabled;
  }
  engine::Task<double> backgroundMusicVolume() override {
    if (readDelay > Millis(0)) co_await engine::delay(readDelay);
    co_return volume;
  }
};

// Draws that come from a script, then 0 for ever.
inline std::function<int(int)> scriptedDraws(std::vector<int> draws) {
  auto left = std::make_shared<std::deque<int>>(draws.begin(), draws.end());
  return [left](int) {
    if (left->empty()) return 0;
    int v = left->front();
    left->pop_front();
    return v;
  };
}

struct Probe {
  bool done = false;
  Millis at{-1};
};

// Starts the task at once and notes the virtual time at which it finished.
inline std::shared_ptr<Probe> track(engine::Task<void> task, FakeAudioPlayerFactory& players) {
  auto probe = std::make_shared<Probe>();
  engine::spawn([](engine::Task<void> t, std::shared_ptr<Probe> p,
                   FakeAudioPlayerFactory* f) -> engine::Task<void> {
    co_await std::move(t);
    p->done = true;
    p->at = f->elapsed();
  }(std::move(task), probe, &players));
  return probe;
}

struct TimedValue {
  long long at;
  double value;
};

inline std::vector<TimedValue> volumes(const FakeAudioPlayerFactory& players,
                                       const std::string& player) {
  std::vector<TimedValue> out;
  for (const auto& c : players.callsOf(player, "setVolume")) out.push_back({c.at.count(), c.value});
  return out;
}

inline std::vector<long long> times(const FakeAudioPlayerFactory& players,
                                    const std::string& player, const std::string& op) {
  std::vector<long long> out;
  for (const auto& c : players.callsOf(player, op)) out.push_back(c.at.count());
  return out;
}

inline std::vector<std::string> sources(const FakeAudioPlayerFactory& players,
                                        const std::string& player) {
  std::vector<std::string> out;
  for (const auto& c : players.callsOf(player, "play")) out.push_back(c.text);
  return out;
}

// Volume calls after time `from` compared with an expected schedule.
inline void expectSchedule(const std::vector<TimedValue>& actual,
                           const std::vector<TimedValue>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].at, expected[i].at) << "step " << i;
    EXPECT_NEAR(actual[i].value, expected[i].value, 1e-9) << "step " << i;
  }
}

inline std::vector<TimedValue> after(const std::vector<TimedValue>& v, long long from) {
  std::vector<TimedValue> out;
  for (const auto& x : v) {
    if (x.at >= from) out.push_back(x);
  }
  return out;
}

}  // namespace vantrel::testing
