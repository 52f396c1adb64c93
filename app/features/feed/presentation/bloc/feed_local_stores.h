#pragma once
// The feed controller's default view of the local stores: the finished-articles marks and the
// choices made during onboarding.

#include <optional>
#include <string>
#include <vector>

#include "app/features/feed/presentation/bloc/feed_bloc.h"

namespace vantrel::feed_local_stores {

ListenedIdsSource listenedIds();
engine::Task<std::vector<std::string>> onboardingCategories();
engine::Task<std::optional<std::string>> onboardingRegion();

}  // namespace vantrel::feed_local_stores
