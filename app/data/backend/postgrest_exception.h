#pragma once
// Errors of the REST interface, with the fields of its error body.

#include <optional>
#include <stdexcept>
#include <string>

namespace vantrel {

class PostgrestException : public std::runtime_error {
 public:
  PostgrestException(std::string message, std::string code, std::optional<std::string> details,
                     std::optional<std::string> hint, int status)
      : std::runtime_error(message),
        message_(std::move(message)),
        code_(std::move(code)),
        details_(std::move(details)),
        hint_(std::move(hint)),
        status_(status) {}

  const std::string& message() const { return message_; }
  // "PGRST116", a Postgres SQLSTATE such as "23505", or empty when the body had none.
  const std::string& code() const { return code_; }
  const std::optional<std::string>& details() const { return details_; }
  const std::optional<std::string>& hint() const { return hint_; }
  // The HTTP status of the answer.
  int status() const { return status_; }

 private:
  std::string message_;
  std::string code_;
  std::optional<std::string> details_;
  std::optional<std::string> hint_;
  int status_;
};

// single() got zero or several rows (code PGRST116).
class PostgrestNotSingleRowException : public PostgrestException {
 public:
  using PostgrestException::PostgrestException;
};

}  // namespace vantrel
