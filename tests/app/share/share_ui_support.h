/*
 * Gives the share tests that draw a GTK setup, the bundle's data directory and an image cache
 * whose downloads come from a fake HTTP client serving the bundled pictures. ShareUiTest builds a
 * fresh temporary root for each test, registers the fake answers and then installs the cache.
 * TearDown removes the cache before deleting the root it writes under.
 */
#pragma once
// The display, the bundle's assets and an image cache that serves the bundled pictures, for the
// sharing tests that draw.

#include <gtkmm.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/core/services/image_cache.h"
#include "engine/testing/fake_http_client.h"
#include "tests/support/loop_pump.h"
#include "tests/support/ui_test.h"

namespace vantrel::share_test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ShareUiTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    g_setenv("VANTREL_DATA_DIR", VANTREL_TEST_BUNDLE_DATA_DIR, TRUE);
    // The pid and the test name keep concurrent runs and separate tests apart, and the remove_all
    // clears whatever an earlier run of the same test left.
    root = fs::temp_directory_path() /
           ("vt-share-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    http = std::make_shared<engine::testing::FakeHttpClient>();
    for (const char* name : {"pic1.jpeg", "pic2.jpeg", "pic3.jpeg"}) {
      const std::string bytes = readFile(fs::path(VANTREL_TEST_BUNDLE_DATA_DIR) / "assets" / name);
      // The fake client matches on the path alone, so picture("pic1.jpeg") is answered with these
      // bundled bytes, and each handler captures its own copy of them.
      http->on("GET", std::string("/") + name, [bytes](const engine::HttpRequest&) {
        return engine::HttpResponse{200, {}, bytes};
      });
    }
    // A 200 answer whose body is not an image, for the broken-picture case.
    http->on("GET", "/broken.jpeg", [](const engine::HttpRequest&) {
      return engine::HttpResponse{200, {}, "not a picture at all"};
    });
    ImageCache::setInstanceForTesting(std::make_unique<ImageCache>(http, root / "images"));
  }
  void TearDown() override {
    ImageCache::setInstanceForTesting(nullptr);
    fs::remove_all(root);
    UiTest::TearDown();
  }

  static std::string picture(const char* name) { return std::string("http://img.test/") + name; }

  fs::path root;
  std::shared_ptr<engine::testing::FakeHttpClient> http;
};

// Where pictures meant for a person to look at are kept (under the build tree).
inline fs::path artifactsDir() {
  const auto dir = fs::current_path() / "test-artifacts";
  fs::create_directories(dir);
  return dir;
}

}  // namespace vantrel::share_test
