#pragma once
#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/common_widgets/glass.h"

namespace vantrel {

// One row of the profile panel: icon, title, an optional value on the right, a chevron. The whole
// row is one button.
class SettingsTile : public Gtk::Button {
 public:
  SettingsTile(const std::string& iconName, const std::string& title,
               std::optional<std::string> value, std::function<void()> onTap);

  void setTitle(const std::string& title);
  void setValue(std::optional<std::string> value);
  void setIcon(const std::string& iconName);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

  std::string titleText() const { return title_.get_text(); }
  std::string valueText() const { return value_.get_visible() ? value_.get_text() : ""; }
  std::string iconName() const { return iconName_; }

 private:
  void updateAccessibleName();

  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label value_;
  Gtk::Image chevron_;
  std::string iconName_;
  std::function<void()> onTap_;
};

// A titled group of rows on a glass card, the rows separated by thin dividers.
class SettingsSection : public Gtk::Box {
 public:
  explicit SettingsSection(const std::string& title);

  void setTitle(const std::string& title) { title_.set_text(title); }
  std::string titleText() const { return title_.get_text(); }
  // Adds a row (owned by the caller) under a divider when it is not the first.
  void addRow(Gtk::Widget& row);

 private:
  Gtk::Label title_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  GlassCard card_{rows_, GlassCard::Options{.padding = 4, .radius = 18}};
  int count_ = 0;
};

}  // namespace vantrel
