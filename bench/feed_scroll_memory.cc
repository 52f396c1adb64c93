// Peak memory of the feed: builds the desktop-sized window with the feed page, loads 100 cards with
// 720 × 405 pictures (generated PNGs served by a fake HTTP client, cached in a temporary
// directory), scrolls from top to bottom half a page at a time letting the pictures in view load,
// then prints VmHWM and VmRSS from /proc/self/status. Goal: peak under 250 MB. Compare with
// bench_bare_window_memory, measured the same way. Run under a display (bench/feed_memory.sh).
#include <cstdio>

#include "bench/feed_page_bench_support.h"

using namespace feed_bench;

int main() {
  if (!initDisplay()) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  TempDir temp;
  PictureServer pictures(temp.path() / "pictures");
  vantrel::ImageCache::setInstanceForTesting(
      std::make_unique<vantrel::ImageCache>(pictures.http(), temp.path() / "cache"));
  const long beforePageKb = currentRssKb();

  DesktopWindow desktop;
  FeedSetup feed(engine::Loop::current().now());
  auto page = makePage(*feed.bloc);
  desktop.column.pack_start(*page, true, true);
  page->show();
  feed.load();
  if (!pumpUntil([&] { return page->visibleName() == "loaded" && page->get_mapped(); })) {
    std::fprintf(stderr, "the feed never loaded\n");
    return 1;
  }
  // The page makes its cards a batch at a time; scroll the finished list.
  if (!pumpUntil([&] { return page->allCardsBuilt(); })) {
    std::fprintf(stderr, "the page never made all its cards\n");
    return 1;
  }
  const size_t cards = page->cardIds().size();

  auto settled = [&] {
    // Every card inside the page (and the 400 px margin the page loads ahead) has its picture.
    auto adj = page->scroller().get_vadjustment();
    // The list inside the scroller's viewport: its coordinates are those of the whole content.
    auto* list = static_cast<Gtk::Bin*>(page->scroller().get_child())->get_child();
    const double top = adj->get_value(), bottom = top + adj->get_page_size();
    for (const auto& id : page->cardIds()) {
      auto* card = page->card(id);
      int x = 0, y = 0;
      if (!card->translate_coordinates(*list, 0, 0, x, y)) continue;
      if (y + card->get_allocated_height() < top || y > bottom) continue;
      if (card->imagePhase() == vantrel::ArticleImage::Phase::loading) return false;
    }
    return true;
  };

  int steps = 0;
  auto adj = page->scroller().get_vadjustment();
  pumpUntil([&] { return adj->get_upper() > adj->get_page_size(); });
  for (;;) {
    if (!pumpUntil(settled, std::chrono::milliseconds(20000))) {
      std::fprintf(stderr, "pictures did not load at step %d\n", steps);
      return 1;
    }
    pumpFor(std::chrono::milliseconds(20));  // let the frame with the pictures be drawn
    const double last = adj->get_upper() - adj->get_page_size();
    if (adj->get_value() >= last) break;
    adj->set_value(std::min(last, adj->get_value() + adj->get_page_size() / 2));
    ++steps;
  }

  size_t loaded = 0;
  for (const auto& id : page->cardIds()) {
    if (page->card(id)->imagePhase() == vantrel::ArticleImage::Phase::loaded) ++loaded;
  }
  std::printf("cards=%zu pictures_loaded=%zu picture_requests=%zu scroll_steps=%d\n", cards, loaded,
              pictures.requests(), steps);
  std::printf("rss_before_page_kb=%ld\n", beforePageKb);
  std::printf("VmRSS_kb=%ld\n", currentRssKb());
  std::printf("VmHWM_kb=%ld\n", peakRssKb());
  const bool ok = cards == static_cast<size_t>(kItems) && loaded == cards;
  page.reset();
  vantrel::ImageCache::setInstanceForTesting(nullptr);
  return ok ? 0 : 2;
}
