#pragma once
// Proof keys for the code exchange: a secret verifier that stays on this machine and the challenge
// derived from it that travels with the sign-in request.

#include <string>
#include <string_view>

namespace vantrel::pkce {

// 64 characters from [A-Za-z0-9._~-] drawn from the system's secure random source.
std::string generateVerifier();
// base64url without padding of SHA-256(verifier); the method is "s256".
std::string challengeFor(std::string_view verifier);
// Whether a text is a verifier the service accepts (43–128 characters of the allowed set).
bool isValidVerifier(std::string_view verifier);

}  // namespace vantrel::pkce
