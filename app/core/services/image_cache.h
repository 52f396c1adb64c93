#pragma once
#include <gdkmm/pixbuf.h>

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/completer.h"
#include "engine/http_client.h"
#include "engine/task.h"

namespace vantrel {

// The picture could not be fetched or decoded.
class ImageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Network pictures, decoded at the size they are shown at and kept twice: a small in-memory set of
// recent pictures, and PNG files under the cache directory so the next run needs no download.
// Requests for the same picture at the same size while one is on its way share it.
class ImageCache {
 public:
  // The in-memory set holds at most this many pictures and this many bytes of pixels, whichever
  // comes first (about 36 card pictures at 720 × 405, or 9 banner pictures 1400 wide); older ones
  // are read back from their files when asked for again.
  static constexpr size_t kMemoryEntries = 160;
  static constexpr size_t kMemoryBytes = size_t{32} << 20;

  ImageCache(std::shared_ptr<engine::HttpClient> http, std::filesystem::path directory);

  // The app's cache: $XDG_CACHE_HOME/vantrel/images, downloading with the real HTTP client.
  static ImageCache& instance();
  // Tests put their own cache in place (null restores the default).
  static void setInstanceForTesting(std::unique_ptr<ImageCache> cache);

  // The picture at `url`, scaled to cover decodeWidth × decodeHeight when given (keeping its
  // aspect ratio), else at its own size. Throws ImageLoadError.
  engine::Task<Glib::RefPtr<Gdk::Pixbuf>> load(std::string url, std::optional<int> decodeWidth,
                                               std::optional<int> decodeHeight);

  // A picture already decoded in memory, without waiting.
  Glib::RefPtr<Gdk::Pixbuf> peek(const std::string& url, std::optional<int> decodeWidth,
                                 std::optional<int> decodeHeight) const;

  const std::filesystem::path& directory() const { return directory_; }
  // Pixel bytes of the pictures held in memory.
  size_t memoryBytes() const { return recentBytes_; }
  std::filesystem::path fileFor(const std::string& url, std::optional<int> decodeWidth,
                                std::optional<int> decodeHeight) const;

 private:
  using Key = std::string;
  static Key keyOf(const std::string& url, std::optional<int> w, std::optional<int> h);
  engine::Task<void> fetch(Key key, std::string url, std::optional<int> w, std::optional<int> h);
  void remember(const Key& key, Glib::RefPtr<Gdk::Pixbuf> pixbuf);

  std::shared_ptr<engine::HttpClient> http_;
  std::filesystem::path directory_;
  std::list<std::pair<Key, Glib::RefPtr<Gdk::Pixbuf>>> recent_;
  size_t recentBytes_ = 0;
  std::map<Key, std::shared_ptr<engine::Completer<Glib::RefPtr<Gdk::Pixbuf>>>> inFlight_;
};

}  // namespace vantrel
