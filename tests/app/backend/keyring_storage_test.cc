// The keyring store against a real Secret Service (gnome-keyring on a private session bus, set up
// by run_with_keyring.sh): values round-trip, never reach the fallback file, and can be removed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/data/backend/session_storage.h"
#include "backend_test_support.h"

using namespace backend_test;
namespace fs = std::filesystem;

namespace {
bool privateBus() {
  const char* marker = std::getenv("VANTREL_TEST_PRIVATE_KEYRING");
  return marker && std::string(marker) == "1";
}
}  // namespace

TEST(KeyringSessionStorage, RoundTripsThroughTheSecretService) {
  // Only ever against the throw-away keyring of the wrapper, never a developer's own.
  if (!privateBus()) GTEST_SKIP() << "needs run_with_keyring.sh";
  FakeLoop loop;
  vantrel::KeyringSessionStorage keyring;
  const std::string key = "session@http://127.0.0.1:1";
  auto write = runOn(loop, keyring.write(key, R"({"access_token":"t"})"));
  ASSERT_TRUE(write.value) << write.message();
  auto read = runOn(loop, keyring.read(key));
  ASSERT_TRUE(read.value) << read.message();
  EXPECT_EQ(*read.value, std::optional<std::string>(R"({"access_token":"t"})"));
  EXPECT_FALSE(runOn(loop, keyring.read("other-key")).value->has_value());
  ASSERT_TRUE(runOn(loop, keyring.remove(key)).value);
  EXPECT_FALSE(runOn(loop, keyring.read(key)).value->has_value());
}

TEST(KeyringSessionStorage, DefaultStoreUsesTheKeyringAndLeavesNoFile) {
  if (!privateBus()) GTEST_SKIP() << "needs run_with_keyring.sh";
  FakeLoop loop;
  auto storage = vantrel::makeDefaultSessionStorage();
  ASSERT_TRUE(runOn(loop, storage->write("session", "secret-value")).value);
  EXPECT_TRUE(static_cast<vantrel::PreferredSessionStorage&>(*storage).usingKeyring());
  EXPECT_FALSE(fs::exists(vantrel::FileSessionStorage::defaultPath()));
  EXPECT_EQ(*runOn(loop, storage->read("session")).value,
            std::optional<std::string>("secret-value"));
  runOn(loop, storage->remove("session"));
  EXPECT_FALSE(runOn(loop, storage->read("session")).value->has_value());
}
