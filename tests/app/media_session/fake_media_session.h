/*
 * Each setter override appends its argument to the public vector of the same kind, so a test can
 * read the whole call history in order and the latest value with back(). request() pushes into the
 * stream that requests() hands to the app, which is how a test plays the desktop client.
 */
#pragma once
// A media session facility that records everything the app tells it, and lets a test send the
// requests a desktop client would.

#include <chrono>
#include <optional>
#include <vector>

#include "engine/facilities/media_session.h"

namespace vantrel_test {

class FakeMediaSession final : public engine::MediaSession {
 public:
  void setMetadata(const std::optional<engine::MediaSessionMetadata>& m) override {
    metadata.push_back(m);
  }
  void setStatus(engine::MediaSessionStatus s) override { statuses.push_back(s); }
  void setPosition(std::chrono::milliseconds p) override { positions.push_back(p); }
  void setCapabilities(const engine::MediaSessionCapabilities& c) override {
    capabilities.push_back(c);
  }
  // Recorded apart from positions, so a test can tell an announced jump from regular progress
  // reports.
  void seeked(std::chrono::milliseconds p) override { seeks.push_back(p); }
  engine::Stream<engine::MediaControlRequest>& requests() override { return requests_; }

  // The position defaults to zero, so controls other than seek need only the control.
  void request(engine::MediaControl control, std::chrono::milliseconds position = {}) {
    requests_.add({control, position});
  }

  std::vector<std::optional<engine::MediaSessionMetadata>> metadata;
  std::vector<engine::MediaSessionStatus> statuses;
  std::vector<std::chrono::milliseconds> positions;
  std::vector<engine::MediaSessionCapabilities> capabilities;
  std::vector<std::chrono::milliseconds> seeks;

 private:
  engine::Stream<engine::MediaControlRequest> requests_;
};

}  // namespace vantrel_test
