#pragma once
// Random tokens, digests and the PKCE S256 check used by the auth service.

#include <string>
#include <string_view>

namespace local_backend::auth {

// Unpadded base64url, the encoding of PKCE challenges and of the tokens handed out.
std::string base64UrlEncode(std::string_view bytes);

// Bytes from OpenSSL's CSPRNG; throws std::runtime_error when it cannot deliver.
std::string randomBytes(std::size_t count);
// A URL-safe token carrying `bytes` random bytes.
std::string randomToken(std::size_t bytes = 32);
// A version 4 UUID in its canonical lower-case text form.
std::string randomUuid();

// Lower-case hex SHA-256; the form in which tokens are stored, so the database never holds a
// token that could be replayed.
std::string sha256Hex(std::string_view data);

bool constantTimeEquals(std::string_view a, std::string_view b);

// 43–128 characters from [A-Za-z0-9._~-].
bool isValidPkceVerifier(std::string_view verifier);
// base64url(SHA-256(verifier)).
std::string pkceS256Challenge(std::string_view verifier);
// True when the verifier is well formed and hashes to the stored challenge.
bool pkceVerifierMatches(std::string_view verifier, std::string_view challenge);

}  // namespace local_backend::auth
