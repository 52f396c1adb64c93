/*
 * Runs the guest set-up as a two-page Gtk::Stack: region and language on step 0, categories on
 * step 1, with a shared bottom bar for the counter and the next button. Unlike SetupRequiredPage,
 * this page keeps its own copy of the choices in region_, language_ and categories_. It writes
 * each change both to the optional onboarding store and to the profile controller, and refresh
 * redraws everything from those fields. The constructor seeds the categories from the profile
 * state, then a restore task merges in the stored choices. Once the listener is authenticated, an
 * auth listener swaps the whole stack for the main screen.
 */
#include "app/features/auth/presentation/pages/welcome_page.h"

#include <algorithm>

#include "app/core/l10n/labels.h"
#include "app/core/l10n/language_codes.h"
#include "engine/log.h"

namespace vantrel {

WelcomePage::WelcomePage(AccountFlow& flow)
    : flow_(flow),
      regions_(account::setupRegionKeys()),
      categoryGrid_(account::setupCategoryKeys()) {
  get_style_context()->add_class("vt-welcome-page");

  auto& first = stepRegion_.box();
  first.set_spacing(14);
  first.pack_start(regionHeader_, false, false);
  first.pack_start(regions_, false, false);
  languageHeader_.set_margin_top(18);
  first.pack_start(languageHeader_, false, false);
  first.pack_start(languages_, false, false);
  auto& second = stepCategories_.box();
  second.set_spacing(14);
  second.pack_start(categoryHeader_, false, false);
  second.pack_start(categoryGrid_, false, false);
  // The names only register the pages; refresh picks the visible one by widget.
  steps_.add(stepRegion_, "region");
  steps_.add(stepCategories_, "categories");
  steps_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  steps_.set_transition_duration(250);

  regions_.signalTapped().connect([this](const std::string& key) { selectRegion(key); });
  languages_.signalTapped().connect([this](const std::string& code) { selectLanguage(code); });
  categoryGrid_.signalTapped().connect([this](const std::string& key) { toggleCategory(key); });
  back_.signal_clicked().connect([this] { back(); });
  next_.signal_clicked().connect([this] { proceed(); });

  top_.set_margin_top(16);
  top_.set_margin_start(16);
  top_.pack_start(back_, false, false);
  counter_.get_style_context()->add_class("vt-account-muted");
  counter_.set_line_wrap(true);
  counter_.set_justify(Gtk::JUSTIFY_CENTER);
  // Gives the next button the column's width, so it lines up with the step columns above it.
  next_.set_size_request(account::AccountColumn::kWidth, account::MainButton::kHeight);
  next_.set_hexpand(false);
  next_.set_halign(Gtk::ALIGN_CENTER);
  bottom_.set_margin_bottom(28);
  bottom_.set_margin_top(8);
  bottom_.pack_start(counter_, false, false);
  bottom_.pack_start(next_, false, false);
  frame_.pack_start(top_, false, false);
  frame_.pack_start(steps_, true, true);
  frame_.pack_start(bottom_, false, false);
  // Puts the whole frame over the backdrop's cover picture.
  setContent(frame_);
  frame_.show_all();

  // hasPageBelow can change by the time the page is mapped, so the back arrow's visibility is
  // worked out again then.
  signal_map().connect([this] { refresh(); });
  // Start from what the profile controller already holds; the stored choices follow.
  if (flow_.ports().profileState) {
    // Seeding from the controller means chips picked on an earlier screen are already marked
    // before storage answers.
    const auto& selected = flow_.ports().profileState().selectedCategories;
    categories_ = std::set<std::string>(selected.begin(), selected.end());
  }
  applyTexts();
  refresh();
  if (flow_.ports().listenLanguage) {
    languageSub_ = flow_.ports().listenLanguage([this](const Locale&) { applyTexts(); });
  }
  if (flow_.ports().listenAuth) {
    authSub_ = flow_.ports().listenAuth([this](const auth::AuthState& state) {
      if (state.status != auth::AuthStatus::authenticated) return;
      // The redirect happens only while this page is in the navigator. Clearing authSub_ first
      // stops a later authenticated state from pushing the main screen a second time.
      if (!flow_.navigator().contains(*this)) return;
      authSub_ = {};
      flow_.navigator().pushAndRemoveAll(flow_.makeMain(), PageTransition::fadeScale);
    });
  }
  // The task lives in tasks_, so destroying the page cancels it.
  if (flow_.ports().onboarding) tasks_.spawn(restore());
}

WelcomePage::~WelcomePage() {
  // Cancels the restore task and any save still in flight before the members they touch go away.
  tasks_.cancelAll();
}

engine::Task<void> WelcomePage::restore() {
  auto choices = flow_.ports().onboarding;
  std::optional<std::string> region, language;
  std::set<std::string> stored;
  std::exception_ptr error;
  try {
    // The three reads run one after another inside a single try, so any failure drops all three
    // stored values.
    region = co_await choices->getRegion();
    language = co_await choices->getLanguage();
    const auto list = co_await choices->getCategories();
    stored = std::set<std::string>(list.begin(), list.end());
  } catch (...) {
    error = std::current_exception();
  }
  // The task dies with the page, so reaching here means the page is still there.
  restored_ = true;
  if (error) {
    engine::log("[WelcomePage] Stored choices could not be read: " +
                engine::describeException(error));
    co_return;
  }
  const auto& keys = account::setupRegionKeys();
  // A stored region counts only if it is one of setupRegionKeys; an unknown key leaves region_ as
  // it is.
  if (region && std::find(keys.begin(), keys.end(), *region) != keys.end()) region_ = *region;
  // An empty stored language keeps the default "en". A restored language only moves the check
  // mark; it does not switch the locale.
  if (language && !language->empty()) language_ = *language;
  // A union, not a replacement: categories tapped while storage was still loading are kept.
  categories_.insert(stored.begin(), stored.end());
  refresh();
}

void WelcomePage::store(engine::Task<void> save, const char* what) {
  // The lambda has no captures, and the const char* becomes a std::string parameter, so the
  // coroutine frame holds its own copy of the name. Only std::exception failures are caught and
  // logged.
  tasks_.spawn([](engine::Task<void> task, std::string name) -> engine::Task<void> {
    try {
      co_await std::move(task);
    } catch (const std::exception& e) {
      engine::log("[WelcomePage] Could not store the " + name + ": " + e.what());
    }
  }(std::move(save), what));
}

void WelcomePage::selectRegion(const std::string& region) {
  // The local state and the screen change first; the store and the profile follow.
  region_ = region;
  refresh();
  if (flow_.ports().onboarding) store(flow_.ports().onboarding->saveRegion(region), "region");
  flow_.ports().sendProfile(SelectRegion{region});
}

void WelcomePage::selectLanguage(const std::string& code) {
  language_ = code;
  refresh();
  if (flow_.ports().onboarding) store(flow_.ports().onboarding->saveLanguage(code), "language");
  if (flow_.ports().cutPlayback) flow_.ports().cutPlayback();
  flow_.ports().setLanguage(localeFromLanguageCode(code));
  flow_.ports().sendProfile(SelectLanguage{code});
}

void WelcomePage::toggleCategory(const std::string& key) {
  // erase returns 0 when the key was absent, and then the key is inserted. For example, {a,b}
  // toggling b gives {a}, and toggling c gives {a,c}.
  if (!categories_.erase(key)) categories_.insert(key);
  refresh();
  flow_.ports().sendProfile(ToggleCategory{key});
  if (flow_.ports().onboarding) {
    // Stores the whole set after the toggle, in the set's sorted order, not just the one key.
    store(flow_.ports().onboarding->saveCategories(
              std::vector<std::string>(categories_.begin(), categories_.end())),
          "categories");
  }
}

bool WelcomePage::canProceed() const {
  // Step 0 needs only a region, since language_ always has a value. Step 1 needs at least
  // kMinCategories, for example 3.
  if (step_ == 0) return !region_.empty();
  return categories_.size() >= kMinCategories;
}

void WelcomePage::proceed() {
  if (!canProceed()) return;
  // At step 0 the button only advances to step 1. At step 1 it finishes the set-up and replaces
  // this page with the main screen.
  if (step_ == 0) {
    step_ = 1;
    refresh();
    return;
  }
  flow_.ports().sendProfile(FinishSetup{});
  flow_.navigator().replacePage(*this, flow_.makeMain(), PageTransition::fadeScale);
}

void WelcomePage::back() {
  if (step_ == 1) {
    step_ = 0;
    refresh();
    return;
  }
  // At step 0 the page removes itself only if there is a page below to return to.
  if (flow_.navigator().hasPageBelow(*this)) flow_.navigator().removePage(*this);
}

void WelcomePage::applyTexts() {
  const auto& t = flow_.texts();
  back_.setName(std::string(t.controlBack()));
  regionHeader_.setTexts(std::string(t.setupRegionTitle()),
                         std::string(t.setupRegionExplanation()));
  languageHeader_.setTexts(std::string(t.setupLanguageTitle()),
                           std::string(t.setupLanguageExplanation()));
  categoryHeader_.setTexts(std::string(t.setupCategoriesTitle()),
                           std::string(t.setupCategoriesExplanation()));
  regions_.setLabels([&t](const std::string& key) { return regionLabel(t, key); });
  languages_.setTexts(t);
  categoryGrid_.setLabels([&t](const std::string& key) { return categoryLabel(t, key); });
  refresh();
}

void WelcomePage::refresh() {
  const auto& t = flow_.texts();
  regions_.setSelected([this](const std::string& key) { return key == region_; });
  languages_.setSelected(language_);
  categoryGrid_.setSelected([this](const std::string& key) { return categories_.count(key) > 0; });
  steps_.set_visible_child(step_ == 0 ? static_cast<Gtk::Widget&>(stepRegion_)
                                      : static_cast<Gtk::Widget&>(stepCategories_));
  counter_.set_text(account::setupCounterText(t, categories_.size()));
  counter_.set_visible(step_ == 1);
  next_.setText(std::string(step_ == 0 ? t.setupContinue() : t.setupGetStarted()));
  // Passing 1.0 keeps a disabled button at full opacity; only the vt-account-main-off class and
  // insensitivity mark it as off.
  next_.setEnabled(canProceed(), 1.0);
  // The back arrow on the first step only leads somewhere when there is a screen below.
  back_.set_visible(step_ == 1 || flow_.navigator().hasPageBelow(*this));
}

}  // namespace vantrel
