#pragma once
// /storage/v1/object/public/<bucket>/<path>: files below the media directory, with byte ranges so
// that players can seek.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http_types.h"

namespace local_backend::storage {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

enum class RangeKind {
  whole,          // no Range header, or one we do not act on (several ranges, other units, junk)
  partial,        // one satisfiable range
  unsatisfiable,  // a well-formed range that lies wholly past the end: 416
};

struct RangeRequest {
  RangeKind kind = RangeKind::whole;
  ByteRange range;
};

// "bytes=0-99", "bytes=100-", "bytes=-500" against a file of `size` bytes. A last position past the
// end is clipped to the end.
RangeRequest parseRange(std::string_view header, std::uint64_t size);

enum class PathVerdict { ok, badRequest, notFound };

struct ResolvedPath {
  PathVerdict verdict = PathVerdict::notFound;
  std::filesystem::path file;
};

// encodedPath is the URL text after ".../public/", still percent-encoded ("bucket/dir/a%20b.m4a").
// Refused with badRequest: empty, broken escapes, "." or ".." segments, empty segments, NUL or
// backslash, an encoded '/'. notFound: no such regular file, or a file whose real location (after
// symlinks) is outside the media directory.
ResolvedPath resolveMediaPath(const std::filesystem::path& mediaDir, std::string_view encodedPath);

std::string contentTypeFor(const std::filesystem::path& file);

// req.path is below /storage/v1 ("/object/public/narration/…").
HttpResponse handle(const HttpRequest& req, const GatewayConfig& cfg);

}  // namespace local_backend::storage
