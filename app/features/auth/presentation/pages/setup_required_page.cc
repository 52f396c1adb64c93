/*
 * Builds the signed-in set-up screen as one scrolling column: language list, region chips,
 * category chips, a counter and a continue button. Each tap goes straight to the profile
 * controller through sendProfile. The page keeps no copy of the choices: refresh reads
 * profileState() every time and redraws the check marks, counter and button from it. refresh runs
 * on every profile update and, through applyTexts, on every language change. Once, after the first
 * frame, the screen's locale is switched to the profile's preferred language if the two differ.
 */
#include "app/features/auth/presentation/pages/setup_required_page.h"

#include <algorithm>

#include "app/core/l10n/labels.h"
#include "app/core/l10n/language_codes.h"
#include "app/core/utils/text.h"

namespace vantrel {

SetupRequiredPage::SetupRequiredPage(AccountFlow& flow)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      flow_(flow),
      regions_(account::setupRegionKeys()),
      categories_(account::setupCategoryKeys()) {
  get_style_context()->add_class("vt-setup-page");
  auto& box = column_.box();
  box.set_spacing(14);
  box.pack_start(languageHeader_, false, false);
  box.pack_start(languages_, false, false);
  regionHeader_.set_margin_top(18);
  box.pack_start(regionHeader_, false, false);
  box.pack_start(regions_, false, false);
  categoryHeader_.set_margin_top(18);
  box.pack_start(categoryHeader_, false, false);
  box.pack_start(categories_, false, false);
  counter_.get_style_context()->add_class("vt-account-muted");
  counter_.set_line_wrap(true);
  counter_.set_margin_top(12);
  box.pack_start(counter_, false, false);
  box.pack_start(continue_, false, false);
  pack_start(column_, true, true);
  show_all_children();

  // The lambdas capture this, so the page must outlive the widgets' signals; as members they do.
  languages_.signalTapped().connect([this](const std::string& code) { selectLanguage(code); });
  regions_.signalTapped().connect([this](const std::string& key) { selectRegion(key); });
  categories_.signalTapped().connect([this](const std::string& key) { toggleCategory(key); });
  continue_.signal_clicked().connect([this] { finish(); });

  applyTexts();
  // Each port is an optional callable and is checked before use; without a listener the page does
  // not follow that kind of change.
  if (flow_.ports().listenLanguage) {
    languageSub_ = flow_.ports().listenLanguage([this](const Locale&) { applyTexts(); });
  }
  if (flow_.ports().listenProfile) {
    profileSub_ = flow_.ports().listenProfile([this](const ProfileState& s) { onProfile(s); });
  }
  // After the first frame the screen speaks the listener's stored language.
  firstDraw_ = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        // The flag guards against a second draw arriving before the disconnect takes effect. The
        // sync itself runs from an idle handler, so the locale is not changed in the middle of
        // drawing.
        if (!firstFrameDone_) {
          firstFrameDone_ = true;
          languageSync_ = Glib::signal_idle().connect([this] {
            syncLanguageOnce();
            // Returning false makes the idle handler run only once.
            return false;
          });
          firstDraw_.disconnect();
        }
        // Returning false lets the widget's normal drawing go on; the handler is connected with
        // after set to true.
        return false;
      },
      true);
}

// Dropping both connections keeps a pending draw or idle callback from reaching a destroyed page.
SetupRequiredPage::~SetupRequiredPage() {
  firstDraw_.disconnect();
  languageSync_.disconnect();
}

// Needs both the profile and the current locale. Codes are compared in lower case, so a stored
// "EN" against a shown "en" changes nothing. Only a real difference calls setLanguage.
void SetupRequiredPage::syncLanguageOnce() {
  if (!flow_.ports().profileState || !flow_.ports().locale) return;
  const auto profile = flow_.ports().profileState();
  if (!profile.preferredLanguage) return;
  const std::string wanted = text::toLower(*profile.preferredLanguage);
  const std::string shown = text::toLower(languageCodeFromLocale(flow_.ports().locale()));
  if (wanted == shown) return;
  flow_.ports().setLanguage(localeFromLanguageCode(profile.preferredLanguage));
}

// A profile language wins; otherwise the on-screen locale is used, and English when there is no
// locale port. The result is always in lower case, so it matches the list's codes.
std::string SetupRequiredPage::activeLanguage() const {
  if (flow_.ports().profileState) {
    const auto profile = flow_.ports().profileState();
    if (profile.preferredLanguage) return text::toLower(*profile.preferredLanguage);
  }
  const Locale locale = flow_.ports().locale ? flow_.ports().locale() : Locale::english();
  return text::toLower(languageCodeFromLocale(locale));
}

// The choice is sent to the profile first, then playback is cut, then the locale is switched. The
// switch fires listenLanguage, which relabels the page through applyTexts.
void SetupRequiredPage::selectLanguage(const std::string& code) {
  flow_.ports().sendProfile(SelectLanguage{code});
  if (flow_.ports().cutPlayback) flow_.ports().cutPlayback();
  flow_.ports().setLanguage(localeFromLanguageCode(code));
}

void SetupRequiredPage::selectRegion(const std::string& key) {
  flow_.ports().sendProfile(SelectRegion{key});
}

void SetupRequiredPage::toggleCategory(const std::string& key) {
  flow_.ports().sendProfile(ToggleCategory{key});
}

// Repeats the button's rule: with two categories nothing is sent, even if the click somehow
// arrives.
void SetupRequiredPage::finish() {
  if (!flow_.ports().profileState) return;
  if (flow_.ports().profileState().selectedCategories.size() < kMinCategories) return;
  flow_.ports().sendProfile(FinishSetup{});
}

void SetupRequiredPage::onProfile(const ProfileState& state) {
  refresh();
  // A snack bar is shown only for a message different from the last one seen. When the error
  // clears to nullopt, the same text can appear again later.
  if (state.errorMessage && state.errorMessage != lastError_) {
    flow_.overlay().showSnackBar(*state.errorMessage, SnackKind::error);
    flow_.ports().sendProfile(ProfileErrorShown{});
  }
  lastError_ = state.errorMessage;
}

// Ends with refresh, so the counter text is rebuilt in the new language too.
void SetupRequiredPage::applyTexts() {
  const auto& t = flow_.texts();
  languageHeader_.setTexts(std::string(t.setupLanguageTitle()),
                           std::string(t.setupLanguageExplanation()));
  regionHeader_.setTexts(std::string(t.setupRegionTitle()),
                         std::string(t.setupRegionExplanation()));
  categoryHeader_.setTexts(std::string(t.setupCategoriesTitle()),
                           std::string(t.setupCategoriesExplanation()));
  languages_.setTexts(t);
  regions_.setLabels([&t](const std::string& key) { return regionLabel(t, key); });
  categories_.setLabels([&t](const std::string& key) { return categoryLabel(t, key); });
  continue_.setText(std::string(t.setupContinue()));
  refresh();
}

void SetupRequiredPage::refresh() {
  // An empty ProfileState stands in when there is no port: nothing is selected, the count is 0 and
  // the button is disabled at kDisabledOpacity.
  const ProfileState profile =
      flow_.ports().profileState ? flow_.ports().profileState() : ProfileState{};
  languages_.setSelected(activeLanguage());
  regions_.setSelected([&profile](const std::string& key) {
    return profile.preferredRegion && *profile.preferredRegion == key;
  });
  categories_.setSelected([&profile](const std::string& key) {
    return std::find(profile.selectedCategories.begin(), profile.selectedCategories.end(), key) !=
           profile.selectedCategories.end();
  });
  const size_t count = profile.selectedCategories.size();
  counter_.set_text(account::setupCounterText(flow_.texts(), count));
  // For example, a count of 3 enables the button and 2 leaves it faded at 0.4.
  continue_.setEnabled(count >= kMinCategories, kDisabledOpacity);
}

}  // namespace vantrel
