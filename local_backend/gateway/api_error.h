#pragma once
// The REST service's error answer: {"code","details","hint","message"}, nulls where empty.

#include <optional>
#include <string>

#include "http_types.h"

namespace local_backend {

struct ApiError {
  int status = 400;
  std::string code;
  std::string message;
  std::optional<std::string> details;
  std::optional<std::string> hint;

  std::string toJson() const;
  HttpResponse toResponse() const;
};

// Status for a database error the way the REST service maps SQLSTATE classes. anonymous: the
// request ran as the anon role, which turns "insufficient privilege" into 401 instead of 403.
int statusForSqlState(const std::string& sqlState, bool anonymous);

}  // namespace local_backend
