#pragma once
// The machinery behind the listened and the read marks: a process-wide observable id set that is
// loaded once from a list-of-texts preference and written back whole after every addition. Marks
// are never removed.

#include <optional>
#include <string>

#include "app/core/utils/id_set.h"
#include "engine/completer.h"
#include "engine/observable.h"
#include "engine/task.h"

namespace vantrel {

class PersistentIdMarks {
 public:
  explicit PersistentIdMarks(std::string preferenceKey);

  engine::Observable<IdSet>& ids() { return ids_; }
  const std::string& preferenceKey() const { return key_; }

  // The first call sets the loaded flag before reading, then replaces the set with the stored
  // list; every later call returns at once, also while that first read is still going on.
  engine::Task<void> ensureLoaded();
  // False for an empty id.
  bool contains(const std::string& id) const;
  // Adds the id (nothing for an empty or known id) and writes the whole set in insertion order.
  engine::Task<void> mark(std::string id);

  // Back to the state of a fresh process (tests).
  void reset();

 private:
  engine::Task<void> load(engine::Completer<void> done);
  // Resolves once the stored list has been read (or the read failed).
  engine::Task<void> untilLoaded();

  std::string key_;
  engine::Observable<IdSet> ids_;
  bool loadStarted_ = false;
  std::optional<engine::Future<void>> loaded_;
  uint64_t generation_ = 0;
};

}  // namespace vantrel
