/*
 * Checks that capturing a story card renders a feed item to a 1080 by 1350 PNG named
 * share_card.png inside an owner-only directory, replacing any earlier card there. Each test runs
 * on ShareUiTest's fake image server and private temporary root, and capture() waits up to 30
 * seconds for the asynchronous capture before returning its value or its error. Helpers count
 * top-level windows, list directory entries and sample colours, which tells a drawn card from an
 * empty one. One test copies cards in every language into test-artifacts for a person to inspect.
 */
#include "app/features/feed/presentation/share/story_card_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "app/features/feed/presentation/widgets/story_card.h"
#include "share_support.h"
#include "share_ui_support.h"
#include "tests/support/task_outcome.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using share_test::readFile;
using vantrel_test::await;
namespace fs = std::filesystem;

class StoryCardCaptureTest : public share_test::ShareUiTest {
 protected:
  vantrel_test::TaskOutcome<fs::path> capture(const FeedItemPtr& item, const std::string& language,
                                              const fs::path& directory) {
    return await(captureStoryCardFromItem(item, language, directory), 30s);
  }

  // Compared before and after a failing capture to show that no window is left open.
  static size_t toplevels() { return Gtk::Window::list_toplevels().size(); }

  static std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }

  // How many distinct colours a coarse grid of the picture holds.
  static size_t colours(const Glib::RefPtr<Gdk::Pixbuf>& p, int x0, int y0, int x1, int y1) {
    std::set<guint32> seen;
    const int n = p->get_n_channels(), stride = p->get_rowstride();
    const guint8* px = p->get_pixels();
    // Samples every third pixel in each direction over the half-open rectangle and packs red,
    // green and blue into one 24-bit key, ignoring alpha. The caller must keep x1 and y1 inside
    // the image, because nothing is checked.
    for (int y = y0; y < y1; y += 3) {
      for (int x = x0; x < x1; x += 3) {
        const guint8* q = px + y * stride + x * n;
        seen.insert((q[0] << 16) | (q[1] << 8) | q[2]);
      }
    }
    return seen.size();
  }
};

TEST_F(StoryCardCaptureTest, WritesA1080By1350PngInAPrivateDirectory) {
  auto item = share_test::articleItem("Night trains return", "Sleeper routes between capitals",
                                      picture("pic1.jpeg"));
  const auto dir = root / "cards";
  auto result = capture(item, "en", dir);
  ASSERT_TRUE(result.value) << result.message();
  EXPECT_EQ(*result.value, dir / "share_card.png");
  const std::string bytes = readFile(*result.value);
  ASSERT_GT(bytes.size(), 8u);
  // The first eight bytes must be the standard PNG signature.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto pixbuf = Gdk::Pixbuf::create_from_file(result.value->string());
  EXPECT_EQ(pixbuf->get_width(), 1080);
  EXPECT_EQ(pixbuf->get_height(), 1350);
  // The cover (the photograph) and the title area both hold real drawing.
  EXPECT_GT(colours(pixbuf, 60, 280, 1020, 800), 200u);
  // The cover region, 60 to 1020 by 280 to 800, gives 320 by 174 samples and needs more than 200
  // colours. The title area, 54 to 1026 by 840 to 1000, gives 324 by 54 samples, and more than
  // eight colours there means text was drawn.
  EXPECT_GT(colours(pixbuf, 54, 840, 1026, 1000), 8u);

  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  // The cards directory is created with only the owner's read, write and search bits, and the card
  // itself grants nothing to group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(result.value->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u) << "nobody else reads the card";
  // Nothing but the card remains in the directory, so no intermediate file is left beside it.
  EXPECT_EQ(names(dir), std::set<std::string>{"share_card.png"});
}

TEST_F(StoryCardCaptureTest, TwoCapturesLeaveOneFileHoldingTheSecondCard) {
  auto first = share_test::articleItem("First story", "One", picture("pic1.jpeg"));
  auto second = share_test::articleItem("Second story", "Two", picture("pic2.jpeg"));
  const auto dir = root / "cards";
  ASSERT_TRUE(capture(first, "en", dir).value);
  const std::string firstBytes = readFile(dir / "share_card.png");
  ASSERT_TRUE(capture(second, "en", dir).value);
  EXPECT_EQ(names(dir), std::set<std::string>{"share_card.png"});
  // The same card drawn on its own comes out byte for byte like the file that is left.
  ASSERT_TRUE(capture(second, "en", root / "again").value);
  const std::string kept = readFile(dir / "share_card.png");
  EXPECT_EQ(kept, readFile(root / "again" / "share_card.png"));
  EXPECT_NE(kept, firstBytes);
}

TEST_F(StoryCardCaptureTest, AFailingCaptureLeavesNoWindowAndNoFileBehind) {
  auto item = share_test::articleItem("Story", "Body", picture("pic1.jpeg"));
  std::ofstream(root / "plain-file") << "x";
  const size_t before = toplevels();
  // The cards directory would have to sit under a regular file, so creating it fails, and the
  // error must name that path.
  auto result = capture(item, "en", root / "plain-file" / "cards");
  ASSERT_TRUE(result.error) << "writing under a file cannot work";
  EXPECT_NE(result.message().find("plain-file"), std::string::npos) << result.message();
  // Syncs with the display before the top-level windows are counted.
  vantrel_test::syncDisplay();
  EXPECT_EQ(toplevels(), before);
  // Only the image cache's directory from SetUp and the plain file remain, so neither a partial
  // cards directory nor a card was created.
  EXPECT_EQ(names(root), (std::set<std::string>{"images", "plain-file"}));
}

TEST_F(StoryCardCaptureTest, RefusesADirectoryThatIsNotPrivate) {
  const std::string png = "\x89PNG";
  // A link planted where the cards go is not followed.
  fs::create_directories(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", root / "link");
  EXPECT_THROW(writePrivateFileAtomically(root / "link", "share_card.png", png),
               std::runtime_error);
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
  // A directory of ours that others could enter is closed first.
  fs::create_directories(root / "open");
  fs::permissions(root / "open", fs::perms(0755));
  writePrivateFileAtomically(root / "open", "share_card.png", png);
  // A 0755 directory ends with exactly the owner's read, write and search bits, and the file is
  // still written into it.
  EXPECT_EQ(fs::status(root / "open").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(readFile(root / "open" / "share_card.png"), png);
}

// Awkward items still give a whole card: every one captures, at full size.
TEST_F(StoryCardCaptureTest, AwkwardItemsStillRenderACompleteCard) {
  // The loop stops once the byte length reaches 4000. Most Cyrillic letters take two UTF-8 bytes,
  // so the title holds roughly 2000 characters.
  std::string longTitle;
  while (longTitle.size() < 4000) longTitle += "Довгий заголовок про події в Україні ";
  struct Case {
    const char* name;
    FeedItemPtr item;
  };
  const std::vector<Case> cases = {
      {"empty title and description", share_test::articleItem("", "")},
      {"2 000 Cyrillic characters", share_test::articleItem(longTitle, longTitle)},
      {"emoji", share_test::articleItem("🚀🎉 Launch 🇺🇦 day 👩‍🚀", "🎧🎙️✨")},
      {"broken picture", share_test::articleItem("Broken", "x", picture("broken.jpeg"))},
      {"missing picture", share_test::articleItem("Missing", "x", picture("none.jpeg"))},
      {"not a web address", share_test::articleItem("Odd", "x", "file:///etc/passwd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share root/cards, and each capture replaces the previous card there.
    auto result = capture(c.item, "uk", root / "cards");
    ASSERT_TRUE(result.value) << result.message();
    auto pixbuf = Gdk::Pixbuf::create_from_file(result.value->string());
    EXPECT_EQ(pixbuf->get_width(), 1080);
    EXPECT_EQ(pixbuf->get_height(), 1350);
  }
  EXPECT_TRUE(http->requestsTo("GET", "/etc/passwd").empty());
}

// The cards a person should look at, in the three languages: a regular article, an original, a
// horoscope segment and an article without a picture (test-artifacts/story-card-*.png).
TEST_F(StoryCardCaptureTest, ArtefactsInEveryLanguage) {
  Article regular;
  regular.id = "r1";
  regular.title = "Night trains return across the continent as demand for slow travel grows";
  regular.titleEs =
      "Vuelven los trenes nocturnos por todo el continente ante el auge del viaje lento";
  regular.titleUk = "Нічні потяги повертаються на континент: попит на повільні подорожі зростає";
  regular.summary =
      "Operators add sleeper routes between eight capitals this winter, with new "
      "cabins and quieter carriages.";
  regular.summaryEs =
      "Los operadores suman rutas con coche cama entre ocho capitales este invierno.";
  regular.summaryUk = "Перевізники цієї зими додають спальні маршрути між вісьмома столицями.";
  regular.categories = {"Lifestyle & Travel"};
  regular.imageUrl = picture("pic1.jpeg");
  Article original = regular;
  original.id = "o1";
  original.title = "Inside the newsroom: how a morning bulletin comes together";
  original.titleEs = "Dentro de la redacción: así se prepara el boletín de la mañana";
  original.titleUk = "Усередині редакції: як складається ранковий випуск";
  original.tags = {"original"};
  original.categories = {"Inspiring People"};
  original.imageUrl = picture("pic2.jpeg");
  Article plain = regular;
  plain.id = "p1";
  plain.imageUrl.reset();
  plain.categories = {"Science & Space"};
  DailySegment horoscope = share_test::segment(
      "horoscope", "aries", "Bold starts", "Energy to begin",
      "Mars gives you a push today. Start the project you have been circling for weeks, speak "
      "plainly with the people who matter, and leave room in the evening for rest. A short walk "
      "after sunset clears the head; numbers favour you after noon.");

  for (const char* language : {"en", "es", "uk"}) {
    const std::vector<std::pair<std::string, FeedItemPtr>> cards = {
        {"article", FeedItem::fromArticle(regular, "en")},
        {"original", FeedItem::fromArticle(original, "en")},
        {"horoscope", FeedItem::fromSegment(horoscope)},
        {"no-picture", FeedItem::fromArticle(plain, "en")},
    };
    // Each capture overwrites root/cards/share_card.png, so the copy is taken before the next card
    // is drawn. The loops produce 12 files: four kinds in each of three languages.
    for (const auto& [kind, item] : cards) {
      SCOPED_TRACE(kind + "/" + language);
      auto result = capture(item, language, root / "cards");
      ASSERT_TRUE(result.value) << result.message();
      fs::copy_file(*result.value,
                    share_test::artifactsDir() / ("story-card-" + kind + "-" + language + ".png"),
                    fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace
}  // namespace vantrel
