/*
 * Runs ShareHub's share sheet as real GTK widgets in an offscreen window. The opener fake fails
 * every launch and reports nothing launchable, the clipboard fake records texts, and the gallery
 * fake always grants access. SetUp loads the dark theme CSS for the screen, builds the host window
 * around an AppOverlay and creates the hub. The hub reads language through a lambda, so a test can
 * change it before showing the sheet. Tests show the sheet, pump the main loop, act through
 * buttons or synthetic GDK events, and check widgets, fakes and the snack bar.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/theme/app_theme.h"
#include "app/features/feed/presentation/share/share_sheet.h"
#include "engine/completer.h"
#include "share_support.h"
#include "share_ui_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records each address tried and reports failure, so a channel goes through all its addresses and
// ends with the try-again notice the last test expects.
class NoOpener : public engine::UrlLauncher {
 public:
  std::vector<std::string> opened;
  engine::Task<bool> launch(std::string url) override {
    opened.push_back(url);
    co_return false;
  }
  bool canLaunch(const std::string&) const override { return false; }
};

class ListClipboard : public engine::Clipboard {
 public:
  std::vector<std::string> texts;
  engine::Task<void> setText(std::string text) override {
    texts.push_back(std::move(text));
    co_return;
  }
};

// Grants access without asking and records each stored file, so a save reaches putImage as soon as
// its render finishes.
class FolderGallery : public engine::PhotoGallery {
 public:
  std::vector<fs::path> put;
  engine::Task<bool> hasAccess() override { co_return true; }
  engine::Task<bool> requestAccess() override { co_return true; }
  engine::Task<fs::path> putImage(fs::path file) override {
    put.push_back(file);
    co_return file;
  }
};

class ShareSheetUiTest : public share_test::ShareUiTest {
 protected:
  void SetUp() override {
    ShareUiTest::SetUp();
    services.urls = opener;
    services.clipboard = clipboard;
    services.gallery = gallery;
    services.instagramStories = [](fs::path) -> engine::Task<bool> { co_return false; };
    // Counts renders and waits on rendered, then returns share_card.png under root. Until a test
    // completes rendered, any render stays pending and keeps the save busy.
    services.captureCard = [this](FeedItemPtr, std::string) -> engine::Task<fs::path> {
      ++captures;
      co_await rendered.future();
      co_return root / "share_card.png";
    };
    // Widgets only once the display is open.
    css = Gtk::CssProvider::create();
    // The provider is added for the whole screen, so TearDown removes it to keep the theme from
    // carrying into later tests.
    css->load_from_data(AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    host = std::make_unique<Host>();
    host->page.get_style_context()->add_class("vt-page");
    host->page.set_size_request(900, 760);
    host->overlay.setContent(host->page);
    host->window.add(host->overlay);
    host->window.show_all();
    // language is read through the lambda rather than copied, so the copy test's switch to "uk"
    // after SetUp still reaches the sheet's texts.
    hub = std::make_unique<ShareHub>(
        overlay(), [this] { return language; }, services);
  }
  void TearDown() override {
    // The hub goes first because it was built on the host's overlay, then the host's widgets, then
    // the screen-wide CSS.
    hub.reset();
    host.reset();
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
    ShareUiTest::TearDown();
  }

  // Article with a separate Spanish title, built for "en". The preview test expects the Spanish
  // title when language is "es".
  FeedItemPtr item() {
    Article a;
    a.id = "s1";
    a.title = "Rain & wind";
    a.titleEs = "Lluvia y viento";
    a.summary = "Storm warning";
    a.categories = {"World News"};
    return FeedItem::fromArticle(a, "en");
  }

  // A key press as the window gets it: it goes to the focused control and up through its parents.
  bool key(guint keyval) {
    // The window is referenced with g_object_ref because gdk_event_free drops one reference to it.
    // The device is the default seat's keyboard. gtk_widget_event reports whether some widget
    // handled the key.
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(host->window.get_window()->gobj()));
    event->key.keyval = keyval;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    const bool handled = gtk_widget_event(GTK_WIDGET(host->window.gobj()), event);
    gdk_event_free(event);
    return handled;
  }

  std::string language = "es";
  std::shared_ptr<NoOpener> opener = std::make_shared<NoOpener>();
  std::shared_ptr<ListClipboard> clipboard = std::make_shared<ListClipboard>();
  std::shared_ptr<FolderGallery> gallery = std::make_shared<FolderGallery>();
  ShareServices services;
  engine::Completer<void> rendered;
  int captures = 0;
  // Held through a unique_ptr so TearDown can destroy these widgets at a chosen point, before the
  // CSS provider is removed.
  struct Host {
    Gtk::OffscreenWindow window;
    AppOverlay overlay;
    Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  };
  std::unique_ptr<Host> host;
  Glib::RefPtr<Gtk::CssProvider> css;
  std::unique_ptr<ShareHub> hub;
  AppOverlay& overlay() { return host->overlay; }
};

TEST_F(ShareSheetUiTest, ShowsTheLocalisedPreviewAndTenTargetsInOrder) {
  // Waits for the sheet to be shown in full, then 100ms more, before checking sizes and focus.
  // Each target's button must be sensitive, and its tooltip must equal its label.
  hub->showArticleShareSheet(item());
  ASSERT_TRUE(hub->sheetOpen());
  auto* sheet = hub->sheet();
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return sheet->shownInFull(); }, 5s));
  vantrel_test::pumpFor(100ms);
  EXPECT_EQ(sheet->titleText(), "Compartir artículo");
  EXPECT_EQ(sheet->preview().content().title, "Lluvia y viento");
  EXPECT_EQ(sheet->preview().get_allocated_height(), ShareSheet::kPreviewHeight);
  EXPECT_EQ(sheet->preview().get_allocated_width(), 168);
  using T = ShareSheet::Target;
  std::vector<std::string> labels;
  for (auto t : {T::x, T::threads, T::facebook, T::telegram, T::whatsapp, T::save, T::copy,
                 T::messages, T::mail, T::more}) {
    labels.push_back(sheet->circle(t).labelText());
    EXPECT_TRUE(sheet->circle(t).button().get_sensitive());
    EXPECT_EQ(sheet->circle(t).button().get_tooltip_text(), labels.back());
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"X", "Threads", "Facebook", "Telegram", "WhatsApp", "Guardar",
                                      "Copiar enlace", "Mensajes", "Correo", "Compartir…"}));
  EXPECT_TRUE(sheet->circle(T::x).button().is_focus()) << "the keyboard starts on the first target";

  // Saves a snapshot of the offscreen window in the artifacts folder.
  auto shot = host->window.get_pixbuf();
  ASSERT_TRUE(shot);
  shot->save((share_test::artifactsDir() / "share-sheet-es.png").string(), "png");
}

TEST_F(ShareSheetUiTest, SavingSpinsOnSaveAndDisablesEveryTarget) {
  // Two Save clicks and a Copy click arrive while the render is held. Only one render starts and
  // nothing is copied. Only Save shows its spinner, and every target turns insensitive.
  hub->showArticleShareSheet(item());
  vantrel_test::pumpFor(50ms);
  auto* sheet = hub->sheet();
  using T = ShareSheet::Target;
  sheet->circle(T::save).button().clicked();
  sheet->circle(T::save).button().clicked();
  sheet->circle(T::copy).button().clicked();
  vantrel_test::pumpFor(50ms);
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(clipboard->texts.empty());
  EXPECT_TRUE(sheet->circle(T::save).busyShown());
  for (auto t : {T::x, T::threads, T::facebook, T::telegram, T::whatsapp, T::save, T::copy,
                 T::messages, T::mail, T::more}) {
    EXPECT_FALSE(sheet->circle(t).button().get_sensitive());
    if (t != T::save) EXPECT_FALSE(sheet->circle(t).busyShown());
  }
  // Completing the render lets the save finish, close the sheet and show the saved snack bar.
  rendered.complete();
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return !hub->sheetOpen(); }, 5s));
  EXPECT_EQ(gallery->put.size(), 1u);
  EXPECT_TRUE(overlay().snackBarVisible());
  EXPECT_EQ(overlay().snackBarText(), "Guardado en Fotos");
}

TEST_F(ShareSheetUiTest, EscapeTheCloseButtonAndTheVeilCloseTheSheet) {
  // One way per pass. Pass 0 presses Escape with focus on the mail target. Pass 1 clicks the close
  // button. Pass 2 presses at (5,5) in the sheet's own window, which the test counts as the veil.
  // Each must close the sheet and complete the future returned by showArticleShareSheet, without
  // any launch or render.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    auto closed = hub->showArticleShareSheet(item());
    vantrel_test::pumpFor(50ms);
    auto* sheet = hub->sheet();
    ASSERT_TRUE(sheet);
    if (way == 0) {
      sheet->circle(ShareSheet::Target::mail).button().grab_focus();
      EXPECT_TRUE(key(GDK_KEY_Escape));
    } else if (way == 1) {
      sheet->closeButton().clicked();
    } else {
      GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
      press->button.window = GDK_WINDOW(g_object_ref(sheet->get_window()->gobj()));
      press->button.button = 1;
      press->button.x = 5;
      press->button.y = 5;
      gdk_event_set_device(
          press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_widget_event(GTK_WIDGET(sheet->gobj()), press);
      gdk_event_free(press);
    }
    vantrel_test::pumpFor(50ms);
    EXPECT_FALSE(hub->sheetOpen());
    EXPECT_TRUE(closed.isCompleted());
  }
  EXPECT_TRUE(opener->opened.empty());
  EXPECT_EQ(captures, 0);
}

// Tab and Shift+Tab stay inside the open sheet: past its last control they come round to its
// first, and the page beneath never gets the focus. Focus moves only in a window that has the
// keyboard, so this one is a real, active window.
TEST_F(ShareSheetUiTest, TheKeyboardFocusStaysInsideTheSheet) {
  Gtk::Window window;
  AppOverlay overlay;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button beneath("Beneath");
  page.get_style_context()->add_class("vt-page");
  page.set_size_request(900, 760);
  page.pack_start(beneath, false, false);
  overlay.setContent(page);
  window.add(overlay);
  window.show_all();
  window.present();
  // Focus moves only in the active window, so the test stops unless the window becomes active.
  ASSERT_TRUE(vantrel_test::waitActive(window.gobj()));
  ShareHub local(
      overlay, [this] { return language; }, services);
  local.showArticleShareSheet(item());
  auto* sheet = local.sheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(vantrel_test::pumpUntil([&] { return sheet->shownInFull(); }, 5s));
  vantrel_test::pumpFor(100ms);
  auto* top = GTK_WIDGET(window.gobj());
  // Returns the focused widget only when it lies inside the sheet, else null, so a Tab that
  // reaches the page or leaves nothing focused fails the assertion.
  auto focusInSheet = [&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    return focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(sheet->gobj())) ? focus : nullptr;
  };
  std::set<GtkWidget*> seen;
  // Thirty steps exceed the eleven controls counted below, so forward focus must wrap at least
  // once.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(gtk_widget_child_focus(top, GTK_DIR_TAB_FORWARD)) << "step " << i;
    GtkWidget* focus = focusInSheet();
    ASSERT_TRUE(focus) << "step " << i << " left the sheet";
    seen.insert(focus);
  }
  EXPECT_TRUE(seen.count(GTK_WIDGET(sheet->closeButton().gobj())));
  EXPECT_TRUE(seen.count(GTK_WIDGET(sheet->circle(ShareSheet::Target::more).button().gobj())));
  EXPECT_GE(seen.size(), 11u) << "the ten targets and the close button";
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(gtk_widget_child_focus(top, GTK_DIR_TAB_BACKWARD));
    ASSERT_TRUE(focusInSheet()) << "step " << i << " left the sheet";
  }
  EXPECT_FALSE(beneath.has_focus());
  // Closes the local sheet while its window and hub still exist, since both are destroyed at the
  // end of this scope.
  local.closeSheet();
  vantrel_test::pumpFor(50ms);
}

TEST_F(ShareSheetUiTest, CopyLinkAndAChannelWithoutHandlersLeaveTheirNotices) {
  // With language "uk", Copy link closes the sheet and shows the copied notice. Telegram, with
  // NoOpener, fails both its addresses and shows the try-again notice as an error.
  language = "uk";
  hub->showArticleShareSheet(item());
  vantrel_test::pumpFor(50ms);
  hub->sheet()->circle(ShareSheet::Target::copy).button().clicked();
  vantrel_test::pumpFor(50ms);
  EXPECT_FALSE(hub->sheetOpen());
  EXPECT_EQ(clipboard->texts, std::vector<std::string>{copyLinkText(*item())});
  EXPECT_EQ(overlay().snackBarText(), "Посилання скопійовано");

  hub->showArticleShareSheet(item());
  vantrel_test::pumpFor(50ms);
  hub->sheet()->circle(ShareSheet::Target::telegram).button().clicked();
  vantrel_test::pumpFor(50ms);
  EXPECT_EQ(opener->opened.size(), 2u) << "the app, then the web";
  EXPECT_EQ(overlay().snackBarText(), "Спробувати знову");
  EXPECT_TRUE(overlay().snackBarIsError());
}

}  // namespace
}  // namespace vantrel
