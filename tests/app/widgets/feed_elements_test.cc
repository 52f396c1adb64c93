/*
 * Tests for feed building blocks: headline text that keeps the last two words together, the
 * curating loader's pulsing dots, which image addresses may be fetched, ImageCache and
 * ArticleImage. A fake HTTP client (or one whose answer is held back) decides when and what each
 * download returns. ImageCache downloads each picture once, keeps a decoded copy in memory within
 * a byte bound, and writes a file under dir_ that a later cache can read instead of the network.
 * ArticleImage tests install a shared cache with setInstanceForTesting; TearDown clears it before
 * deleting the directory.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/common_widgets/article_image.h"
#include "app/core/common_widgets/feed_curating_loader.h"
#include "app/core/services/image_cache.h"
#include "app/core/utils/headline_text.h"
#include "engine/completer.h"
#include "engine/testing/fake_http_client.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Headline, LastTwoWordsStayTogether) {
  struct Row {
    const char* in;
    const char* out;
  };
  // Outer spaces are trimmed and the last space becomes a no-break space; a single word or an
  // empty string comes out unchanged, and a tab is not treated as a word break.
  const Row rows[] = {
      {"  Supercalifragilistic  ", "Supercalifragilistic"},
      {"Markets rally today", "Markets rally\u00A0today"},
      {"  two words ", "two\u00A0words"},
      {"", ""},
      {"tab\tseparated", "tab\tseparated"},  // only the ordinary space counts
  };
  for (const auto& row : rows) EXPECT_EQ(formatHeadlineNoWidow(row.in), row.out) << row.in;
}

TEST(CuratingLoader, DotsPulseOutOfStep) {
  // At the start every dot sits at its midpoint.
  for (int i = 0; i < 3; ++i) {
    const auto d = FeedCuratingLoader::dotAt(i, 0.0);
    // 0.675 lies midway between the faintest opacity 0.35 (reached at 0.75) and the peak 1.0 (at
    // 0.25); scale likewise sits at 0.8, between 0.6 and 1.0.
    EXPECT_NEAR(d.opacity, 0.675, 1e-9);
    EXPECT_NEAR(d.scale, 0.8, 1e-9);
  }
  // A quarter in, the first dot peaks while the later ones lag behind.
  const auto first = FeedCuratingLoader::dotAt(0, 0.25);
  EXPECT_NEAR(first.opacity, 1.0, 1e-9);
  EXPECT_NEAR(first.scale, 1.0, 1e-9);
  EXPECT_LT(FeedCuratingLoader::dotAt(1, 0.25).opacity, first.opacity);
  EXPECT_LT(FeedCuratingLoader::dotAt(2, 0.25).opacity, FeedCuratingLoader::dotAt(1, 0.25).opacity);
  // At three quarters the first dot is at its faintest.
  EXPECT_NEAR(FeedCuratingLoader::dotAt(0, 0.75).opacity, 0.35, 1e-9);
  EXPECT_NEAR(FeedCuratingLoader::dotAt(0, 0.75).scale, 0.6, 1e-9);
}

TEST(ArticleImageUrl, OnlyHttpAndHttpsAreLoadable) {
  struct Row {
    std::optional<std::string> url;
    bool loadable;
  };
  const std::vector<Row> rows = {
      {"https://cdn.example.org/a.jpg", true},
      {"  http://example.org/b.png  ", true},
      {std::nullopt, false},
      {"   ", false},
      {"ftp://example.org/c.jpg", false},
      {"file:///etc/passwd", false},
      {"data:image/png;base64,AAAA", false},
      {"not a url", false},
      {"https://", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ArticleImage::isLoadable(row.url), row.loadable) << row.url.value_or("(absent)");
  }
}

// A tiny PNG made on the spot, so the test needs no files.
std::string pngBytes(int w, int h) {
  // One opaque colour with no alpha channel; the encoded bytes are allocated by GLib, hence g_free
  // after copying them into the string.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, w, h);
  pixbuf->fill(0x6322e0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

class ImageCacheTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    // The process id in the name keeps test processes running side by side from sharing one
    // directory, and removing it first stops a file left from an earlier run from being read as a
    // cache hit.
    dir_ = fs::temp_directory_path() / ("vt-images-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override {
    ImageCache::setInstanceForTesting(nullptr);
    fs::remove_all(dir_);
    UiTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(ImageCacheTest, DecodesAtTheRequestedSizeSharesOneDownloadAndKeepsAFile) {
  auto http = std::make_shared<engine::testing::FakeHttpClient>();
  // 1440 × 810 is decoded down to the requested 720 × 405.
  const std::string png = pngBytes(1440, 810);
  http->on("GET", "/pic.png", [png](const engine::HttpRequest&) {
    return engine::HttpResponse{200, {}, png};
  });
  ImageCache cache(http, dir_);
  Glib::RefPtr<Gdk::Pixbuf> a, b;
  auto loadInto = [&cache](Glib::RefPtr<Gdk::Pixbuf>* out) -> engine::Task<void> {
    *out = co_await cache.load("http://img.test/pic.png", 720, 405);
  };
  // Both loads start before either finishes, so the second must join the first one's download.
  // EXPECT_EQ(a, b) then checks that both received the same pixbuf object.
  engine::spawn(loadInto(&a));
  engine::spawn(loadInto(&b));
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return a && b; }, 3s));
  EXPECT_EQ(a->get_width(), 720);
  EXPECT_EQ(a->get_height(), 405);
  EXPECT_EQ(a, b);
  EXPECT_EQ(http->requests().size(), 1u) << "two waiters, one download";
  EXPECT_TRUE(fs::exists(cache.fileFor("http://img.test/pic.png", 720, 405)));

  // A fresh cache (the next run) reads the file instead of downloading again.
  ImageCache nextRun(http, dir_);
  Glib::RefPtr<Gdk::Pixbuf> c;
  engine::spawn([](ImageCache& cache, Glib::RefPtr<Gdk::Pixbuf>* out) -> engine::Task<void> {
    *out = co_await cache.load("http://img.test/pic.png", 720, 405);
  }(nextRun, &c));
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return bool(c); }, 3s));
  EXPECT_EQ(c->get_width(), 720);
  EXPECT_EQ(http->requests().size(), 1u);
}

TEST_F(ImageCacheTest, ImageShowsFallbackOnBadUrlOrFailedDownload) {
  auto http = std::make_shared<engine::testing::FakeHttpClient>();
  http->on("GET", "/missing.png", [](const engine::HttpRequest&) {
    return engine::HttpResponse{404, {}, "no"};
  });
  http->on("GET", "/garbage.png", [](const engine::HttpRequest&) {
    return engine::HttpResponse{200, {}, "this is not a picture"};
  });
  http->on("GET", "/ok.png", [png = pngBytes(64, 36)](const engine::HttpRequest&) {
    return engine::HttpResponse{200, {}, png};
  });
  ImageCache::setInstanceForTesting(std::make_unique<ImageCache>(http, dir_));

  Gtk::Window window;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  ArticleImage::Options options{
      .width = 160, .height = 90, .decodeWidth = 160, .decodeHeight = 90, .radius = 12};
  ArticleImage bad(std::string("ftp://img.test/x.png"), options);
  ArticleImage missing(std::string("http://img.test/missing.png"), options);
  ArticleImage garbage(std::string("http://img.test/garbage.png"), options);
  ArticleImage ok(std::string("http://img.test/ok.png"), options);
  // The ftp address is rejected at construction and goes straight to fallback; the http ones wait
  // in loading until shown.
  EXPECT_EQ(bad.phase(), ArticleImage::Phase::fallback);
  EXPECT_EQ(ok.phase(), ArticleImage::Phase::loading);
  EXPECT_TRUE(http->requests().empty()) << "nothing is fetched before it is on screen";
  for (auto* image : {&bad, &missing, &garbage, &ok}) column.pack_start(*image, false, false);
  window.add(column);
  window.show_all();
  ASSERT_TRUE(vantrel_test::pumpUntil(
      [&] {
        return missing.phase() != ArticleImage::Phase::loading &&
               garbage.phase() != ArticleImage::Phase::loading &&
               ok.phase() != ArticleImage::Phase::loading;
      },
      3s));
  // A 404 and a body that cannot be decoded both end in fallback.
  EXPECT_EQ(missing.phase(), ArticleImage::Phase::fallback);
  EXPECT_EQ(garbage.phase(), ArticleImage::Phase::fallback);
  EXPECT_EQ(ok.phase(), ArticleImage::Phase::loaded);
  EXPECT_EQ(http->requests().size(), 3u) << "the ftp address is never requested";
}

// The picture's download answers after the image is gone (its card scrolled away and was
// rebuilt): the answer reaches the cache but nothing of the gone image.
TEST_F(ImageCacheTest, APictureThatArrivesAfterTheImageIsGoneIsOnlyCached) {
  struct HeldHttpClient final : engine::HttpClient {
    std::shared_ptr<engine::Completer<engine::HttpResponse>> answer =
        std::make_shared<engine::Completer<engine::HttpResponse>>();
    int sent = 0;
    // Counts each request and answers only when the test completes the shared completer, so the
    // test can destroy the image while the download is still pending.
    engine::Task<engine::HttpResponse> send(engine::HttpRequest) override {
      ++sent;
      co_return co_await answer->future();
    }
  };
  auto http = std::make_shared<HeldHttpClient>();
  ImageCache::setInstanceForTesting(std::make_unique<ImageCache>(http, dir_));
  ArticleImage::Options options{
      .width = 160, .height = 90, .decodeWidth = 160, .decodeHeight = 90, .deferred = true};
  auto image = std::make_unique<ArticleImage>(std::string("http://img.test/late.png"), options);
  image->load();
  ASSERT_EQ(http->sent, 1);
  image.reset();
  http->answer->complete(engine::HttpResponse{200, {}, pngBytes(64, 36)});
  // Once the held answer arrives, the picture still lands in the cache even though no image is
  // left to show it.
  ASSERT_TRUE(vantrel_test::pumpUntil(
      [] { return bool(ImageCache::instance().peek("http://img.test/late.png", 160, 90)); }, 3s));
}

TEST_F(ImageCacheTest, MemoryKeepsRecentPicturesUpToItsByteBound) {
  // 1024 × 1024 without alpha: 3 MiB of pixels each, so twelve are more than the bound allows.
  auto http = std::make_shared<engine::testing::FakeHttpClient>();
  // 1024 × 1024 × 3 bytes = 3 MiB per decoded picture.
  const std::string png = pngBytes(1024, 1024);
  http->otherwise([png](const engine::HttpRequest&) { return engine::HttpResponse{200, {}, png}; });
  ImageCache cache(http, dir_);
  auto urlOf = [](int i) { return "http://img.test/pic" + std::to_string(i) + ".png"; };
  constexpr int kPictures = 12;
  // Each load finishes before the next starts, so pic0 is the oldest and pic11 the newest. The
  // bound must hold after every single load.
  for (int i = 0; i < kPictures; ++i) {
    Glib::RefPtr<Gdk::Pixbuf> out;
    engine::spawn([](ImageCache& cache, std::string url,
                     Glib::RefPtr<Gdk::Pixbuf>* out) -> engine::Task<void> {
      *out = co_await cache.load(url, std::nullopt, std::nullopt);
    }(cache, urlOf(i), &out));
    ASSERT_TRUE(vantrel_test::pumpUntil([&] { return bool(out); }, 3s)) << i;
    EXPECT_LE(cache.memoryBytes(), ImageCache::kMemoryBytes) << i;
  }
  EXPECT_GT(cache.memoryBytes(), ImageCache::kMemoryBytes / 2);
  EXPECT_TRUE(cache.peek(urlOf(kPictures - 1), std::nullopt, std::nullopt)) << "the newest stays";
  EXPECT_FALSE(cache.peek(urlOf(0), std::nullopt, std::nullopt)) << "the oldest made room";
  // What left memory is still on disk: asking again reads the file, not the network.
  Glib::RefPtr<Gdk::Pixbuf> again;
  engine::spawn(
      [](ImageCache& cache, std::string url, Glib::RefPtr<Gdk::Pixbuf>* out) -> engine::Task<void> {
        *out = co_await cache.load(url, std::nullopt, std::nullopt);
      }(cache, urlOf(0), &again));
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return bool(again); }, 3s));
  // Twelve requests in total: reloading pic0 after it left memory read its file, not the network.
  EXPECT_EQ(http->requests().size(), static_cast<size_t>(kPictures));
  EXPECT_LE(cache.memoryBytes(), ImageCache::kMemoryBytes);
}

TEST_F(ImageCacheTest, PictureIsHeldAtTheSizeItIsDrawnAndRedrawnSharpAfterAResize) {
  auto http = std::make_shared<engine::testing::FakeHttpClient>();
  http->on("GET", "/wide.png", [png = pngBytes(640, 360)](const engine::HttpRequest&) {
    return engine::HttpResponse{200, {}, png};
  });
  ImageCache::setInstanceForTesting(std::make_unique<ImageCache>(http, dir_));

  Gtk::Window window;
  // Decoded at 640 × 360 but shown at 160 × 90; the drawn surface is sized in device pixels, which
  // is why the checks multiply by the window's scale factor.
  ArticleImage image(std::string("http://img.test/wide.png"),
                     {.width = 160, .height = 90, .decodeWidth = 640, .decodeHeight = 360});
  window.add(image);
  window.show_all();
  const int scale = window.get_scale_factor();
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return image.pictureSurfaceSize().first > 0; }, 3s));
  EXPECT_EQ(image.pictureSurfaceSize(), std::make_pair(160 * scale, 90 * scale));
  EXPECT_FALSE(image.holdsDecodedPicture()) << "the 640 × 360 picture is let go once drawn";

  // Larger: the picture comes back from the cache and is drawn again at the new size.
  image.set_size_request(320, 180);
  ASSERT_TRUE(
      vantrel_test::pumpUntil([&] { return image.pictureSurfaceSize().first == 320 * scale; }, 3s));
  EXPECT_EQ(image.pictureSurfaceSize().second, 180 * scale);
  EXPECT_FALSE(image.holdsDecodedPicture());

  // The same after the cache's memory forgot it: the file is read again, nothing downloaded.
  ImageCache::setInstanceForTesting(std::make_unique<ImageCache>(http, dir_));
  image.set_size_request(400, 225);
  ASSERT_TRUE(
      vantrel_test::pumpUntil([&] { return image.pictureSurfaceSize().first == 400 * scale; }, 3s));
  EXPECT_EQ(http->requests().size(), 1u);
}

}  // namespace
}  // namespace vantrel
