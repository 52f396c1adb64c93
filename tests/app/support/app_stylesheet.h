#pragma once
// The app's stylesheet on the default screen, as the app applies it, for as long as the object
// lives: a test that fails half-way does not leave it to the tests after it.
#include <gtkmm.h>

#include "app/core/theme/app_theme.h"

namespace vantrel_test {

class ScopedAppStylesheet {
 public:
  explicit ScopedAppStylesheet(const vantrel::AppTheme& theme) : css_(Gtk::CssProvider::create()) {
    css_->load_from_data(theme.toCss());
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  ~ScopedAppStylesheet() {
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_);
  }
  ScopedAppStylesheet(const ScopedAppStylesheet&) = delete;
  ScopedAppStylesheet& operator=(const ScopedAppStylesheet&) = delete;

 private:
  Glib::RefPtr<Gtk::CssProvider> css_;
};

}  // namespace vantrel_test
