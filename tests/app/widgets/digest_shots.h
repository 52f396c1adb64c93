#pragma once
// Pictures of the digest screens kept under the build tree (test-artifacts/) for a person to look
// at, in the app's dark theme.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/core/theme/app_theme.h"
#include "tests/support/loop_pump.h"

namespace digest_shots {

// The dark theme on the screen while it lives.
class DarkTheme {
 public:
  DarkTheme() : css_(Gtk::CssProvider::create()) {
    css_->load_from_data(vantrel::AppTheme::dark().toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  ~DarkTheme() { Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_); }

 private:
  Glib::RefPtr<Gtk::CssProvider> css_;
};

// Saves what the window shows as test-artifacts/NAME.png and checks that a picture with some
// variety (not a blank or single-coloured window) was drawn.
inline void save(Gtk::Window& window, const std::string& name) {
  // On the app's page background, once the pages' cross-fades have finished.
  window.get_style_context()->add_class("vt-page");
  vantrel_test::pumpFor(std::chrono::milliseconds(900));
  ASSERT_TRUE(window.get_realized());
  // A change made just before (a class, a saved mark) may still wait for its layout, which a slow
  // (instrumented) build has not reached yet: lay the window out now, as its next paint would.
  window.check_resize();
  const int w = window.get_allocated_width(), h = window.get_allocated_height();
  // Drawn into a picture of its own rather than read back from the screen, where another test's
  // window running beside this one may cover it.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  {
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  }
  surface->flush();
  auto pixbuf = Gdk::Pixbuf::create(Cairo::RefPtr<Cairo::Surface>(surface), 0, 0, w, h);
  ASSERT_TRUE(pixbuf);
  const auto dir = std::filesystem::current_path() / "test-artifacts";
  std::filesystem::create_directories(dir);
  pixbuf->save((dir / (name + ".png")).string(), "png");
  std::set<guint32> colours;
  const int n = pixbuf->get_n_channels(), stride = pixbuf->get_rowstride();
  const guint8* px = pixbuf->get_pixels();
  for (int y = 0; y < pixbuf->get_height(); y += 5) {
    for (int x = 0; x < pixbuf->get_width(); x += 5) {
      const guint8* p = px + y * stride + x * n;
      colours.insert((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  }
  EXPECT_GT(colours.size(), 20u) << name << " looks blank";
}

}  // namespace digest_shots
