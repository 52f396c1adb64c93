#pragma once
// Shared by the local store tests: a preference file in a fresh temporary directory, a FakeLoop,
// and a way to run a task to its end (start for one that should stay in flight) or to simulate a
// restart of the process.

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
#include "tests/support/task_outcome.h"

namespace vantrel::testing {

using vantrel_test::start;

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
    return vantrel_test::runOn(loop_, std::move(task)).get();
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
