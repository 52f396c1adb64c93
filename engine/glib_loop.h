#pragma once
#include "engine/loop.h"

namespace engine {

// The loop of the GLib default main context (the GTK main thread).
class GLibLoop final : public Loop {
 public:
  GLibLoop();
  ~GLibLoop() override;

  // Creates the process loop once and makes it current.
  static GLibLoop& install();

  WallTime now() const override;
  MonoTime monotonicNow() const override;
  Timer schedule(Millis delay, std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  void postFromThread(std::function<void()> fn) override;
  void runOnWorker(std::function<void()> work, std::function<void()> done) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
