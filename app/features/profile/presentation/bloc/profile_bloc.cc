#include "app/features/profile/presentation/bloc/profile_bloc.h"



#include "app/core/utils/text.h"
#include "app/data/backend/backend_client.h"
#include "app/data/models/profile_model.h"
#include "app/data/models/vocabulary.h"
#include "engine/log.h"

namespace vantrel {
namespace {


std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

std::string beforeAt(const std::string& email) {
  return email.substr(0, email.find('@'));
}

std::string metadataText(const nlohmann::json& metadata, const char* key) {
  if (!metadata.is_object()) return "";
  auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return "";
  return text::trim(it->get<std::string>());
}

// The name to show when the profile has none of its own: the account's name, its full name, the
// mailbox part of the e-mail, or "User".
std::string displayNameOf(const User& user) {
  if (auto name = metadataText(user.userMetadata, "name"); !name.empty()) return name;
  if (auto full = metadataText(user.userMetadata, "full_name"); !full.empty()) return full;
  if (user.email && !user.email->empty()) return beforeAt(*user.email);
  return "User";
}

bool isPlaceholderName(const std::string& name) {
  return name.empty() || name == "Guest" || name == "User" || name == "New User";
}

bool setupDone(bool storedFlag, const std::set<std::string>& categories,
               const std::optional<std::string>& language) {
  return storedFlag ||
         (categories.size() >= ProfileBloc::kMinSetupCategories && language.has_value());
}

engine::ReplayStream<AuthState>* defaultAuthStates() {
  if (!BackendClient::isInitialized()) return nullptr;
  return &BackendClient::instance().auth().onAuthStateChange();
}

}  // namespace

const std::vector<std::string>& allCategoryKeys() {
  static const std::vector<std::string> keys(kArticleCategoryKeys.begin(),
                                             kArticleCategoryKeys.end());
  return keys;
}

ProfileState ProfileState::copyWith(const ProfileStateChange& c) const {
  ProfileState next = *this;
  if (c.userName) next.userName = *c.userName;
  if (c.userEmail) next.userEmail = *c.userEmail;
  if (c.selectedCategories) next.selectedCategories = *c.selectedCategories;
  if (c.preferredLanguage) next.preferredLanguage = c.preferredLanguage;
  if (c.preferredRegion) next.preferredRegion = c.preferredRegion;
  if (c.isProfileLoaded) next.isProfileLoaded = *c.isProfileLoaded;
  if (c.hasCompletedSetup) next.hasCompletedSetup = *c.hasCompletedSetup;
  if (c.clearError) {
    next.errorMessage.reset();
  } else if (c.errorMessage) {
    next.errorMessage = c.errorMessage;
  }
  next.availableCategories = allCategoryKeys();
  return next;
}

ProfileBloc::ProfileBloc(ProfileBlocDependencies deps)
    : Bloc(ProfileState{}),
      repo_(deps.repository ? *deps.repository : AppRepository::instance()),
      onboarding_(deps.onboarding ? std::move(deps.onboarding) : storedOnboardingChoices()) {
  auto* states = deps.authStates ? deps.authStates : defaultAuthStates();
  if (states) {
    authSubscription_ = states->listen([this](const AuthState& s) { onAuthState(s); });
  }
}

ProfileBloc::~ProfileBloc() {
  authSubscription_.cancel();
}

void ProfileBloc::close() {
  authSubscription_.cancel();
  Bloc::close();
}

void ProfileBloc::onAuthState(const AuthState& state) {
  switch (state.event) {
    case AuthChangeEvent::initialSession:
    case AuthChangeEvent::signedIn:
    case AuthChangeEvent::tokenRefreshed:
    case AuthChangeEvent::userUpdated:
      add(LoadProfile{});
      break;
    case AuthChangeEvent::signedOut:
      add(ResetProfile{});
      break;
    case AuthChangeEvent::passwordRecovery:
    case AuthChangeEvent::userDeleted:
    case AuthChangeEvent::mfaChallengeVerified:
      break;
  }
}

bool ProfileBloc::signedIn() const {
  return repo_.currentUser().has_value();
}

engine::Task<void> ProfileBloc::handle(ProfileEvent event) {
  if (std::holds_alternative<LoadProfile>(event)) {
    co_await load();
  } else if (std::holds_alternative<ResetProfile>(event)) {
    emit(ProfileState{});
  } else if (auto* toggle = std::get_if<ToggleCategory>(&event)) {
    auto next = state().selectedCategories;
    if (!next.erase(toggle->category)) next.insert(toggle->category);
    co_await changeCategories(std::move(next), "Category persistence failed: ");
  } else if (std::holds_alternative<SelectAllCategories>(event)) {
    const auto& all = allCategoryKeys();
    co_await changeCategories(std::set<std::string>(all.begin(), all.end()),
                              "Select all categories failed: ");
  } else if (std::holds_alternative<ClearAllCategories>(event)) {
    co_await changeCategories({}, "Clear all categories failed: ");
  } else if (auto* update = std::get_if<UpdateProfile>(&event)) {
    co_await updateProfile(std::move(*update));
  } else if (auto* region = std::get_if<SelectRegion>(&event)) {
    co_await selectRegion(std::move(region->region));
  } else if (auto* language = std::get_if<SelectLanguage>(&event)) {
    co_await selectLanguage(std::move(language->languageCode));
  } else if (std::holds_alternative<FinishSetup>(event)) {
    co_await finishSetup();
  } else if (std::holds_alternative<ProfileErrorShown>(event)) {
    emit(state().copyWith({.clearError = true}));
  }
}

// ---- loading --------------------------------------------------------------------------------

engine::Task<void> ProfileBloc::load() {
  emit(state().copyWith({.isProfileLoaded = false}));
  std::exception_ptr error;
  try {
    auto user = repo_.currentUser();
    ProfileState loaded = user ? co_await readSignedIn(*user) : co_await readGuest();
    emit(std::move(loaded));
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  engine::log("Auth failure: " + engine::describeException(error) + ", stack: " + engine::stackTrace());

  // A failed load still ends loaded, with the set-up not done, so no screen waits for ever.
  std::optional<User> user;
  try {
    user = repo_.currentUser();
  } catch (...) {
  }
  const std::string email = user && user->email ? *user->email : "";
  ProfileState fallback;
  fallback.userName = email.empty() ? "User" : beforeAt(email);
  fallback.userEmail = email;
  fallback.isProfileLoaded = true;
  emit(std::move(fallback));
}

engine::Task<ProfileState> ProfileBloc::readGuest() {
  auto onboarding = onboarding_;
  ProfileState s;
  s.preferredRegion = co_await onboarding->getRegion();
  s.preferredLanguage = co_await onboarding->getLanguage();
  s.selectedCategories = co_await onboarding->getCategories();
  const bool storedFlag = co_await onboarding->isSetupCompleted();
  s.userName = "Guest";
  s.userEmail = "";
  s.isProfileLoaded = true;
  s.hasCompletedSetup = setupDone(storedFlag, s.selectedCategories, s.preferredLanguage);
  co_return s;
}

engine::Task<ProfileState> ProfileBloc::readSignedIn(User user) {
  const auto map = co_await repo_.ensureProfile(user);
  const ProfileModel profile = ProfileModel::fromJson(nlohmann::json(map));
  ProfileState s;
  s.userEmail = !profile.email.empty() ? profile.email : user.email.value_or("");
  s.preferredLanguage = nonEmpty(profile.language);
  s.preferredRegion = nonEmpty(profile.region);
  s.selectedCategories =
      std::set<std::string>(profile.categories.begin(), profile.categories.end());
  s.userName = profile.name.empty() ? "User" : profile.name;
  if (isPlaceholderName(s.userName)) s.userName = displayNameOf(user);
  if (s.userEmail.empty() && user.email) s.userEmail = *user.email;
  s.isProfileLoaded = true;
  s.hasCompletedSetup =
      setupDone(profile.hasCompletedSetup, s.selectedCategories, s.preferredLanguage);
  co_return s;
}

// ---- changes --------------------------------------------------------------------------------

engine::Task<void> ProfileBloc::changeCategories(std::set<std::string> next,
                                                 std::string failurePrefix) {
  emit(state().copyWith({.selectedCategories = next, .isProfileLoaded = true}));
  // One write at a time, always of the newest choice: quick taps would otherwise race each other
  // to the backend, and an older set arriving last would undo the newer ones.
  pendingCategories_ = PendingCategories{std::move(next), std::move(failurePrefix)};
  if (categoryWriteRunning_) co_return;
  categoryWriteRunning_ = true;
  while (pendingCategories_) {
    PendingCategories write = std::move(*pendingCategories_);
    pendingCategories_.reset();
    std::exception_ptr error;
    try {
      co_await saveCategories(std::move(write.categories));
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) continue;
    const std::string message = write.failurePrefix + engine::describeException(error);
    engine::log(message);
    emit(state().copyWith({.errorMessage = message}));
  }
  categoryWriteRunning_ = false;
}

engine::Task<void> ProfileBloc::saveCategories(std::set<std::string> categories) {
  if (signedIn()) {
    // The row carries two generations of the column and the profile is read from "categories"
    // first; writing only one of them would lose the choice at the next load.
    const std::vector<std::string> list(categories.begin(), categories.end());
    nlohmann::ordered_json fields;
    fields["selected_categories"] = list;
    fields["categories"] = list;
    co_await repo_.upsertProfile(std::move(fields));
  } else {
    auto onboarding = onboarding_;
    co_await onboarding->saveCategories(std::move(categories));
  }
}

engine::Task<void> ProfileBloc::updateProfile(UpdateProfile event) {
  emit(state().copyWith({.userName = event.name, .userEmail = event.email}));
  std::exception_ptr error;
  try {
    // The e-mail belongs to the account and changes only through its own confirmation. The name
    // is read from "full_name" first, so both columns carry it.
    co_await repo_.upsertProfile(
        nlohmann::ordered_json{{"name", event.name}, {"full_name", event.name}});
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  const std::string what = engine::describeException(error);
  engine::log("Profile update failed: " + what + "\n" + engine::stackTrace());
  emit(state().copyWith({.errorMessage = "Profile update failed: " + what}));
}

engine::Task<void> ProfileBloc::selectRegion(std::string region) {
  emit(state().copyWith({.preferredRegion = region}));
  std::exception_ptr error;
  try {
    if (signedIn()) {
      co_await repo_.upsertProfile(nlohmann::ordered_json{{"preferred_region", region}});
    } else {
      auto onboarding = onboarding_;
      co_await onboarding->saveRegion(region);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  const std::string message = "Region persistence failed: " + engine::describeException(error);
  engine::log(message);
  emit(state().copyWith({.errorMessage = message}));
}

engine::Task<void> ProfileBloc::selectLanguage(std::string code) {
  emit(state().copyWith({.preferredLanguage = code}));
  std::exception_ptr error;
  try {
    co_await repo_.persistAppLanguage(code);
    if (!signedIn()) {
      auto onboarding = onboarding_;
      co_await onboarding->saveLanguage(code);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  const std::string message = "Language persistence failed: " + engine::describeException(error);
  engine::log(message);
  emit(state().copyWith({.errorMessage = message}));
}

engine::Task<void> ProfileBloc::finishSetup() {
  if (state().selectedCategories.size() < kMinSetupCategories) co_return;
  emit(state().copyWith({.hasCompletedSetup = true}));
  std::exception_ptr error;
  try {
    if (signedIn()) {
      co_await repo_.upsertProfile(nlohmann::ordered_json{{"has_completed_setup", true}});
    } else {
      auto onboarding = onboarding_;
      co_await onboarding->saveSetupCompleted();
    }
  } catch (...) {
    error = std::current_exception();
  }
  // The listener is already past the set-up screen; a failed save only costs a repeat next time.
  if (error) engine::log("Finish setup failed: " + engine::describeException(error));
}

}  // namespace vantrel
