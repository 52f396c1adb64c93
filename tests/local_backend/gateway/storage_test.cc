// Byte ranges, content types and the refusal of paths that leave the media directory.

#include "storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace local_backend::storage {
namespace {

namespace fs = std::filesystem;

// parseRange reads one Range header against a file size. A partial result holds inclusive first
// and last offsets; unsatisfiable leads to 416; whole means the header is ignored. For example,
// "-500" on 1000 bytes is the last 500 bytes, 500..999. A start at or past the size, a zero-length
// suffix, or any range on an empty file is unsatisfiable. The unit word matches in either case,
// and blanks are tolerated.
TEST(Range, SingleRangesAgainstAFileSize) {
  struct Case {
    const char* header;
    std::uint64_t size;
    RangeKind kind;
    std::uint64_t first, last;
  } cases[] = {
      {"bytes=0-99", 1000, RangeKind::partial, 0, 99},
      {"bytes=0-0", 1000, RangeKind::partial, 0, 0},
      {"bytes=100-", 1000, RangeKind::partial, 100, 999},
      {"bytes=0-", 1000, RangeKind::partial, 0, 999},
      {"bytes=-500", 1000, RangeKind::partial, 500, 999},
      {"bytes=-5000", 1000, RangeKind::partial, 0, 999},       // longer suffix: the whole file
      {"bytes=900-5000", 1000, RangeKind::partial, 900, 999},  // end clipped
      {"bytes=999-999", 1000, RangeKind::partial, 999, 999},
      {"Bytes=1-2", 1000, RangeKind::partial, 1, 2},
      {" bytes= 1 - 2 ", 1000, RangeKind::partial, 1, 2},
      {"bytes=1000-", 1000, RangeKind::unsatisfiable, 0, 0},
      {"bytes=1000-2000", 1000, RangeKind::unsatisfiable, 0, 0},
      {"bytes=-0", 1000, RangeKind::unsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeKind::unsatisfiable, 0, 0},
      {"bytes=-1", 0, RangeKind::unsatisfiable, 0, 0},
      // Not acted on: the whole file is sent with 200.
      {"", 1000, RangeKind::whole, 0, 0},
      {"bytes=5-2", 1000, RangeKind::whole, 0, 0},
      {"bytes=0-1,5-6", 1000, RangeKind::whole, 0, 0},
      {"items=0-1", 1000, RangeKind::whole, 0, 0},
      {"bytes=a-b", 1000, RangeKind::whole, 0, 0},
      {"bytes=-", 1000, RangeKind::whole, 0, 0},
      {"bytes=1", 1000, RangeKind::whole, 0, 0},
      {"bytes=99999999999999999999-", 1000, RangeKind::whole, 0, 0},
  };
  for (const auto& c : cases) {
    const RangeRequest r = parseRange(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << "'" << c.header << "'";
    // Only partial results carry offsets worth comparing. Checking both kinds keeps a wrong kind
    // from being reported twice.
    if (r.kind == RangeKind::partial && c.kind == RangeKind::partial) {
      EXPECT_EQ(r.range.first, c.first) << c.header;
      EXPECT_EQ(r.range.last, c.last) << c.header;
    }
  }
}

// contentTypeFor decides by extension, ignoring case, as "JPEG" shows. A missing or unknown
// extension gives application/octet-stream.
TEST(ContentType, KnownMediaTypes) {
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"a/en.m4a", "audio/mp4"},
      {"a/b.mp3", "audio/mpeg"},
      {"a/b.wav", "audio/wav"},
      {"a/b.png", "image/png"},
      {"a/b.jpg", "image/jpeg"},
      {"a/b.JPEG", "image/jpeg"},
      {"a/b", "application/octet-stream"},
      {"a/b.exe", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.file), c.type) << c.file;
}

// SetUp builds a temporary tree. media is the served root; outside holds a file that must stay
// unreachable, and gateway.json sits beside media. Three symlinks are added: out.txt and outdir
// point outside media, while in.m4a points to a file inside it.
class MediaDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place with a unique name and creates the directory, so tmpl then
    // holds the created path.
    char tmpl[] = "/tmp/vantrel-media-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    media_ = base_ / "media";
    fs::create_directories(media_ / "narration" / "abc");
    fs::create_directories(base_ / "outside");
    write(media_ / "narration" / "abc" / "en.m4a", "voice");
    write(media_ / "narration" / "abc" / "a b.m4a", "blank");
    write(base_ / "outside" / "secret.txt", "secret");
    write(base_ / "gateway.json", "{}");
    fs::create_symlink(base_ / "outside" / "secret.txt", media_ / "narration" / "out.txt");
    fs::create_directory_symlink(base_ / "outside", media_ / "narration" / "outdir");
    fs::create_symlink(media_ / "narration" / "abc" / "en.m4a", media_ / "narration" / "in.m4a");
  }
  // remove_all deletes the whole temporary tree, symlinks included, after each test.
  void TearDown() override { fs::remove_all(base_); }
  // The temporary stream closes at the end of the statement, so the text is on disk before any
  // test reads it.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  fs::path base_;
  fs::path media_;
};

// resolveMediaPath decodes the path, and "a%20b" shows that escapes are decoded. It returns ok
// only for regular files whose real location is inside media. A missing file, a directory or a
// symlink leading out gives notFound. An empty or absolute path, "." or ".." segments (even
// encoded), empty segments, encoded slashes or backslashes, a NUL byte or a bad escape gives
// badRequest.
TEST_F(MediaDir, ResolvesFilesInsideAndRefusesEverythingElse) {
  struct Case {
    const char* path;
    PathVerdict verdict;
  } cases[] = {
      {"narration/abc/en.m4a", PathVerdict::ok},
      {"narration/abc/a%20b.m4a", PathVerdict::ok},
      {"narration/in.m4a", PathVerdict::ok},  // a symlink that stays inside
      {"narration/abc/missing.m4a", PathVerdict::notFound},
      {"narration/abc", PathVerdict::notFound},  // a directory is not an object
      {"narration/out.txt", PathVerdict::notFound},
      {"narration/outdir/secret.txt", PathVerdict::notFound},
      {"", PathVerdict::badRequest},
      {"/etc/passwd", PathVerdict::badRequest},
      {"narration/../../gateway.json", PathVerdict::badRequest},
      {"narration/%2e%2e/%2E%2E/gateway.json", PathVerdict::badRequest},
      {"narration/abc/./en.m4a", PathVerdict::badRequest},
      {"narration/abc%2F..%2F..%2F..%2Fgateway.json", PathVerdict::badRequest},
      {"narration/abc%5C..%5Cen.m4a", PathVerdict::badRequest},
      {"narration//abc/en.m4a", PathVerdict::badRequest},
      {"narration/abc/en.m4a%00.png", PathVerdict::badRequest},
      {"narration/abc/%zz", PathVerdict::badRequest},
      {"..", PathVerdict::badRequest},
  };
  for (const auto& c : cases) {
    const ResolvedPath r = resolveMediaPath(media_, c.path);
    EXPECT_EQ(r.verdict, c.verdict) << c.path;
    if (r.verdict == PathVerdict::ok) {
      // For each ok result, the resolved file path must begin with the canonical media path. So
      // the inward symlink in.m4a resolves to a real location still inside it.
      EXPECT_EQ(r.file.string().rfind(fs::canonical(media_).string(), 0), 0u) << c.path;
    }
  }
}

TEST_F(MediaDir, HandlerServesRangesAndRefusesEscapes) {
  GatewayConfig cfg;
  cfg.mediaDir = media_;
  HttpRequest req;
  req.method = "GET";
  req.path = "/object/public/narration/abc/en.m4a";
  HttpResponse res = handle(req, cfg);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "voice");
  EXPECT_EQ(res.headers["content-type"], "audio/mp4");
  EXPECT_EQ(res.headers["accept-ranges"], "bytes");

  req.headers["range"] = "bytes=1-3";
  res = handle(req, cfg);
  EXPECT_EQ(res.status, 206);
  EXPECT_EQ(res.body, "oic");
  EXPECT_EQ(res.headers["content-range"], "bytes 1-3/5");

  req.headers["range"] = "bytes=5-";
  res = handle(req, cfg);
  EXPECT_EQ(res.status, 416);
  EXPECT_EQ(res.headers["content-range"], "bytes */5");

  // Clearing the headers drops the range. out.txt resolves outside media, so the result is 404 and
  // the body must not contain the file's text.
  req.headers.clear();
  req.path = "/object/public/narration/out.txt";
  res = handle(req, cfg);
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body.find("secret"), std::string::npos);

  req.path = "/object/public/narration/%2e%2e/%2e%2e/gateway.json";
  EXPECT_EQ(handle(req, cfg).status, 400);
  // Only the public object path is served: "sign" gives 404. A method other than GET on a valid
  // path gives 405.
  req.path = "/object/sign/narration/abc/en.m4a";
  EXPECT_EQ(handle(req, cfg).status, 404);
  req.path = "/object/public/narration/abc/en.m4a";
  req.method = "DELETE";
  EXPECT_EQ(handle(req, cfg).status, 405);
}

}  // namespace
}  // namespace local_backend::storage
