#pragma once
// The listener's profile as the screens need it: name and e-mail, favourite categories, preferred
// region and language, and whether the first set-up is done. A signed-in listener's profile row is
// the source; a guest's choices live in the onboarding preferences. Every change is published at
// once and then saved to the right place.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/data/backend/auth_session.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/profile/presentation/bloc/onboarding_choices.h"
#include "engine/bloc.h"
#include "engine/stream.h"

namespace vantrel {

// The sixteen category keys in their fixed order.
const std::vector<std::string>& allCategoryKeys();

struct ProfileStateChange;

struct ProfileState {
  std::string userName = "Guest";
  std::string userEmail;
  std::vector<std::string> availableCategories = allCategoryKeys();
  // In the listener's order: as stored, new choices at the end.
  std::vector<std::string> selectedCategories;
  std::optional<std::string> preferredLanguage;
  std::optional<std::string> preferredRegion;
  bool isProfileLoaded = false;
  std::optional<std::string> errorMessage;
  bool hasCompletedSetup = false;

  // Fields not given keep their value; clearError removes the message (a given one is ignored). A
  // copy cannot remove a language or a region.
  ProfileState copyWith(const ProfileStateChange& change) const;

  bool operator==(const ProfileState&) const = default;
};

struct ProfileStateChange {
  std::optional<std::string> userName;
  std::optional<std::string> userEmail;
  std::optional<std::vector<std::string>> selectedCategories;
  std::optional<std::string> preferredLanguage;
  std::optional<std::string> preferredRegion;
  std::optional<bool> isProfileLoaded;
  std::optional<bool> hasCompletedSetup;
  std::optional<std::string> errorMessage;
  bool clearError = false;
};

struct LoadProfile {};
struct ResetProfile {};
struct ToggleCategory {
  std::string category;
};
struct SelectAllCategories {};
struct ClearAllCategories {};
struct UpdateProfile {
  std::string name;
  std::string email;
};
struct SelectRegion {
  std::string region;
};
struct SelectLanguage {
  std::string languageCode;
};
struct FinishSetup {};
struct ProfileErrorShown {};

using ProfileEvent =
    std::variant<LoadProfile, ResetProfile, ToggleCategory, SelectAllCategories, ClearAllCategories,
                 UpdateProfile, SelectRegion, SelectLanguage, FinishSetup, ProfileErrorShown>;

struct ProfileBlocDependencies {
  // Default: AppRepository::instance().
  AccountRepositoryInterface* repository = nullptr;
  // The auth service's state changes, replaying the latest. Default: the backend client's stream
  // (none when the client is not initialised; the profile then loads only on LoadProfile).
  engine::ReplayStream<AuthState>* authStates = nullptr;
  // Default: storedOnboardingChoices().
  std::shared_ptr<OnboardingChoices> onboarding;
};

class ProfileBloc final : public engine::Bloc<ProfileEvent, ProfileState> {
 public:
  // The set-up counts as done with this many categories (and a known language).
  static constexpr size_t kMinSetupCategories = 3;

  explicit ProfileBloc(ProfileBlocDependencies deps = {});
  ~ProfileBloc() override;

  void close() override;

 protected:
  engine::Task<void> handle(ProfileEvent event) override;

 private:
  engine::Task<void> load();
  engine::Task<ProfileState> readGuest();
  engine::Task<ProfileState> readSignedIn(User user);
  engine::Task<void> changeCategories(std::vector<std::string> next, std::string failurePrefix);
  engine::Task<void> saveCategories(std::vector<std::string> categories);
  engine::Task<void> updateProfile(UpdateProfile event);
  engine::Task<void> selectRegion(std::string region);
  engine::Task<void> selectLanguage(std::string code);
  engine::Task<void> finishSetup();
  bool signedIn() const;
  void onAuthState(const AuthState& state);

  struct PendingCategories {
    std::vector<std::string> categories;
    std::string failurePrefix;
  };
  std::optional<PendingCategories> pendingCategories_;
  // Whose profile the state shows (the user id, empty for a guest); none before the first load.
  std::optional<std::string> loadedFor_;
  bool categoryWriteRunning_ = false;
  AccountRepositoryInterface& repo_;
  std::shared_ptr<OnboardingChoices> onboarding_;
  engine::Subscription authSubscription_;
};

}  // namespace vantrel
