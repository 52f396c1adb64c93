// Reading gateway.json, and which service a URL path belongs to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "config.h"
#include "router.h"

namespace local_backend {
namespace {

namespace fs = std::filesystem;

TEST(Routing, ServicePrefixesAndTheRestOfThePath) {
  struct Case {
    const char* path;
    Service service;
    const char* rest;
  } cases[] = {
      {"/rest/v1/articles", Service::rest, "/articles"},
      {"/rest/v1/rpc/get_user_feed", Service::rest, "/rpc/get_user_feed"},
      {"/rest/v1", Service::rest, "/"},
      {"/auth/v1/token", Service::auth, "/token"},
      {"/auth/v1/user/identities/x", Service::auth, "/user/identities/x"},
      {"/storage/v1/object/public/a/b.m4a", Service::storage, "/object/public/a/b.m4a"},
      {"/rest/v10/articles", Service::none, ""},
      {"/rest/v1articles", Service::none, ""},
      {"/REST/v1/articles", Service::none, ""},
      {"/", Service::none, ""},
      {"", Service::none, ""},
  };
  for (const auto& c : cases) {
    const Route r = routeFor(c.path);
    EXPECT_EQ(r.service, c.service) << c.path;
    if (c.service != Service::none) EXPECT_EQ(r.path, c.rest) << c.path;
  }
}

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantrel-gwcfg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "jwt_secret") << "0123abcd\n";
    doc_ = {{"port", 54321},
            {"siteUrl", "http://127.0.0.1:54321"},
            {"jwtSecretFile", (dir_ / "jwt_secret").string()},
            {"anonKey", "anon"},
            {"serviceKey", "service"},
            {"redirectAllowList", {"vantrel://login-callback", "http://127.0.0.1:54321/*"}},
            {"autoconfirm", true},
            {"dataDir", dir_.string()},
            {"mediaDir", (dir_ / "media").string()},
            {"databaseConnInfo", "host=/x dbname=vantrel"}};
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const nlohmann::json& doc) {
    const fs::path file = dir_ / "gateway.json";
    std::ofstream(file) << doc.dump();
    return file;
  }

  fs::path dir_;
  nlohmann::json doc_;
};

TEST_F(ConfigFile, ReadsEveryKeyAndTheSecretFromItsFile) {
  const GatewayConfig cfg = loadConfig(write(doc_));
  EXPECT_EQ(cfg.port, 54321);
  EXPECT_EQ(cfg.jwtSecret, "0123abcd");  // trailing white space removed
  EXPECT_EQ(cfg.anonKey, "anon");
  EXPECT_EQ(cfg.serviceKey, "service");
  EXPECT_EQ(cfg.redirectAllowList.size(), 2u);
  EXPECT_TRUE(cfg.autoconfirm);
  EXPECT_EQ(cfg.mediaDir, dir_ / "media");
  EXPECT_EQ(cfg.databaseConnInfo, "host=/x dbname=vantrel");
}

TEST_F(ConfigFile, RefusesMissingOrMistypedKeysAndEmptySecrets) {
  for (const char* key : {"port", "jwtSecretFile", "anonKey", "serviceKey", "databaseConnInfo",
                          "mediaDir", "redirectAllowList", "autoconfirm"}) {
    nlohmann::json doc = doc_;
    doc.erase(key);
    EXPECT_THROW(loadConfig(write(doc)), std::runtime_error) << key;
  }
  nlohmann::json doc = doc_;
  doc["port"] = "54321";
  EXPECT_THROW(loadConfig(write(doc)), std::runtime_error);
  doc = doc_;
  doc["port"] = 70000;
  EXPECT_THROW(loadConfig(write(doc)), std::runtime_error);

  std::ofstream(dir_ / "jwt_secret") << " \n";
  EXPECT_THROW(loadConfig(write(doc_)), std::runtime_error);
  fs::remove(dir_ / "jwt_secret");
  EXPECT_THROW(loadConfig(write(doc_)), std::runtime_error);
  std::ofstream(dir_ / "gateway.json") << "not json";
  EXPECT_THROW(loadConfig(dir_ / "gateway.json"), std::runtime_error);
}

}  // namespace
}  // namespace local_backend
