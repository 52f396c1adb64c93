#pragma once
// The feed page as the desktop screen shows it, for the paint and memory benchmarks: a 1400 × 900
// window with the page in a 420 px column, the app's dark stylesheet, a feed controller over a
// scripted repository answering 100 articles at once, and pictures served by a fake HTTP client
// from 720 × 405 PNG files generated into a temporary directory.

#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/services/image_cache.h"
#include "app/core/theme/app_theme.h"
#include "app/features/feed/presentation/pages/feed_page.h"
#include "app/l10n/app_localizations.h"
#include "engine/glib_loop.h"
#include "engine/testing/fake_http_client.h"
#include "tests/app/support/fake_app_repository.h"
#include "tests/support/loop_pump.h"

namespace feed_bench {

// The tests' loop pumps: everything ready now, until a condition holds, or for a while.
using vantrel_test::pumpFor;
using vantrel_test::pumpPending;
using vantrel_test::pumpUntil;

inline constexpr int kItems = 100;
inline constexpr int kPictureWidth = 720, kPictureHeight = 405;
inline const char* const kCategories[] = {"World News", "Technology & AI", "Science & Space",
                                          "Sports", "Business & Economy"};

inline std::string pictureUrl(int i) {
  return "http://images.bench.invalid/pictures/" + std::to_string(i) + ".png";
}

// 100 narrated articles, newest first, each with its own picture.
inline std::vector<vantrel::Article> hundredArticles(engine::WallTime now) {
  const char* regions[] = {"Europe", "North America", "Asia", "Global", "Latin America"};
  std::vector<vantrel::Article> out;
  for (int i = 0; i < kItems; ++i) {
    vantrel::Article a;
    a.id = "article-" + std::to_string(i);
    a.title =
        "Researchers unveil a new approach to grid-scale storage that could reshape how "
        "cities keep the lights on, story " +
        std::to_string(i);
    a.summary =
        "A consortium of universities reported results that could cut the cost of "
        "storing renewable power for a whole night by more than a third, with pilot "
        "plants due next year.";
    a.categories = {kCategories[i % 5], kCategories[(i + 2) % 5]};
    a.regions = {regions[i % 5]};
    a.isHot = i % 7 == 0;
    a.sourceName = "Example Wire";
    a.createdAt = now - std::chrono::minutes(i * 17);
    a.publishedAt = now - std::chrono::minutes(i * 17 + 5);
    a.audioUrlEn = "https://media.example/" + a.id + ".m4a";
    a.imageUrl = pictureUrl(i);
    out.push_back(std::move(a));
  }
  return out;
}

// Writes picture i as a PNG: a colour gradient with a fine pattern, different for every i, so the
// files are of a realistic size and no two decode to the same pixels.
inline void writePicture(const std::filesystem::path& file, int i) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, kPictureWidth, kPictureHeight);
  guint8* pixels = pixbuf->get_pixels();
  const int stride = pixbuf->get_rowstride();
  for (int y = 0; y < kPictureHeight; ++y) {
    guint8* row = pixels + y * stride;
    for (int x = 0; x < kPictureWidth; ++x) {
      row[x * 3 + 0] = static_cast<guint8>((x * 255) / kPictureWidth + i * 37);
      row[x * 3 + 1] = static_cast<guint8>((y * 255) / kPictureHeight + i * 11);
      row[x * 3 + 2] = static_cast<guint8>(((x ^ y) & 0x1F) * 4 + i * 5);
    }
  }
  pixbuf->save(file.string(), "png");
}

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A temporary directory removed on exit: the generated pictures and the image cache's files.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-feed-bench-XXXXXX");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Generates the pictures once and answers GET /pictures/<i>.png with them (404 otherwise).
class PictureServer {
 public:
  explicit PictureServer(std::filesystem::path directory) : directory_(std::move(directory)) {
    std::filesystem::create_directories(directory_);
    for (int i = 0; i < kItems; ++i) writePicture(directory_ / (std::to_string(i) + ".png"), i);
    http_ = std::make_shared<engine::testing::FakeHttpClient>();
    http_->otherwise([dir = directory_](const engine::HttpRequest& request) {
      const auto slash = request.url.rfind('/');
      const std::filesystem::path file = dir / request.url.substr(slash + 1);
      if (slash == std::string::npos || !std::filesystem::exists(file)) {
        return engine::testing::FakeHttpClient::text(404, "missing");
      }
      engine::HttpResponse response;
      response.status = 200;
      response.body = readFile(file);
      return response;
    });
  }
  std::shared_ptr<engine::testing::FakeHttpClient> http() const { return http_; }
  size_t requests() const { return http_->requests().size(); }

 private:
  std::filesystem::path directory_;
  std::shared_ptr<engine::testing::FakeHttpClient> http_;
};

// GTK, the process loop and the dark theme; false without a display.
inline bool initDisplay() {
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("GTK_THEME", "Adwaita", TRUE);
  g_setenv("GDK_GL", "disable", FALSE);  // as the launcher does
  if (!gtk_init_check(nullptr, nullptr)) return false;
  Gtk::Main::init_gtkmm_internals();
  engine::GLibLoop::install();
  static Glib::RefPtr<Gtk::CssProvider> css = Gtk::CssProvider::create();
  css->load_from_data(vantrel::AppTheme::dark().toCss());
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return true;
}

// Peak resident set of this process so far, in KiB (VmHWM).
inline long peakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

inline long currentRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The window of the desktop screen's size with a 420 px feed column where the middle column sits.
struct DesktopWindow {
  Gtk::Window window;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box left, right;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};

  DesktopWindow() {
    window.set_default_size(1400, 900);
    window.get_style_context()->add_class("vt-page");
    left.set_size_request(350, -1);
    column.set_size_request(420, -1);
    right.set_hexpand(true);
    row.pack_start(left, false, false);
    row.pack_start(column, false, false);
    row.pack_start(right, true, true);
    window.add(row);
    window.show_all();
  }
};

// A feed controller over a repository that answers the 100 articles at once.
struct FeedSetup {
  vantrel::testing::FakeAppRepository repo;
  vantrel::IdSet listened;
  std::unique_ptr<vantrel::FeedBloc> bloc;

  explicit FeedSetup(engine::WallTime now) {
    repo.profile.otherwise(std::nullopt);
    repo.userFeed.otherwise(hundredArticles(now));
    vantrel::FeedBlocDependencies deps;
    deps.repository = &repo;
    deps.listened =
        vantrel::ListenedIdsSource{[]() -> engine::Task<void> { co_return; },
                                   [this]() -> const vantrel::IdSet& { return listened; },
                                   [](std::function<void()>) { return engine::Subscription(); }};
    deps.onboardingCategories = []() -> engine::Task<std::vector<std::string>> {
      co_return std::vector<std::string>{};
    };
    deps.onboardingRegion = []() -> engine::Task<std::optional<std::string>> {
      co_return std::nullopt;
    };
    bloc = std::make_unique<vantrel::FeedBloc>(std::move(deps));
  }

  void load() {
    bloc->add(vantrel::LoadFeed{
        "en", std::vector<std::string>(std::begin(kCategories), std::end(kCategories)),
        std::vector<std::string>{}});
  }
};

inline std::unique_ptr<vantrel::FeedPage> makePage(vantrel::FeedBloc& bloc) {
  vantrel::FeedPagePorts ports;
  ports.texts = []() -> const vantrel::AppLocalizations& {
    return vantrel::lookupAppLocalizations(std::string_view("en"));
  };
  ports.playback = [] { return vantrel::PlaybackState{}; };
  ports.isSaved = [](const std::string&) { return false; };
  return std::make_unique<vantrel::FeedPage>(bloc, std::move(ports));
}

}  // namespace feed_bench
