#pragma once
// Reads gateway.json (written by local_backend/run; format in local_backend/README.md).

#include <filesystem>
#include <string>

#include "http_types.h"

namespace local_backend {

// Throws std::runtime_error naming the file and the missing or mistyped key. The JWT secret is read
// from the file that "jwtSecretFile" names (trailing white space removed); an empty secret is
// refused, so the gateway never runs with a guessable key.
GatewayConfig loadConfig(const std::filesystem::path& file);

}  // namespace local_backend
