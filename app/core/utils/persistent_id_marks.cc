#include "app/core/utils/persistent_id_marks.h"

#include "engine/preferences.h"

namespace vantrel {

PersistentIdMarks::PersistentIdMarks(std::string preferenceKey) : key_(std::move(preferenceKey)) {}

engine::Task<void> PersistentIdMarks::ensureLoaded() {
  if (loadStarted_) co_return;
  loadStarted_ = true;
  engine::Completer<void> done;
  loaded_ = done.future();
  co_await load(std::move(done));
}

engine::Task<void> PersistentIdMarks::load(engine::Completer<void> done) {
  const uint64_t generation = generation_;
  try {
    auto store = co_await engine::PreferenceStore::instance();
    if (generation != generation_) co_return;  // reset while reading: this read belongs to no one
    auto stored = store->getStringList(key_).value_or(std::vector<std::string>{});
    ids_.set(IdSet(stored));
    done.complete();
  } catch (...) {
    done.complete();
    throw;
  }
}

engine::Task<void> PersistentIdMarks::untilLoaded() {
  co_await ensureLoaded();
  // A call made while another caller's first read is in flight must not add to the still-empty
  // set: the write that follows would replace the stored marks with just the new one.
  if (loaded_ && !loaded_->isCompleted()) {
    auto pending = *loaded_;
    co_await pending;
  }
}

bool PersistentIdMarks::contains(const std::string& id) const {
  return !id.empty() && ids_.value().contains(id);
}

engine::Task<void> PersistentIdMarks::mark(std::string id) {
  if (id.empty()) co_return;
  co_await untilLoaded();
  if (ids_.value().contains(id)) co_return;
  ids_.set(ids_.value().with(id));
  auto store = co_await engine::PreferenceStore::instance();
  // The set as it is now, not as it was before the wait: a mark that overtook this one while the
  // store was opening is then written too, whichever write lands last.
  co_await store->setStringList(key_, ids_.value().inOrder());
}

void PersistentIdMarks::reset() {
  ++generation_;
  loadStarted_ = false;
  loaded_.reset();
  ids_.set(IdSet());
}

}  // namespace vantrel
