// The sharing plug-ins against the real desktop pieces: the GTK clipboard of the X server and a
// Pictures folder on disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "plugins/clipboard_plugin.h"
#include "plugins/photo_gallery_plugin.h"
#include "tests/support/task_outcome.h"
#include "tests/support/ui_test.h"

namespace {

namespace fs = std::filesystem;
using vantrel_test::await;

// Reads the whole file as raw bytes, so contents can be compared byte for byte.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class SharePluginsTest : public vantrel_test::UiTest {
 protected:
  // Each test gets a folder named after the pid and the test, emptied first, so runs and tests do
  // not see each other's files.
  void SetUp() override {
    UiTest::SetUp();
    root_ = fs::temp_directory_path() /
            ("vt-gallery-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    card_ = root_ / "share_card.png";
    // Writes a 14-byte file that starts like a PNG. The tests only copy it and compare bytes;
    // nothing decodes it.
    std::ofstream(card_, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n-card-", 14);
  }
  void TearDown() override {
    fs::remove_all(root_);
    UiTest::TearDown();
  }
  fs::path root_, card_;
};

// The plug-in is destroyed before the clipboard is read, yet the text must still be held.
TEST_F(SharePluginsTest, ClipboardTextStaysAfterTheCallerIsGone) {
  const std::string text = "Київ & emoji 🎧\nhttps://vantrel.app";
  {
    plugins::ClipboardPlugin clipboard;
    auto done = await([](plugins::ClipboardPlugin& c, std::string t) -> engine::Task<bool> {
      co_await c.setText(std::move(t));
      co_return true;
    }(clipboard, text));
    ASSERT_TRUE(done.value) << "setText failed";
  }
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  // Asks the current clipboard owner for the text and blocks until it is answered.
  gchar* held = gtk_clipboard_wait_for_text(clipboard);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(std::string(held), text);
  g_free(held);
}

TEST_F(SharePluginsTest, GalleryMakesItsFolderAndNeverReplacesAPicture) {
  const fs::path folder = root_ / "Pictures" / "Vantrel";
  plugins::PhotoGalleryPlugin gallery(folder);
  auto access = await(gallery.hasAccess());
  ASSERT_TRUE(access.value);
  EXPECT_TRUE(*access.value);
  EXPECT_TRUE(fs::is_directory(folder));

  std::set<fs::path> saved;
  for (int i = 0; i < 3; ++i) {  // within one second: the same time stamp each time
    auto put = await(gallery.putImage(card_));
    ASSERT_TRUE(put.value) << i;
    EXPECT_EQ(put.value->parent_path(), folder);
    EXPECT_EQ(put.value->extension(), ".png");
    EXPECT_EQ(readFile(*put.value), readFile(card_));
    saved.insert(*put.value);
  }
  // Three saves within one second still give three distinct paths.
  EXPECT_EQ(saved.size(), 3u);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file stays behind";
  }
  EXPECT_EQ(files, 3u);
}

TEST_F(SharePluginsTest, GalleryThatCannotBeWrittenRefusesAccessAndFailsToPut) {
  // A plain file named "Pictures" stands where the folder would go, so the gallery folder cannot
  // be created. Access checks and requests then return false, and `putImage` fails.
  std::ofstream(root_ / "Pictures") << "a file where the folder should be";
  plugins::PhotoGalleryPlugin gallery(root_ / "Pictures" / "Vantrel");
  auto access = await(gallery.hasAccess());
  ASSERT_TRUE(access.value);
  EXPECT_FALSE(*access.value);
  auto asked = await(gallery.requestAccess());
  ASSERT_TRUE(asked.value);
  EXPECT_FALSE(*asked.value);
  auto put = await(gallery.putImage(card_));
  EXPECT_TRUE(put.error);
}

TEST(PhotoGalleryPluginTest, DefaultFolderIsVantrelInsideThePicturesDirectory) {
  plugins::PhotoGalleryPlugin gallery;
  // The default gallery folder is "Vantrel" inside the Pictures directory.
  EXPECT_EQ(gallery.folder(), plugins::PhotoGalleryPlugin::picturesDirectory() / "Vantrel");
}

}  // namespace
