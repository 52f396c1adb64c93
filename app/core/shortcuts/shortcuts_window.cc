#include "app/core/shortcuts/shortcuts_window.h"

namespace vantrel {

AppShortcutsWindow& AppShortcutsWindow::instance() {
  static auto* shared = new AppShortcutsWindow();
  return *shared;
}

AppShortcutsWindow::AppShortcutsWindow() : window_(new Gtk::ShortcutsWindow()) {
  window_->set_modal(true);
  // Closing hides it, so it can be shown again.
  window_->signal_delete_event().connect([this](GdkEventAny*) {
    window_->hide();
    return true;
  });

  auto* section = Gtk::manage(new Gtk::ShortcutsSection());
  section->property_section_name() = "shortcuts";
  section->property_max_height() = 12;
  for (const ShortcutGroup group : {ShortcutGroup::playback, ShortcutGroup::general}) {
    auto* box = Gtk::manage(new Gtk::ShortcutsGroup());
    groups_.emplace_back(box, group);
    for (const auto& shortcut : appShortcuts()) {
      if (shortcut.group != group) continue;
      auto* row = Gtk::manage(new Gtk::ShortcutsShortcut());
      row->property_accelerator() = shortcut.accelerator;
      rows_.emplace_back(row, &shortcut);
      row->show();
      box->add(*row);
    }
    box->show();
    section->add(*box);
  }
  section->show();
  window_->add(*section);
}

void AppShortcutsWindow::setTexts(const AppLocalizations& texts) {
  window_->set_title(std::string(texts.shortcutsTitle()));
  for (auto& [box, group] : groups_) {
    box->property_title() = std::string(group == ShortcutGroup::playback
                                            ? texts.shortcutsGroupPlayback()
                                            : texts.shortcutsGroupGeneral());
  }
  for (auto& [row, shortcut] : rows_) {
    row->property_title() = std::string((texts.*shortcut->title)());
  }
}

}  // namespace vantrel
