#pragma once
// The service's own in-depth stories for the app language, newest published first. The list is
// the same for every listener. Once stories are shown, reloads replace them without passing
// through the loading state, and a failed reload keeps them.

#include <string>
#include <variant>
#include <vector>

#include "app/data/models/feed_item.h"
#include "app/data/repositories/app_repository.h"
#include "engine/bloc.h"

namespace vantrel {

struct LoadOriginals {
  std::string languageCode;
};
struct RefreshOriginals {
  std::string languageCode;
};
using OriginalsEvent = std::variant<LoadOriginals, RefreshOriginals>;

struct OriginalsInitial {
  bool operator==(const OriginalsInitial&) const = default;
};
struct OriginalsLoading {
  bool operator==(const OriginalsLoading&) const = default;
};
struct OriginalsLoaded {
  // Newest published first; items compare by identity.
  std::vector<FeedItemPtr> items;
  bool operator==(const OriginalsLoaded&) const = default;
};
struct OriginalsError {
  std::string message = "Could not load Originals.";
  bool operator==(const OriginalsError&) const = default;
};
using OriginalsState =
    std::variant<OriginalsInitial, OriginalsLoading, OriginalsLoaded, OriginalsError>;

class OriginalsBloc : public engine::Bloc<OriginalsEvent, OriginalsState> {
 public:
  static constexpr int kLimit = 40;

  // Default: AppRepository::instance().
  explicit OriginalsBloc(ContentRepositoryInterface* repository = nullptr);

  // A non-empty list is on screen.
  bool hasVisibleOriginals() const;

 protected:
  engine::Task<void> handle(OriginalsEvent event) override;

 private:
  engine::Task<void> load(std::string languageCode);

  ContentRepositoryInterface* repository_;
};

}  // namespace vantrel
