#pragma once
// Fixture for controller tests against a private local backend: a backend client whose session
// lives in a fresh temporary folder, an AppRepository over it, and a way to sign up a new account.
// The subclass says how the repository opens its preference store.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "app/data/repositories/app_repository.h"
#include "engine/glib_loop.h"
#include "engine/preferences.h"
#include "local_backend_harness.h"
#include "tests/support/task_outcome.h"

namespace vantrel::testing {

class LocalClientTest : public ::testing::Test {
 protected:
  using PreferencesSource = std::function<engine::Task<std::shared_ptr<engine::PreferenceStore>>()>;

  static void SetUpTestSuite() { engine::GLibLoop::install(); }

  void SetUp() override {
    backend_ = local_backend::testing::LocalBackend::instance(
        local_backend::testing::LocalBackend::kConfirming);
    ASSERT_TRUE(backend_) << local_backend::testing::LocalBackend::error();
    dir_ = std::filesystem::temp_directory_path() /
           (folderPrefix() + "_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    BackendClientOptions options;
    options.storage = std::make_shared<FileSessionStorage>(dir_ / "session.json");
    options.autoRefresh = false;
    client_ = std::make_unique<BackendClient>(gw().baseUrl, gw().anonKey, options);
    AppRepositoryDependencies deps;
    deps.backend = [this]() -> BackendClient& { return *client_; };
    deps.preferences = preferencesAt(dir_ / "preferences.json");
    repo_ = std::make_unique<AppRepository>(std::move(deps));
  }

  void TearDown() override {
    engine::cancelDetachedTasks();
    releaseStores();
    repo_.reset();
    client_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The temporary folder's name starts with this.
  virtual std::string folderPrefix() const = 0;
  // How the repository opens its preference store, kept in `path`.
  virtual PreferencesSource preferencesAt(std::filesystem::path path) = 0;
  // Lets go of the preference stores once no task runs any more.
  virtual void releaseStores() {}

  const local_backend::testing::Gateway& gw() const { return backend_->confirming(); }

  // A new account, signed in on this client without a profile row yet.
  User signUp(const std::string& name) {
    std::random_device rd;
    const std::string email = "prefs-" + std::to_string(rd()) + "@example.com";
    auto up = vantrel_test::await(client_->auth().signUp(email, "secret-123", {{"name", name}}));
    EXPECT_TRUE(up.value && up.value->session);
    return up.value && up.value->session ? up.value->session->user : User{};
  }

  local_backend::testing::LocalBackend* backend_ = nullptr;
  std::filesystem::path dir_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<AppRepository> repo_;
};

}  // namespace vantrel::testing
