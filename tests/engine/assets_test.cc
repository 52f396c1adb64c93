// The launcher finds its app library and data relative to itself, in the build bundle and in an
// installed tree, so either can be moved as a whole.
#include "engine/assets.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vantrel-layout-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  fs::path root_;
};

TEST_F(LayoutTest, BuildBundleKeepsLibAndDataBesideTheLauncher) {
  touch(root_ / "bundle/lib/libvantrel_app.so");
  fs::create_directories(root_ / "bundle/data/assets");
  EXPECT_EQ(engine::appLibraryFor(root_ / "bundle"), root_ / "bundle/lib/libvantrel_app.so");
  EXPECT_EQ(engine::dataDirFor(root_ / "bundle"), root_ / "bundle/data");
}

TEST_F(LayoutTest, InstalledTreeUsesPrivateLibDirAndSharedData) {
  touch(root_ / "usr/lib/vantrel/libvantrel_app.so");
  fs::create_directories(root_ / "usr/share/vantrel/assets");
  fs::create_directories(root_ / "usr/bin");
  EXPECT_EQ(engine::appLibraryFor(root_ / "usr/bin"), root_ / "usr/lib/vantrel/libvantrel_app.so");
  EXPECT_EQ(engine::dataDirFor(root_ / "usr/bin"), root_ / "usr/share/vantrel");
}

TEST_F(LayoutTest, BundleWinsWhenBothLayoutsArePresent) {
  // A build tree unpacked next to an installed one must not pick up the installed library.
  touch(root_ / "usr/bin/lib/libvantrel_app.so");
  fs::create_directories(root_ / "usr/bin/data");
  touch(root_ / "usr/lib/vantrel/libvantrel_app.so");
  fs::create_directories(root_ / "usr/share/vantrel");
  EXPECT_EQ(engine::appLibraryFor(root_ / "usr/bin"), root_ / "usr/bin/lib/libvantrel_app.so");
  EXPECT_EQ(engine::dataDirFor(root_ / "usr/bin"), root_ / "usr/bin/data");
}

TEST_F(LayoutTest, NeitherLayoutFallsBackToTheBundleNamesForTheErrorMessage) {
  fs::create_directories(root_ / "bin");
  EXPECT_EQ(engine::appLibraryFor(root_ / "bin"), root_ / "bin/lib/libvantrel_app.so");
  EXPECT_EQ(engine::dataDirFor(root_ / "bin"), root_ / "bin/data");
  EXPECT_EQ(engine::appLibraryFor({}), fs::path("lib/libvantrel_app.so"));
}

}  // namespace
