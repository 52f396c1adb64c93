#pragma once
// Where the auth service may send a browser, and building those addresses.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../http_types.h"

namespace local_backend::auth {

using Params = std::vector<std::pair<std::string, std::string>>;

// An entry matches the address exactly, or, when it ends in '*', as a prefix of it. The query and
// fragment of the address are ignored for exact entries. Addresses with blanks, control characters
// or backslashes never match (browsers read those in surprising ways).
bool isAllowedRedirect(std::string_view url, const std::vector<std::string>& allowList);

// The requested address when it is allowed, otherwise the site URL: the service never sends a
// browser to a host nobody configured.
std::string chooseRedirect(std::string_view requested, const GatewayConfig& cfg);

// Percent-encodes everything but the unreserved characters.
std::string urlEncode(std::string_view text);
std::string encodeParams(const Params& params);

// Adds parameters to the query of url (before any fragment).
std::string appendQuery(std::string_view url, const Params& params);
// Replaces the fragment of url with the given parameters.
std::string withFragment(std::string_view url, const Params& params);

}  // namespace local_backend::auth
