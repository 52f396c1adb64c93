/*
 * Saves pictures into a folder on disk, doing all file work on a background thread through
 * engine::runInBackground. hasAccess and requestAccess share one probe, writable, which creates
 * the folder and then really creates and removes a file in it. putImage goes through copyIn, which
 * writes a hidden temporary file, syncs it and hard-links it under a timestamped name. The folder
 * path is the only state, and each background lambda gets its own copy of it, so the work never
 * reads the plug-in object.
 */
#include "plugins/photo_gallery_plugin.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/timing.h"

namespace plugins {

namespace {

// Reads errno when called, so callers that clean up first save errno and restore it before
// building the error.
std::runtime_error failure(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

bool writable(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) return false;
  // Write permission bits say little (read-only mounts, ACLs): try it.
  std::string probe = (folder / ".vantrel-write-XXXXXX").string();
  // mkostemp rewrites the six X's in place, which is why probe is a mutable string and why the
  // same buffer is then unlinked.
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // Dots stand in for colons in the time part; the text is 19 characters plus the terminator, well
  // inside the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
  return text;
}

// Copies `file` into `folder` under a fresh name. The bytes go to a hidden temporary file first,
// which is then linked under the final name: link() fails rather than replace an existing file,
// and no half-written picture ever carries the final name.
std::filesystem::path copyIn(const std::filesystem::path& file,
                             const std::filesystem::path& folder) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw failure("Could not read", file);
  std::ostringstream bytes;
  // The whole source is read into memory first, so an unreadable source fails before any temporary
  // file exists in the folder.
  bytes << in.rdbuf();
  const std::string data = bytes.str();

  std::string temporary = (folder / ".vantrel-card-XXXXXX").string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw failure("Could not write into", folder);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // An interrupted write is retried; a zero-byte write counts as failure, so the loop cannot
    // spin without progress.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      errno = saved;
      throw failure("Could not write into", folder);
    }
    done += size_t(n);
  }
  ::fchmod(fd, 0644);
  // Both sync and close are checked because a write error may surface at either; on failure the
  // temporary file is removed so no hidden file stays behind.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    ::unlink(temporary.c_str());
    throw failure("Could not write into", folder);
  }
  const std::string base = "Vantrel " + stamp();
  for (int n = 1; n < 1000; ++n) {
    // The first try is "Vantrel <stamp>.png", then "Vantrel <stamp> 2.png", "... 3.png" and so on
    // up to 999, each link failing with EEXIST when that name is taken.
    const auto target = folder / (n == 1 ? base + ".png" : base + " " + std::to_string(n) + ".png");
    if (::link(temporary.c_str(), target.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return target;
    }
    // Any other link error ends the search at once; after 999 taken names the loop also ends, with
    // errno still EEXIST for the message.
    if (errno != EEXIST) break;
  }
  const int saved = errno;
  ::unlink(temporary.c_str());
  errno = saved;
  throw failure("Could not name the picture in", folder);
}

}  // namespace

PhotoGalleryPlugin::PhotoGalleryPlugin(std::optional<std::filesystem::path> folder)
    : folder_(folder ? *folder : picturesDirectory() / "Vantrel") {}

std::filesystem::path PhotoGalleryPlugin::picturesDirectory() {
  if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return pictures;
  return std::filesystem::path(g_get_home_dir()) / "Pictures";
}

engine::Task<bool> PhotoGalleryPlugin::hasAccess() {
  // folder_ is captured by value, so the check does not read the plug-in once it runs on the
  // worker.
  co_return co_await engine::runInBackground([folder = folder_] { return writable(folder); });
}

engine::Task<bool> PhotoGalleryPlugin::requestAccess() {
  co_return co_await hasAccess();
}

engine::Task<std::filesystem::path> PhotoGalleryPlugin::putImage(std::filesystem::path file) {
  co_return co_await engine::runInBackground(
      [file = std::move(file), folder = folder_] { return copyIn(file, folder); });
}

}  // namespace plugins
