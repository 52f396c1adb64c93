#pragma once
// HS256 JSON Web Tokens as the hosted auth service issues them.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace local_backend::jwt {

std::string sign(const nlohmann::json& claims, const std::string& secret);

enum class VerifyError { none, malformed, badSignature, expired };

struct Verified {
  VerifyError error = VerifyError::none;
  nlohmann::json claims;  // set when error == none
};

// Checks shape, algorithm (HS256 only), signature (constant-time) and "exp" against now.
Verified verify(const std::string& token, const std::string& secret, long long nowUnixSeconds);

}  // namespace local_backend::jwt
