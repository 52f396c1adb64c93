/*
 * Builds one flat button per code in kCodes and marks the current one with the vt-selected style
 * class. A click only reports its code through onChange_, so the marked chip moves only when the
 * owner calls setCurrent back.
 */
#include "app/core/common_widgets/language_toggle.h"

namespace vantrel {

LanguageToggle::LanguageToggle(const std::string& currentCode, ChangeAction onChange)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), onChange_(std::move(onChange)) {
  get_style_context()->add_class("vt-lang-toggle");
  for (size_t i = 0; i < kCodes.size(); ++i) {
    auto& chip = chips_[i];
    chip.set_label(kCodes[i]);
    chip.set_relief(Gtk::RELIEF_NONE);
    chip.get_style_context()->add_class("vt-lang-chip");
    const std::string code = kCodes[i];
    chip.signal_clicked().connect([this, code] {
      if (onChange_) onChange_(code);
    });
    pack_start(chip, false, false);
  }
  setCurrent(currentCode);
  show_all_children();
}

void LanguageToggle::setCurrent(const std::string& code) {
  current_ = code;
  for (size_t i = 0; i < kCodes.size(); ++i) {
    auto style = chips_[i].get_style_context();
    // A code that matches no entry leaves every chip unmarked.
    if (code == kCodes[i]) {
      style->add_class("vt-selected");
    } else {
      style->remove_class("vt-selected");
    }
  }
}

}  // namespace vantrel
