#pragma once
// An immutable set of article ids that remembers the order in which ids were added. The listened
// and read marks are held as one of these inside an engine::Observable: a change builds a new set
// and replaces the old one, so a listener can keep the value it was handed.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantrel {

class IdSet {
 public:
  IdSet() = default;
  // Duplicates after the first occurrence are dropped.
  explicit IdSet(const std::vector<std::string>& ids);

  bool contains(const std::string& id) const { return members_.count(id) > 0; }
  size_t size() const { return ordered_.size(); }
  bool empty() const { return ordered_.empty(); }
  // The ids in the order they were added.
  const std::vector<std::string>& inOrder() const { return ordered_; }
  auto begin() const { return ordered_.begin(); }
  auto end() const { return ordered_.end(); }

  // A new set: this one plus id at the end (the same members when id is already in).
  IdSet with(const std::string& id) const;

  // Equal when they hold the same ids, whatever the order.
  bool operator==(const IdSet& other) const { return members_ == other.members_; }

 private:
  std::vector<std::string> ordered_;
  std::unordered_set<std::string> members_;
};

}  // namespace vantrel
