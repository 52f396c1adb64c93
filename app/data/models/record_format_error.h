#pragma once
#include <stdexcept>
#include <string>

namespace vantrel {

// A backend row or stored map that cannot be turned into a record. field() names the offending key
// (empty when the row as a whole is the problem, e.g. it is not an object).
class RecordFormatError : public std::runtime_error {
 public:
  RecordFormatError(std::string field, const std::string& message)
      : std::runtime_error(message), field_(std::move(field)) {}

  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

}  // namespace vantrel
