#include "app/features/feed/presentation/widgets/feed_card.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/core/theme/app_theme.h"
#include "app/l10n/app_localizations.h"
#include "tests/plugins/ui_support.h"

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

class FeedCardTest : public plugins_test::UiTest {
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
  plugins_test::settle();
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
  ASSERT_TRUE(plugins_test::waitViewable(GTK_WIDGET(card.gobj())));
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

}  // namespace
}  // namespace vantrel
