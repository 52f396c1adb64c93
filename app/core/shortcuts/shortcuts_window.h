#pragma once
// The keyboard shortcuts window (Ctrl+?), listing the shortcut table in the current language.

#include <gtkmm.h>

#include <utility>
#include <vector>

#include "app/core/shortcuts/app_shortcuts.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

class AppShortcutsWindow {
 public:
  // The process's one shortcuts window, built on first use and never destroyed: GTK 3 leaves a
  // style handler behind when a shortcuts window is destroyed, and the next theme change then
  // reaches the dead widget. Language changes relabel it in place instead.
  static AppShortcutsWindow& instance();

  void setTexts(const AppLocalizations& texts);
  Gtk::ShortcutsWindow& window() { return *window_; }
  // The header's title label, when GTK's header has one (it does in GTK 3.24).
  Gtk::Label* headerTitle() { return headerTitle_; }

 private:
  AppShortcutsWindow();

  Gtk::ShortcutsWindow* window_ = nullptr;
  Gtk::Label* headerTitle_ = nullptr;
  std::vector<std::pair<Gtk::ShortcutsGroup*, ShortcutGroup>> groups_;
  std::vector<std::pair<Gtk::ShortcutsShortcut*, const AppShortcut*>> rows_;
};

}  // namespace vantrel
