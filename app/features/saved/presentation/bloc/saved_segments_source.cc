/*
 * Gives the saved controller a SavedSegmentsSource that passes load, save and remove straight to
 * the process-wide SavedSegmentsStore and returns the store's task unchanged.
 */
#include "app/features/saved/presentation/bloc/saved_segments_source.h"

#include "app/data/repositories/saved_segments_store.h"

namespace vantrel {
namespace {

class StoreSegments final : public SavedSegmentsSource {
 public:
  engine::Task<std::vector<DailySegment>> load() override {
    return SavedSegmentsStore::instance().load();
  }
  engine::Task<void> save(DailySegment segment) override {
    return SavedSegmentsStore::instance().save(std::move(segment));
  }
  engine::Task<void> remove(std::string id) override {
    return SavedSegmentsStore::instance().remove(std::move(id));
  }
};

}  // namespace

// Each call makes a new forwarding object. The objects share state only through the store
// singleton.
std::shared_ptr<SavedSegmentsSource> sharedSavedSegments() {
  return std::make_shared<StoreSegments>();
}

}  // namespace vantrel
