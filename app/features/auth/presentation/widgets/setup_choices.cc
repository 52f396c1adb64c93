/*
 * Supplies the fixed key lists the set-up screens offer and the widgets that show them. ChipGrid
 * makes one ChoiceChip per key, LanguageList makes one LanguageRow per code from
 * setupLanguageCodes, and SectionHeader titles a section. Both lists own their children in
 * unique_ptr vectors and only report taps through a signal. The page decides what is selected and
 * writes it back with setSelected, while setLabels and setTexts supply the words.
 */
#include "app/features/auth/presentation/widgets/setup_choices.h"

#include "app/data/models/app_regions.h"
#include "app/data/models/vocabulary.h"

namespace vantrel::account {

const std::vector<std::string>& setupRegionKeys() {
  // Built once, on the first call, from the region model and returned by reference. Later calls
  // return the same vector, so callers may keep the reference.
  static const std::vector<std::string> keys(AppRegions::regions.begin(),
                                             AppRegions::regions.end());
  return keys;
}

const std::vector<std::string>& setupCategoryKeys() {
  static const std::vector<std::string> keys(kArticleCategoryKeys.begin(),
                                             kArticleCategoryKeys.end());
  return keys;
}

const std::vector<std::string>& setupLanguageCodes() {
  // This order is the order of the rows LanguageList creates.
  static const std::vector<std::string> codes{"en", "uk", "es"};
  return codes;
}

std::string setupCounterText(const AppLocalizations& texts, size_t count) {
  // The count sits between two localized pieces. For a count of 2 the result is
  // setupCounterBefore, then "2", then setupCounterAfter.
  return std::string(texts.setupCounterBefore()) + std::to_string(count) +
         std::string(texts.setupCounterAfter());
}

std::string languageName(const AppLocalizations& texts, const std::string& code) {
  if (code == "uk") return std::string(texts.languageNameUkrainian());
  if (code == "es") return std::string(texts.languageNameSpanish());
  // Any code other than "uk" or "es", including an empty or unknown one, gets the English name.
  return std::string(texts.languageNameEnglish());
}

ChipGrid::ChipGrid(const std::vector<std::string>& keys) {
  set_selection_mode(Gtk::SELECTION_NONE);
  set_homogeneous(false);
  set_column_spacing(8);
  set_row_spacing(8);
  set_max_children_per_line(8);
  set_min_children_per_line(1);
  set_valign(Gtk::ALIGN_START);
  get_style_context()->add_class("vt-chip-grid");
  // One chip per key, in the given order. Duplicate keys would give two chips with the same key,
  // and chip() would return the first of them.
  for (const auto& key : keys) {
    auto chip = std::make_unique<ChoiceChip>(key);
    // The key is copied into the handler, so taps report it without reading the caller's vector.
    chip->signal_clicked().connect([this, key] { tapped_.emit(key); });
    // Inserting at -1 appends. The flow box wraps the chip in a cell of its own, while the chip
    // itself stays owned by chips_.
    insert(*chip, -1);
    chips_.push_back(std::move(chip));
  }
  // The chips take the focus themselves; their flow-box cells would be a second, silent stop.
  for (auto* child : get_children()) child->set_can_focus(false);
  show_all_children();
}

// Each chip's text comes from label(key), so the caller's function decides every label.
void ChipGrid::setLabels(const std::function<std::string(const std::string&)>& label) {
  for (auto& chip : chips_) chip->setText(label(chip->key()));
}

// Every chip is set, not only those the predicate accepts, so a chip that was selected before and
// now fails the predicate is cleared.
void ChipGrid::setSelected(const std::function<bool(const std::string&)>& selected) {
  for (auto& chip : chips_) chip->setSelected(selected(chip->key()));
}

// Returns nullptr when no chip has the key.
ChoiceChip* ChipGrid::chip(const std::string& key) {
  for (auto& chip : chips_) {
    if (chip->key() == key) return chip.get();
  }
  return nullptr;
}

std::vector<ChoiceChip*> ChipGrid::chips() {
  std::vector<ChoiceChip*> out;
  for (auto& chip : chips_) out.push_back(chip.get());
  return out;
}

// Keys come out in chip order, not in the order they were tapped.
std::vector<std::string> ChipGrid::selectedKeys() const {
  std::vector<std::string> out;
  for (const auto& chip : chips_) {
    if (chip->selected()) out.push_back(chip->key());
  }
  return out;
}

LanguageList::LanguageList() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  for (const auto& code : setupLanguageCodes()) {
    auto row = std::make_unique<LanguageRow>(code);
    // The code is copied into the handler, just as ChipGrid copies its keys.
    row->signal_clicked().connect([this, code] { tapped_.emit(code); });
    pack_start(*row, false, false);
    rows_.push_back(std::move(row));
  }
  show_all_children();
}

void LanguageList::setTexts(const AppLocalizations& texts) {
  for (auto& row : rows_) row->setText(languageName(texts, row->code()));
}

// At most one row stays selected when the codes are distinct. An unknown code clears every row.
void LanguageList::setSelected(const std::string& code) {
  for (auto& row : rows_) row->setSelected(row->code() == code);
}

LanguageRow* LanguageList::row(const std::string& code) {
  for (auto& row : rows_) {
    if (row->code() == code) return row.get();
  }
  return nullptr;
}

// Returns the first selected row's code, or an empty string when none is selected.
std::string LanguageList::selected() const {
  for (const auto& row : rows_) {
    if (row->selected()) return row->code();
  }
  return {};
}

SectionHeader::SectionHeader() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  title_.get_style_context()->add_class("vt-setup-title");
  title_.set_xalign(0.0);
  // Both labels wrap and align left, so long localized texts grow downward instead of widening the
  // column.
  title_.set_line_wrap(true);
  explanation_.get_style_context()->add_class("vt-account-subtitle");
  explanation_.set_xalign(0.0);
  explanation_.set_line_wrap(true);
  pack_start(title_, false, false);
  pack_start(explanation_, false, false);
  show_all_children();
}

void SectionHeader::setTexts(const std::string& title, const std::string& explanation) {
  title_.set_text(title);
  explanation_.set_text(explanation);
}

}  // namespace vantrel::account
