#pragma once
#include <gtkmm.h>

#include <array>
#include <functional>
#include <string>

namespace vantrel {

// Three chips, always "UK", "EN", "ES" in that order; the current display code is filled.
class LanguageToggle : public Gtk::Box {
 public:
  using ChangeAction = std::function<void(const std::string&)>;
  static constexpr std::array<const char*, 3> kCodes = {"UK", "EN", "ES"};

  LanguageToggle(const std::string& currentCode, ChangeAction onChange);

  void setCurrent(const std::string& code);
  const std::string& current() const { return current_; }
  Gtk::Button& chip(size_t index) { return chips_[index]; }

 private:
  std::string current_;
  ChangeAction onChange_;
  std::array<Gtk::Button, 3> chips_;
};

}  // namespace vantrel
