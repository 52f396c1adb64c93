#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"

namespace vantrel {

// The fixed HOT chip, then a scrolling strip with "All" and one chip per subscribed category.
class CategoryChips : public Gtk::Box {
 public:
  using Select = std::function<void(std::optional<std::string>)>;
  static constexpr const char* kHot = "HOT";

  explicit CategoryChips(Select onSelect);

  // Rebuilds the chips only when the categories or the language change; the selection is restyled.
  void show(const std::vector<std::string>& categories, const std::optional<std::string>& selected,
            const AppLocalizations& texts);

  // Labels in order, HOT first; and which one is selected (for tests and screen readers).
  std::vector<std::string> labels() const;
  std::optional<std::string> selectedLabel() const;
  Gtk::Button* chip(size_t index);
  Gtk::Box& trailing() { return trailing_; }

 private:
  struct Chip {
    std::optional<std::string> key;  // none: "All"
    std::unique_ptr<Gtk::Button> button;
  };
  void restyle();

  Select onSelect_;
  std::vector<std::string> categories_;
  std::string language_;
  std::optional<std::string> selected_;
  Gtk::Button hot_;
  Gtk::ScrolledWindow strip_;
  Gtk::Box stripBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box trailing_{Gtk::ORIENTATION_HORIZONTAL};
  std::vector<Chip> chips_;
};

}  // namespace vantrel
