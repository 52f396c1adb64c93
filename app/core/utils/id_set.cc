/*
 * Builds ordered, duplicate-free id sets.
 */
#include "app/core/utils/id_set.h"

namespace vantrel {

IdSet::IdSet(const std::vector<std::string>& ids) {
  ordered_.reserve(ids.size());
  for (const auto& id : ids) {
    if (members_.insert(id).second) ordered_.push_back(id);
  }
}

IdSet IdSet::with(const std::string& id) const {
  IdSet next = *this;
  // The copy leaves this set unchanged.
  if (next.members_.insert(id).second) next.ordered_.push_back(id);
  return next;
}

}  // namespace vantrel
