/*
 * Builds a horizontal category row: a fixed HOT button, then a scrollable strip holding "All" and
 * one chip per category, with an optional trailing box. A click only reports its key through
 * onSelect_ and does not change the selection. The selection changes when the caller calls show()
 * again, which records it and restyles the chips with the "vt-selected" class. labels() and
 * selectedLabel() read the buttons back.
 */
#include "app/features/feed/presentation/widgets/category_chips.h"

#include "app/core/l10n/labels.h"

namespace vantrel {

CategoryChips::CategoryChips(Select onSelect)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), onSelect_(std::move(onSelect)) {
  get_style_context()->add_class("vt-chips");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(6);
  set_margin_bottom(10);
  hot_.get_style_context()->add_class("vt-chip");
  hot_.get_style_context()->add_class("vt-hot-chip");
  hot_.set_relief(Gtk::RELIEF_NONE);
  // HOT reports the string kHot as its key, which restyle() compares against the selection.
  hot_.signal_clicked().connect([this] {
    if (onSelect_) onSelect_(std::string(kHot));
  });
  // The strip scrolls horizontally without taking the full width of its chips.
  strip_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  strip_.set_hexpand(true);
  strip_.add(stripBox_);
  pack_start(hot_, false, false);
  pack_start(strip_, true, true);
  pack_start(trailing_, false, false);
  show_all_children();
}

void CategoryChips::show(const std::vector<std::string>& categories,
                         const std::optional<std::string>& selected,
                         const AppLocalizations& texts) {
  const std::string language(texts.languageCode());
  selected_ = selected;
  // The HOT label is refreshed on every call, even when the chips are not rebuilt.
  hot_.set_label("🔥 " + std::string(texts.feedHot()));
  // Checking chips_.empty() forces the first build, even when the categories and language match
  // the initial empty members.
  if (categories != categories_ || language != language_ || chips_.empty()) {
    categories_ = categories;
    language_ = language;
    // Buttons are removed from the box before the unique_ptrs that own them are destroyed by
    // clear().
    for (auto& chip : chips_) stripBox_.remove(*chip.button);
    chips_.clear();
    // The leading nullopt key becomes the "All" chip, so chip keys are [nullopt, categories...].
    std::vector<std::optional<std::string>> keys{std::nullopt};
    keys.insert(keys.end(), categories.begin(), categories.end());
    for (const auto& key : keys) {
      auto button = std::make_unique<Gtk::Button>(key ? categoryLabel(texts, *key)
                                                      : std::string(texts.feedAllCategories()));
      button->set_relief(Gtk::RELIEF_NONE);
      button->get_style_context()->add_class("vt-chip");
      // The key is captured by value, so each button reports its own category after the loop.
      button->signal_clicked().connect([this, key] {
        if (onSelect_) onSelect_(key);
      });
      stripBox_.pack_start(*button, false, false);
      button->show();
      chips_.push_back(Chip{key, std::move(button)});
    }
  }
  restyle();
}

void CategoryChips::restyle() {
  auto mark = [](Gtk::Widget& w, bool on) {
    if (on) {
      w.get_style_context()->add_class("vt-selected");
    } else {
      w.get_style_context()->remove_class("vt-selected");
    }
  };
  mark(hot_, selected_ == std::string(kHot));
  // A nullopt selection marks the "All" chip, because its key is nullopt as well.
  for (auto& chip : chips_) mark(*chip.button, chip.key == selected_);
}

std::vector<std::string> CategoryChips::labels() const {
  std::vector<std::string> out{hot_.get_label()};
  for (const auto& chip : chips_) out.push_back(chip.button->get_label());
  return out;
}

std::optional<std::string> CategoryChips::selectedLabel() const {
  // The answer comes from the style classes, so it reflects the last restyle().
  if (hot_.get_style_context()->has_class("vt-selected")) return std::string(hot_.get_label());
  for (const auto& chip : chips_) {
    if (chip.button->get_style_context()->has_class("vt-selected")) {
      return std::string(chip.button->get_label());
    }
  }
  return std::nullopt;
}

Gtk::Button* CategoryChips::chip(size_t index) {
  if (index == 0) return &hot_;
  // Index 0 is HOT and index 1 is "All". With 3 categories chips_ has 4 entries, so indexes 0 to 4
  // are valid and chip(5) gives nullptr.
  return index - 1 < chips_.size() ? chips_[index - 1].button.get() : nullptr;
}

}  // namespace vantrel
