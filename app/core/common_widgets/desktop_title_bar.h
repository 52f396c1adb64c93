#pragma once
#include <gtkmm.h>

#include "app/l10n/app_localizations.h"
#include "engine/facilities/window_manager.h"
#include "engine/stream.h"

namespace vantrel {

// The application's own title bar: the title as a drag area (double click toggles maximise) and the
// three caption buttons. It follows the window's maximised state through the window facility's
// events.
class DesktopTitleBar : public Gtk::EventBox {
 public:
  static constexpr int kHeight = 38;
  static constexpr int kCaptionWidth = 46;

  // `window` may be null (no window facility): the bar then draws but its buttons do nothing.
  DesktopTitleBar(engine::WindowManager* window, const AppLocalizations& texts);
  ~DesktopTitleBar() override;

  void applyLocalizations(const AppLocalizations& texts);
  bool maximized() const { return maximized_; }

  // The caption buttons, for tests and keyboard focus.
  Gtk::Button& minimizeButton() { return minimize_; }
  Gtk::Button& maximizeButton() { return maximize_; }
  Gtk::Button& closeButton() { return close_; }
  // The icon the maximise button shows now.
  std::string maximizeIconName() const;

  void toggleMaximize();

 private:
  bool onPress(GdkEventButton* event);
  void setMaximized(bool value);
  void refreshCaptions();

  engine::WindowManager* window_;
  const AppLocalizations* texts_;
  bool maximized_ = false;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  Gtk::Button minimize_, maximize_, close_;
  Gtk::Image minimizeIcon_, maximizeIcon_, closeIcon_;
  engine::Subscription windowEvents_;
};

}  // namespace vantrel
