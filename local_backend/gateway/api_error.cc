/*
 * Turns a failed request into the REST service's JSON error answer and maps database SQLSTATE
 * codes to HTTP statuses. toResponse wraps toJson's body with the status and a JSON content type.
 * statusForSqlState checks exact codes first and then falls back to the two-character class, so a
 * specific code wins over its class's rule.
 */
#include "api_error.h"

#include <nlohmann/json.hpp>

namespace local_backend {

std::string ApiError::toJson() const {
  // ordered_json keeps insertion order, so the keys come out as code, details, hint, message; an
  // empty optional becomes JSON null.
  nlohmann::ordered_json body;
  body["code"] = code;
  body["details"] = details ? nlohmann::ordered_json(*details) : nlohmann::ordered_json(nullptr);
  body["hint"] = hint ? nlohmann::ordered_json(*hint) : nlohmann::ordered_json(nullptr);
  body["message"] = message;
  // Compact output; with the replace handler, invalid UTF-8 in a message becomes U+FFFD instead of
  // making dump throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpResponse ApiError::toResponse() const {
  HttpResponse res;
  res.status = status;
  res.headers["content-type"] = "application/json; charset=utf-8";
  res.body = toJson();
  return res;
}

// A code shorter than two characters gives a shorter cls and ends at 400. Example: "42P01" hits
// its exact rule (404), "08006" falls to class "08" (503), and "22P02" matches nothing (400).
int statusForSqlState(const std::string& s, bool anonymous) {
  const auto cls = s.substr(0, 2);
  // Exact codes come before the class rules, so "53400" gives 500 and "57014" gives 504 even
  // though their classes map to 503 and 500.
  if (s == "42501") return anonymous ? 401 : 403;  // insufficient_privilege
  if (s == "23503" || s == "23505") return 409;    // foreign key, unique
  if (s == "25006") return 405;                    // write inside a read-only transaction
  if (s == "42883" || s == "42P01") return 404;    // undefined function / table
  if (s == "P0001") return 400;                    // raise exception
  if (s == "53400") return 500;
  if (s == "57014") return 504;  // statement cancelled by its time-out
  if (cls == "08" || cls == "53") return 503;
  if (cls == "0L" || cls == "0P" || cls == "28") return 403;
  if (cls == "54") return 413;
  if (cls == "09" || cls == "25" || cls == "2D" || cls == "38" || cls == "39" || cls == "3B" ||
      cls == "40" || cls == "55" || cls == "57" || cls == "58" || cls == "F0" || cls == "HV" ||
      cls == "P0" || cls == "XX") {
    return 500;
  }
  return 400;
}

}  // namespace local_backend
