/*
 * Serves files from the configured media directory under `/object/public/`, for GET and HEAD only,
 * with JSON error bodies. `handle` checks the method and prefix, then `resolveMediaPath` decodes
 * the key segment by segment and canonicalizes it. The result is accepted only if it is a regular
 * file inside the canonical media root. `parseRange` reduces a single-range `Range` header to an
 * inclusive byte span or an unsatisfiable verdict, and `handle` reads just that span into the
 * body. `contentTypeFor` picks the media type from the file extension alone.
 */
#include "storage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "http_text.h"
#include "query_string.h"

namespace local_backend::storage {
namespace {

namespace fs = std::filesystem;

// Accepts only ASCII digits, with no sign or blanks. The 19-digit limit keeps the largest accepted
// value, 9,999,999,999,999,999,999, below 2^64, so the accumulation cannot overflow.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// `statusCode` is written as a string, for example "404".
HttpResponse storageError(int status, const std::string& error, const std::string& message) {
  HttpResponse res;
  res.status = status;
  res.headers["content-type"] = "application/json; charset=utf-8";
  nlohmann::ordered_json body;
  body["statusCode"] = std::to_string(status);
  body["error"] = error;
  body["message"] = message;
  res.body = body.dump();
  return res;
}

// Compares whole path components, so root /srv/media does not contain /srv/media2/x: "media"
// differs from "media2", although a string prefix test would match. A candidate with fewer
// components than root is never inside it.
bool isInside(const fs::path& root, const fs::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // a trailing separator in root
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

}  // namespace

// Returns `out` unchanged whenever the header is ignored. Examples with size 1000: "bytes=0-499"
// gives 0–499, "bytes=900-" gives 900–999, "bytes=500-2000" gives 500–999, "bytes=1000-" is
// unsatisfiable, and "bytes=5-3" is ignored.
RangeRequest parseRange(std::string_view header, std::uint64_t size) {
  RangeRequest out;
  header = trimBlanks(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size()) return out;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    // The unit is matched case-insensitively, so "Bytes=" is accepted.
    if (std::tolower(static_cast<unsigned char>(header[i])) != kUnit[i]) return out;
  }
  const std::string_view rangeText = trimBlanks(header.substr(kUnit.size()));
  if (rangeText.find(',') != std::string_view::npos) return out;  // several ranges: send it all
  const std::size_t dash = rangeText.find('-');
  if (dash == std::string_view::npos) return out;
  const std::string_view a = trimBlanks(rangeText.substr(0, dash));
  const std::string_view b = trimBlanks(rangeText.substr(dash + 1));
  if (a.empty()) {
    // Suffix range: the last N bytes.
    const auto n = parseNumber(b);
    if (!n) return out;
    // A zero-length suffix, or any suffix of an empty file, cannot be satisfied.
    if (*n == 0 || size == 0) {
      out.kind = RangeKind::unsatisfiable;
      return out;
    }
    out.kind = RangeKind::partial;
    // Examples with size 1000: "-200" gives 800–999, and "-5000" is clamped to the whole file,
    // 0–999.
    out.range = {size - std::min(*n, size), size - 1};
    return out;
  }
  const auto first = parseNumber(a);
  if (!first) return out;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!b.empty()) {
    const auto l = parseNumber(b);
    if (!l || *l < *first) return out;  // malformed: ignore the header
    last = std::min(*l, last);
  }
  // This also makes any range on an empty file unsatisfiable, because `first` can never be below a
  // size of 0.
  if (*first >= size) {
    out.kind = RangeKind::unsatisfiable;
    return out;
  }
  out.kind = RangeKind::partial;
  out.range = {*first, last};
  return out;
}

// The verdict starts as `badRequest` for a malformed key. It becomes `notFound` once the key is
// well formed, and `ok` only when it names a regular file inside the root.
ResolvedPath resolveMediaPath(const fs::path& mediaDir, std::string_view encodedPath) {
  ResolvedPath out;
  out.verdict = PathVerdict::badRequest;
  if (encodedPath.empty() || encodedPath.front() == '/') return out;
  fs::path relative;
  std::size_t start = 0;
  // Using `<=` gives a trailing slash an empty last segment, which is rejected: "a/" and "a//b"
  // are both `badRequest`.
  while (start <= encodedPath.size()) {
    std::size_t end = encodedPath.find('/', start);
    if (end == std::string_view::npos) end = encodedPath.size();
    const auto segment = decodePathSegment(encodedPath.substr(start, end - start));
    // Checking after decoding keeps "%2F", "%5C" or "%00" from adding a separator or a NUL, and
    // rejecting "." and ".." stops climbing before the filesystem is touched.
    if (!segment || segment->empty() || *segment == "." || *segment == ".." ||
        segment->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
      return out;
    }
    relative /= *segment;
    start = end + 1;
  }
  if (relative.empty()) return out;

  out.verdict = PathVerdict::notFound;
  std::error_code ec;
  // A missing media directory makes every object `notFound`.
  const fs::path root = fs::canonical(mediaDir, ec);
  if (ec) return out;
  const fs::path real = fs::canonical(root / relative, ec);
  // `canonical` resolves symlinks, so a link that points outside the root fails `isInside` and is
  // reported as `notFound`, as is a missing file or a directory.
  if (ec || !isInside(root, real) || !fs::is_regular_file(real, ec)) return out;
  out.verdict = PathVerdict::ok;
  out.file = real;
  return out;
}

// The extension is lowercased first, so "Song.MP3" maps to audio/mpeg. Unknown or missing
// extensions get application/octet-stream.
std::string contentTypeFor(const fs::path& file) {
  const std::string ext = lowerAscii(file.extension().string());
  if (ext == ".m4a" || ext == ".mp4") return "audio/mp4";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".ogg" || ext == ".oga") return "audio/ogg";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

HttpResponse handle(const HttpRequest& req, const GatewayConfig& cfg) {
  if (req.method != "GET" && req.method != "HEAD") {
    HttpResponse res = storageError(405, "method_not_allowed", "Only GET and HEAD are allowed");
    res.headers["allow"] = "GET, HEAD";
    return res;
  }
  constexpr std::string_view kPublic = "/object/public/";
  // Any path outside the public prefix gets the same 404 as a missing object.
  if (!req.path.starts_with(kPublic)) {
    return storageError(404, "not_found", "Object not found");
  }
  const ResolvedPath resolved =
      resolveMediaPath(cfg.mediaDir, std::string_view(req.path).substr(kPublic.size()));
  if (resolved.verdict == PathVerdict::badRequest) {
    return storageError(400, "invalid_key", "Invalid object path");
  }
  if (resolved.verdict == PathVerdict::notFound) {
    return storageError(404, "not_found", "Object not found");
  }

  std::error_code ec;
  const std::uint64_t size = fs::file_size(resolved.file, ec);
  // A file that vanished or became unreadable since it was resolved is reported as not found.
  if (ec) return storageError(404, "not_found", "Object not found");

  HttpResponse res;
  res.headers["content-type"] = contentTypeFor(resolved.file);
  res.headers["accept-ranges"] = "bytes";
  res.headers["cache-control"] = "max-age=3600";

  const auto rangeHeader = req.headers.find("range");
  RangeRequest range;
  // Without a `Range` header, `range` keeps its default kind and the whole file is sent with 200.
  if (rangeHeader != req.headers.end()) range = parseRange(rangeHeader->second, size);
  if (range.kind == RangeKind::unsatisfiable) {
    HttpResponse refused = storageError(416, "invalid_range", "Requested range not satisfiable");
    refused.headers["content-range"] = "bytes */" + std::to_string(size);
    refused.headers["accept-ranges"] = "bytes";
    return refused;
  }
  // An empty file gets span {0, 0}, but its length is forced to 0 below.
  ByteRange span{0, size == 0 ? 0 : size - 1};
  if (range.kind == RangeKind::partial) {
    span = range.range;
    res.status = 206;
    res.headers["content-range"] = "bytes " + std::to_string(span.first) + "-" +
                                   std::to_string(span.last) + "/" + std::to_string(size);
  } else {
    res.status = 200;
  }
  // Example: span 800–999 gives 999 - 800 + 1 = 200 bytes.
  const std::uint64_t length = size == 0 ? 0 : span.last - span.first + 1;
  // HEAD reads the same bytes; the server sends their length and drops the body.
  std::ifstream in(resolved.file, std::ios::binary);
  if (!in) return storageError(404, "not_found", "Object not found");
  // The whole span is read into memory as the response body.
  res.body.resize(length);
  in.seekg(static_cast<std::streamoff>(span.first));
  in.read(res.body.data(), static_cast<std::streamsize>(length));
  // A short read, for example when the file shrank after its size was taken, becomes a 500 rather
  // than a truncated body.
  if (static_cast<std::uint64_t>(in.gcount()) != length) {
    return storageError(500, "internal", "The object could not be read");
  }
  return res;
}

}  // namespace local_backend::storage
