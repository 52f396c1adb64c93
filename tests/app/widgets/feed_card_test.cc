#include "app/features/feed/presentation/widgets/feed_card.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/core/theme/app_theme.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/support/app_stylesheet.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

FeedItemPtr makeItem(std::string id, bool hot, std::string source = "Daily Planet") {
  auto item = std::make_shared<FeedItem>();
  item->id = std::move(id);
  item->title = "Markets rally on clean energy";
  item->description = "  Stocks rose sharply today ";
  item->sourceName = std::move(source);
  item->isHot = hot;
  item->imageUrl = "";  // the fallback: no network in this test
  return item;
}

class FeedCardTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
  }
};

TEST_F(FeedCardTest, LabelsFollowTheLookAndTheLanguage) {
  const auto& en = lookupAppLocalizations("en");
  const auto& uk = lookupAppLocalizations("uk");
  FeedCard card(makeItem("a1", false), en, {}, {});
  EXPECT_EQ(card.titleText(), "Markets rally on clean\u00A0energy");
  EXPECT_EQ(card.descriptionText(), "Stocks rose sharply\u00A0today");
  EXPECT_EQ(card.sourceText(), "Daily Planet");
  EXPECT_EQ(card.digestButton().labelText(), "+Digest");
  EXPECT_EQ(card.listenButton().labelText(), "Listen");
  EXPECT_EQ(card.shareButton().labelText(), "Share");
  EXPECT_FALSE(card.hotBadgeShown());
  EXPECT_EQ(card.sourceRightMargin(), 16);

  card.update(card.item(), en, {.saved = true, .playing = true});
  EXPECT_EQ(card.digestButton().labelText(), "In Digest");
  EXPECT_EQ(card.listenButton().labelText(), "Playing");

  card.update(card.item(), uk, {.saved = true});
  EXPECT_EQ(card.digestButton().labelText(), "У дайджесті");
  EXPECT_EQ(card.listenButton().labelText(), "Слухати");
  EXPECT_EQ(card.shareButton().labelText(), "Поділитися");
}

TEST_F(FeedCardTest, HotBadgeOutlineAndSelection) {
  const auto& en = lookupAppLocalizations("en");
  FeedCard hot(makeItem("h1", true), en, {}, {});
  Gtk::Window window;
  window.add(hot);
  window.show_all();
  vantrel_test::syncDisplay();
  EXPECT_TRUE(hot.hotBadgeShown());
  EXPECT_EQ(hot.sourceRightMargin(), 88);
  auto* column = dynamic_cast<Gtk::Widget*>(hot.get_child());
  ASSERT_NE(column, nullptr);
  EXPECT_TRUE(column->get_style_context()->has_class("vt-hot"));
  // The reader's selection wins over the hot outline.
  hot.update(hot.item(), en, {.selected = true});
  EXPECT_TRUE(column->get_style_context()->has_class("vt-selected"));
  EXPECT_FALSE(column->get_style_context()->has_class("vt-hot"));
}

// The chip over the picture: the source's name is held to about 28 characters and cut further when
// the chip gets less room, while the age after it always shows whole; it reads as one label.
TEST_F(FeedCardTest, SourceChipCutsTheNameButKeepsTheAge) {
  vantrel_test::ScopedAppStylesheet stylesheet(AppTheme::dark());
  Gtk::Window window;
  Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL);
  SourceChip chip;
  chip.set_halign(Gtk::ALIGN_START);
  row.pack_start(chip, true, true);
  window.add(row);
  window.set_default_size(700, 60);
  window.show_all();

  const std::string longName(60, 'M');
  struct Case {
    const char* name;
    std::string source, age;
    int width;  // the width the chip is given; -1: as wide as it asks
    bool cut;
  };
  const Case cases[] = {
      {"short name", "Daily Planet", "5m ago", -1, false},
      {"no age", "Daily Planet", "", -1, false},
      {"long name held to its characters", longName, "2h ago", -1, true},
      {"narrow chip", "Regional Affairs Desk", "8m ago", 150, true},
  };
  for (const auto& c : cases) {
    chip.set(c.source, c.age);
    vantrel_test::syncDisplay();
    int minimum = 0, natural = 0, minHeight = 0, height = 0;
    chip.get_preferred_width(minimum, natural);
    chip.get_preferred_height(minHeight, height);
    Gtk::Allocation given(0, 0, c.width < 0 ? natural : std::max(c.width, minimum), height);
    chip.size_allocate(given);
    auto full = chip.create_pango_layout(c.source);
    int sourceWidth = 0;
    full->get_pixel_size(sourceWidth, height);
    auto age = chip.create_pango_layout(c.age.empty() ? "" : "• " + c.age);
    int ageWidth = 0;
    age->get_pixel_size(ageWidth, height);
    EXPECT_EQ(chip.drawnSourceWidth() < sourceWidth, c.cut) << c.name;
    EXPECT_GT(chip.drawnSourceWidth(), 0) << c.name;
    // Room for the icon, the name as drawn and the age, inside the chip's padding.
    const int used = SourceChip::kIconSize + SourceChip::kSpacing + chip.drawnSourceWidth() +
                     (c.age.empty() ? 0 : SourceChip::kSpacing + ageWidth);
    EXPECT_LE(used, chip.get_allocated_width()) << c.name;
    EXPECT_GE(used, chip.get_allocated_width() - 30) << c.name;
    EXPECT_EQ(chip.get_accessible()->get_name(),
              c.age.empty() ? c.source : c.source + " • " + c.age)
        << c.name;
  }
  EXPECT_EQ(chip.get_accessible()->get_role(), Atk::ROLE_LABEL);
}

TEST_F(FeedCardTest, OriginalsNameVantrelAsTheirSource) {
  auto item = std::make_shared<FeedItem>(*makeItem("o1", false, "Somebody"));
  item->tags = {" Original "};
  ASSERT_TRUE(item->isOriginal());
  FeedCard card(item, lookupAppLocalizations("es"), {}, {});
  EXPECT_EQ(card.sourceText(), "Vantrel Original");
}

TEST_F(FeedCardTest, ButtonsAndCardReportTheirItem) {
  std::vector<std::string> calls;
  FeedCardActions actions{
      .digest = [&](const FeedItemPtr& i) { calls.push_back("digest:" + i->id); },
      .listen = [&](const FeedItemPtr& i) { calls.push_back("listen:" + i->id); },
      .share = [&](const FeedItemPtr& i) { calls.push_back("share:" + i->id); },
      .open = [&](const FeedItemPtr& i) { calls.push_back("open:" + i->id); },
  };
  FeedCard card(makeItem("x9", false), lookupAppLocalizations("en"), {}, actions);
  Gtk::Window window;
  window.add(card);
  window.show_all();
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(card.gobj())));
  card.digestButton().clicked();
  card.listenButton().clicked();
  card.shareButton().clicked();
  auto send = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = static_cast<GdkWindow*>(g_object_ref(card.get_window()->gobj()));
    event->button.button = 1;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(card.gobj()), event);
    gdk_event_free(event);
  };
  // A release without a press on the card (the press went to one of its buttons) opens nothing.
  send(GDK_BUTTON_RELEASE);
  EXPECT_EQ(calls, (std::vector<std::string>{"digest:x9", "listen:x9", "share:x9"}));
  send(GDK_BUTTON_PRESS);
  send(GDK_BUTTON_RELEASE);
  EXPECT_EQ(calls, (std::vector<std::string>{"digest:x9", "listen:x9", "share:x9", "open:x9"}));
}

// A card asked to draw a region that lies wholly outside it (and its shadow) draws nothing there,
// which keeps a long list's frame to the cards in view; a region over the card or its shadow
// draws it.
TEST_F(FeedCardTest, DrawsOnlyWhereTheRegionMeetsTheCardOrItsShadow) {
  struct ProbeCard : FeedCard {
    using FeedCard::FeedCard;
    void drawClippedTo(int x, int y, int w, int h) {
      auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 64, 64);
      auto cr = Cairo::Context::create(surface);
      cr->translate(-x, -y);
      cr->rectangle(x, y, w, h);
      cr->clip();
      on_draw(cr);
    }
  };
  // The app's stylesheet gives the card its shadow.
  vantrel_test::ScopedAppStylesheet stylesheet(AppTheme::dark());
  const auto& en = lookupAppLocalizations("en");
  ProbeCard card(makeItem("d1", false), en, {}, {});
  // Far down a scrolled list, as in the feed: there GTK's own clip for the card reaches up to the
  // list's top (the picture keeps a window of its own), so it would not spare the card.
  Gtk::Window window;
  window.set_default_size(420, 600);
  Gtk::ScrolledWindow scroller;
  Gtk::Box list(Gtk::ORIENTATION_VERTICAL);
  Gtk::Box above;
  above.set_size_request(-1, 6000);
  list.pack_start(above, false, false);
  list.pack_start(card, false, false);
  scroller.add(list);
  window.add(scroller);
  window.show_all();
  vantrel_test::syncDisplay();
  // The card's box (with its shadow) is what a draw of the card reaches first.
  int boxDraws = 0;
  ASSERT_NE(card.get_child(), nullptr);
  auto conn = card.get_child()->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        ++boxDraws;
        return false;
      },
      false);
  const int h = card.get_allocated_height(), w = card.get_allocated_width();
  ASSERT_GT(h, 0);
  struct Region {
    const char* name;
    int x, y;
    bool drawn;
  };
  const Region regions[] = {
      {"far below", 0, h + 4000, false},
      {"far above, between the list's top and the card", 0, -4000, false},
      {"beside, past the shadow", w + FeedCard::kShadowReach + 10, 0, false},
      {"over the card", 10, h / 2, true},
      {"in the shadow just below", 10, h + 4, true},
  };
  for (const auto& r : regions) {
    boxDraws = 0;
    card.drawClippedTo(r.x, r.y, 32, 32);
    EXPECT_EQ(boxDraws > 0, r.drawn) << r.name;
  }
  conn.disconnect();
  list.remove(card);
  window.remove();
}

}  // namespace
}  // namespace vantrel
