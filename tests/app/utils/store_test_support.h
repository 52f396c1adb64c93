#pragma once
// Shared by the local store tests: a preference file in a fresh temporary directory, a FakeLoop,
// and a way to run a task to its end or to simulate a restart of the process.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/utils/article_listen_progress.h"
#include "app/core/utils/article_read_tracker.h"
#include "engine/preferences.h"
#include "engine/task.h"
#include "engine/testing/fake_loop.h"

namespace vantrel::testing {

template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool finished() const { return value.has_value() || error != nullptr; }
  T get() const {
    if (error) std::rethrow_exception(error);
    if (!value) throw std::runtime_error("the task has not finished");
    return *value;
  }
};

template <>
struct Outcome<void> {
  bool done = false;
  std::exception_ptr error;
  bool finished() const { return done || error != nullptr; }
  void get() const {
    if (error) std::rethrow_exception(error);
    if (!done) throw std::runtime_error("the task has not finished");
  }
};

template <class T>
engine::Task<void> deliver(engine::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->done = true;
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
}

// Starts the task now; the outcome fills in as the loop runs.
template <class T>
std::shared_ptr<Outcome<T>> start(engine::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  engine::spawn(deliver(std::move(task), out));
  return out;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vantrel-stores-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    prefsPath_ = dir_ / "preferences.json";
    restart();
  }
  void TearDown() override {
    engine::cancelDetachedTasks();
    engine::PreferenceStore::resetInstance();
    ArticleListenProgress::resetForTesting();
    ArticleReadTracker::resetForTesting();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A fresh process state: the in-memory store and the loaded id sets are forgotten; the next use
  // opens the same preference file again.
  void restart() {
    loop_.runUntilIdle();
    engine::PreferenceStore::resetInstance(prefsPath_);
    ArticleListenProgress::resetForTesting();
    ArticleReadTracker::resetForTesting();
  }

  template <class T>
  T run(engine::Task<T> task) {
    auto out = start(std::move(task));
    loop_.runUntilIdle();
    return out->get();
  }

  // What the file on disk holds (an empty object when there is no file).
  nlohmann::json fileContents() const {
    std::ifstream in(prefsPath_);
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in);
  }

  // Writes the preference file as a previous run would have left it (call before first use).
  void writeFile(const nlohmann::json& contents) {
    std::ofstream(prefsPath_) << contents.dump();
    restart();
  }

  std::shared_ptr<engine::PreferenceStore> store() {
    return run(engine::PreferenceStore::instance());
  }

  engine::testing::FakeLoop loop_;
  std::filesystem::path dir_;
  std::filesystem::path prefsPath_;
};

}  // namespace vantrel::testing
