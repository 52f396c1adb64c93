#pragma once
// The choices of the guest set-up and the set-up page: region chips, language rows, category chips
// and the counter under them.

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "app/l10n/app_localizations.h"

namespace vantrel::account {

// The seven regions and the sixteen categories, in the order they are offered.
const std::vector<std::string>& setupRegionKeys();
const std::vector<std::string>& setupCategoryKeys();
// The three languages in the order they are offered: "en", "uk", "es".
const std::vector<std::string>& setupLanguageCodes();

// "Select at least 3 categories to continue (2/3 selected)" in the text set's language.
std::string setupCounterText(const AppLocalizations& texts, size_t count);
// The language's own row label in the given text set.
std::string languageName(const AppLocalizations& texts, const std::string& code);

// Chips that wrap onto as many lines as they need; a tap reports the chip's key.
class ChipGrid : public Gtk::FlowBox {
 public:
  explicit ChipGrid(const std::vector<std::string>& keys);
  void setLabels(const std::function<std::string(const std::string&)>& label);
  void setSelected(const std::function<bool(const std::string&)>& selected);
  ChoiceChip* chip(const std::string& key);
  std::vector<ChoiceChip*> chips();
  std::vector<std::string> selectedKeys() const;
  sigc::signal<void, std::string>& signalTapped() { return tapped_; }

 private:
  std::vector<std::unique_ptr<ChoiceChip>> chips_;
  sigc::signal<void, std::string> tapped_;
};

// The three language rows, a check mark on the selected one; a tap reports the code.
class LanguageList : public Gtk::Box {
 public:
  LanguageList();
  void setTexts(const AppLocalizations& texts);
  void setSelected(const std::string& code);
  LanguageRow* row(const std::string& code);
  std::string selected() const;
  sigc::signal<void, std::string>& signalTapped() { return tapped_; }

 private:
  std::vector<std::unique_ptr<LanguageRow>> rows_;
  sigc::signal<void, std::string> tapped_;
};

// A section title over its explanation.
class SectionHeader : public Gtk::Box {
 public:
  SectionHeader();
  void setTexts(const std::string& title, const std::string& explanation);
  Gtk::Label& title() { return title_; }
  Gtk::Label& explanation() { return explanation_; }

 private:
  Gtk::Label title_, explanation_;
};

}  // namespace vantrel::account
