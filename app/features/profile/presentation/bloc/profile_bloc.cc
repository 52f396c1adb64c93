/*
 * Keeps the profile state for either a signed-in account or a guest. Events arrive through handle;
 * each change is emitted first and then written to the repository when signed in, or to the
 * onboarding choices otherwise. Session events from the auth stream enqueue LoadProfile or
 * ResetProfile. loadedFor_ records whose profile was last read, so a failed reload can keep those
 * values. Category writes go through pendingCategories_ and categoryWriteRunning_, so that after a
 * write finishes only the newest selection is sent.
 */
#include "app/features/profile/presentation/bloc/profile_bloc.h"

#include <algorithm>

#include "app/core/utils/text.h"
#include "app/data/backend/backend_client.h"
#include "app/data/models/profile_model.h"
#include "app/data/models/vocabulary.h"
#include "engine/log.h"
#include "engine/outcome.h"
#include "engine/overloaded.h"

namespace vantrel {
namespace {

std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

std::string beforeAt(const std::string& email) {
  // Keeps everything before the first '@'. With no '@', find returns npos and the whole string is
  // kept.
  return email.substr(0, email.find('@'));
}

std::string metadataText(const nlohmann::json& metadata, const char* key) {
  // Non-object metadata, a missing key or a non-string value all give "". The result is trimmed,
  // so whitespace counts as empty.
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

// Stock names that readSignedIn replaces with displayNameOf.
bool isPlaceholderName(const std::string& name) {
  return name.empty() || name == "Guest" || name == "User" || name == "New User";
}

// The stored flag wins. Otherwise the set-up counts as done once there are at least
// kMinSetupCategories categories and any language has been chosen.
bool setupDone(bool storedFlag, const std::vector<std::string>& categories,
               const std::optional<std::string>& language) {
  return storedFlag ||
         (categories.size() >= ProfileBloc::kMinSetupCategories && language.has_value());
}

// Null when the backend is not initialised, and then the bloc subscribes to nothing.
engine::ReplayStream<AuthState>* defaultAuthStates() {
  if (!BackendClient::isInitialized()) return nullptr;
  return &BackendClient::instance().auth().onAuthStateChange();
}

}  // namespace

// Built once from kArticleCategoryKeys and shared by every caller.
const std::vector<std::string>& allCategoryKeys() {
  static const std::vector<std::string> keys(kArticleCategoryKeys.begin(),
                                             kArticleCategoryKeys.end());
  return keys;
}

// Unset fields keep their current values. clearError wins over errorMessage when both are given.
// availableCategories is reset to the full key list on every copy.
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

// A missing repository falls back to the AppRepository instance, and missing onboarding falls back
// to the stored preferences.
ProfileBloc::ProfileBloc(ProfileBlocDependencies deps)
    : Bloc(ProfileState{}),
      repo_(deps.repository ? *deps.repository : AppRepository::instance()),
      onboarding_(deps.onboarding ? std::move(deps.onboarding) : storedOnboardingChoices()) {
  auto* states = deps.authStates ? deps.authStates : defaultAuthStates();
  if (states) {
    // The callback captures this, so the subscription is cancelled in both close and the
    // destructor.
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

// Any session that may carry a different user reloads; sign-out resets. The other events leave the
// state alone.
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
  co_await std::visit(
      engine::Overloaded{
          [&](LoadProfile&) { return load(); },
          [&](ResetProfile&) -> engine::Task<void> {
            // Clearing the owner stops a later failed load from keeping the previous account's
            // profile.
            loadedFor_.reset();
            emit(ProfileState{});
            co_return;
          },
          [&](ToggleCategory& toggle) {
            // The listener's order stays: a removal closes the gap, a new choice goes last.
            auto next = state().selectedCategories;
            if (auto it = std::find(next.begin(), next.end(), toggle.category); it != next.end()) {
              next.erase(it);
            } else {
              next.push_back(toggle.category);
            }
            return changeCategories(std::move(next), "Category persistence failed: ");
          },
          [&](SelectAllCategories&) {
            return changeCategories(allCategoryKeys(), "Select all categories failed: ");
          },
          [&](ClearAllCategories&) {
            return changeCategories({}, "Clear all categories failed: ");
          },
          [&](UpdateProfile& update) { return updateProfile(std::move(update)); },
          [&](SelectRegion& region) { return selectRegion(std::move(region.region)); },
          [&](SelectLanguage& language) {
            return selectLanguage(std::move(language.languageCode));
          },
          [&](FinishSetup&) { return finishSetup(); },
          [&](ProfileErrorShown&) -> engine::Task<void> {
            emit(state().copyWith({.clearError = true}));
            co_return;
          },
      },
      event);
}

// ---- loading --------------------------------------------------------------------------------

engine::Task<void> ProfileBloc::load() {
  // The state and owner from before the load are kept for the failure path below.
  const ProfileState before = state();
  const std::optional<std::string> beforeOwner = loadedFor_;
  emit(state().copyWith({.isProfileLoaded = false}));
  std::exception_ptr error;
  std::optional<User> user;
  try {
    user = repo_.currentUser();
    ProfileState loaded = user ? co_await readSignedIn(*user) : co_await readGuest();
    // A guest is recorded as the empty-string owner, which tells it apart from any account id.
    loadedFor_ = user ? user->id : std::string();
    emit(std::move(loaded));
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  const std::string what = engine::describeException(error);
  engine::logWithStack("Auth failure: " + what);
  const std::string message = "Profile could not be loaded: " + what;

  // A profile that could not be read is not replaced by made-up values: those would send a
  // listener who finished the set-up back to it, switch the interface language and be written
  // back with the next change. The last profile of this listener stays; the next session event
  // reads again.
  const std::string owner = user ? user->id : std::string();
  // Example: a failed refresh for the same user keeps the earlier profile and adds the message. A
  // first load, or a load for a different user, falls through.
  if (before.isProfileLoaded && beforeOwner == owner) {
    emit(before.copyWith({.errorMessage = message}));
    co_return;
  }
  // Nothing known yet: no choices at all, and the set-up screen is not shown on a guess.
  const std::string email = user && user->email ? *user->email : "";
  ProfileState unknown;
  unknown.userName = email.empty() ? "User" : beforeAt(email);
  unknown.userEmail = email;
  unknown.isProfileLoaded = true;
  // Set to true, so the set-up screen is not forced on the listener.
  unknown.hasCompletedSetup = true;
  unknown.errorMessage = message;
  loadedFor_.reset();
  emit(std::move(unknown));
}

engine::Task<ProfileState> ProfileBloc::readGuest() {
  // A copy of the shared pointer keeps the onboarding object alive across the awaits.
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
  // Removes duplicates and keeps the first-seen order.
  for (const auto& key : profile.categories) {
    if (std::find(s.selectedCategories.begin(), s.selectedCategories.end(), key) ==
        s.selectedCategories.end()) {
      s.selectedCategories.push_back(key);
    }
  }
  // An empty name becomes "User", which is a placeholder, so the next line replaces it with the
  // account's name.
  s.userName = profile.name.empty() ? "User" : profile.name;
  if (isPlaceholderName(s.userName)) s.userName = displayNameOf(user);
  if (s.userEmail.empty() && user.email) s.userEmail = *user.email;
  s.isProfileLoaded = true;
  s.hasCompletedSetup =
      setupDone(profile.hasCompletedSetup, s.selectedCategories, s.preferredLanguage);
  co_return s;
}

// ---- changes --------------------------------------------------------------------------------

engine::Task<void> ProfileBloc::changeCategories(std::vector<std::string> next,
                                                 std::string failurePrefix) {
  // Emitted before the write, so the screen shows the choice at once.
  emit(state().copyWith({.selectedCategories = next, .isProfileLoaded = true}));
  // One write at a time, always of the newest choice: quick taps would otherwise race each other
  // to the backend, and an older set arriving last would undo the newer ones.
  pendingCategories_ = PendingCategories{std::move(next), std::move(failurePrefix)};
  // While a write is running, that loop picks up the pending set when its current write ends.
  if (categoryWriteRunning_) co_return;
  categoryWriteRunning_ = true;
  // Example: taps A, B and C in quick succession. A is written; B and C each replace the pending
  // set; after A only C is written. A failure logs and sets the error, and the loop carries on
  // with any newer set.
  while (pendingCategories_) {
    PendingCategories write = std::move(*pendingCategories_);
    pendingCategories_.reset();
    std::exception_ptr error =
        (co_await engine::attempt(saveCategories(std::move(write.categories)))).error();
    if (!error) continue;
    const std::string message = write.failurePrefix + engine::describeException(error);
    engine::log(message);
    emit(state().copyWith({.errorMessage = message}));
  }
  categoryWriteRunning_ = false;
}

engine::Task<void> ProfileBloc::saveCategories(std::vector<std::string> categories) {
  if (signedIn()) {
    // The row carries two generations of the column and the profile is read from "categories"
    // first; writing only one of them would lose the choice at the next load.
    const std::vector<std::string>& list = categories;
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
  // The optimistic name is not reverted when the write fails; only the error is set.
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
  engine::logWithStack("Profile update failed: " + what, engine::StackPlacement::below);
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
    // The app language is persisted in both cases; guests also store it in the onboarding choices.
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
  // Below the minimum the call does nothing and sets no error.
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
