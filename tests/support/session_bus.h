#pragma once
// A private D-Bus session bus for the tests of one binary, and a way to run a real D-Bus client
// (playerctl, gdbus) against this process while it keeps serving its own objects.
//
// The client must run asynchronously: this process answers the client's calls from its main
// context, so waiting for the client without iterating the context would deadlock.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "loop_pump.h"

namespace vantrel_test {

// Starts a bus of its own (whatever DBUS_SESSION_BUS_ADDRESS said before) for the whole binary.
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    // stop, not down: down waits for every reference to the shared connection to go away.
    g_test_dbus_stop(bus_);
    g_object_unref(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};

struct ClientResult {
  bool finished = false;
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs argv to its end while the main context keeps turning; stdout with the final newline cut.
inline ClientResult runClient(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  ClientResult result;
  g_autoptr(GError) error = nullptr;
  GSubprocess* proc =
      g_subprocess_newv(args.data(),
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                      G_SUBPROCESS_FLAGS_STDERR_PIPE),
                        &error);
  if (!proc) {
    result.err = error->message;
    return result;
  }
  struct Done {
    ClientResult* r;
    GSubprocess* p;
  } done{&result, proc};
  g_subprocess_communicate_utf8_async(
      proc, nullptr, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        auto* d = static_cast<Done*>(data);
        char* out = nullptr;
        char* err = nullptr;
        if (g_subprocess_communicate_utf8_finish(d->p, res, &out, &err, nullptr)) {
          d->r->out = out ? out : "";
          d->r->err = err ? err : "";
          d->r->exitStatus = g_subprocess_get_exit_status(d->p);
        }
        g_free(out);
        g_free(err);
        d->r->finished = true;
      },
      &done);
  pumpUntil([&] { return result.finished; });
  if (!result.finished) {
    g_subprocess_force_exit(proc);
    pumpUntil([&] { return result.finished; }, std::chrono::seconds(2));
  }
  g_object_unref(proc);
  while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result;
}

}  // namespace vantrel_test
