/*
 * Builds the single shortcuts window from the shortcut table and relabels it whenever the language
 * changes. The constructor lays out one section with a playback group and a general group, filling
 * each with rows in table order, and remembers every group and row beside the enum value or table
 * entry it came from. setTexts walks those remembered pairs to set titles, so rows start untitled
 * and get their text only when setTexts is called. It also retitles GTK's own header label, which
 * the constructor finds once by its GTK-supplied text.
 */
#include "app/core/shortcuts/shortcuts_window.h"

namespace vantrel {

namespace {

// GTK titles the window's header with its own word for "Shortcuts", in the system's language; the
// app's language may differ, so that label is found and given the app's text.
Gtk::Label* findHeaderTitle(Gtk::Widget& widget, const std::string& gtkTitle) {
  // A label has no children to search, so a label that does not match ends this branch with null.
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    return label->get_text() == gtkTitle ? label : nullptr;
  }
  // Depth-first over the children in their container order; the first matching label found wins.
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) {
      if (auto* found = findHeaderTitle(*child, gtkTitle)) return found;
    }
  }
  return nullptr;
}

}  // namespace

AppShortcutsWindow& AppShortcutsWindow::instance() {
  // A function-local static, so it is built on the first call only, and C++ makes that first
  // construction happen once even if two threads call it together.
  static auto* shared = new AppShortcutsWindow();
  return *shared;
}

// window_ is a plain new, not Gtk::manage, and no code here deletes it, so it lives for the whole
// process.
AppShortcutsWindow::AppShortcutsWindow() : window_(new Gtk::ShortcutsWindow()) {
  window_->set_modal(true);
  // Closing hides it, so it can be shown again.
  window_->signal_delete_event().connect([this](GdkEventAny*) {
    window_->hide();
    return true;
  });

  // Gtk::manage hands the section, groups and rows to the container they are added to, which then
  // owns and frees them.
  auto* section = Gtk::manage(new Gtk::ShortcutsSection());
  section->property_section_name() = "shortcuts";
  // Caps how many rows one column holds before the section starts another.
  section->property_max_height() = 12;
  for (const ShortcutGroup group : {ShortcutGroup::playback, ShortcutGroup::general}) {
    auto* box = Gtk::manage(new Gtk::ShortcutsGroup());
    groups_.emplace_back(box, group);
    // Each row keeps a pointer into the table appShortcuts() returns, so that table must outlive
    // the window; setTexts later reads each entry's title through it.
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
  // With no titlebar, or no label matching GTK's own translated word, headerTitle_ stays null and
  // setTexts leaves the header alone.
  if (auto* header = window_->get_titlebar()) {
    // g_dgettext looks the word up in GTK's own message domain, so it yields the same text GTK
    // placed in the header.
    headerTitle_ = findHeaderTitle(*header, g_dgettext("gtk30", "Shortcuts"));
  }
}

void AppShortcutsWindow::setTexts(const AppLocalizations& texts) {
  window_->set_title(std::string(texts.shortcutsTitle()));
  if (headerTitle_) headerTitle_->set_text(std::string(texts.shortcutsTitle()));
  for (auto& [box, group] : groups_) {
    box->property_title() =
        std::string(group == ShortcutGroup::playback ? texts.shortcutsGroupPlayback()
                                                     : texts.shortcutsGroupGeneral());
  }
  for (auto& [row, shortcut] : rows_) {
    // Calls the entry's pointer-to-member on texts, so each row gets the title its table entry
    // names, in the current language.
    row->property_title() = std::string((texts.*shortcut->title)());
  }
}

}  // namespace vantrel
