/*
 * Loads network pictures at a requested size through three layers: the `recent_` list in memory,
 * PNG files named by a digest of URL and size, and an HTTP download. `load` answers from `recent_`
 * when it can. Otherwise it shares the `inFlight_` completer for the same key, or creates one and
 * spawns `fetch`. `fetch` reads the stored file or downloads and decodes on a worker, then
 * `finish` removes the completer, files the picture with `remember` and completes every waiter.
 * `recentBytes_` stays equal to the summed pixel bytes of `recent_`, and the list is kept newest
 * first.
 */
#include "app/core/services/image_cache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/timing.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// Backs both `instance` and `setInstanceForTesting`; setting it back to null makes the next
// `instance` call build the default again.
std::unique_ptr<ImageCache>& slot() {
  static std::unique_ptr<ImageCache> cache;
  return cache;
}

fs::path defaultDirectory() {
  return fs::path(g_get_user_cache_dir()) / "vantrel" / "images";
}

// Scales to cover the box (the box is filled; the overflow is cropped when drawn).
GdkPixbuf* scaleToCover(GdkPixbuf* source, std::optional<int> w, std::optional<int> h) {
  const int sw = gdk_pixbuf_get_width(source), sh = gdk_pixbuf_get_height(source);
  // With no box, or a source without size, the source itself comes back with a new reference, so
  // the caller owns exactly one reference on every path.
  if ((!w && !h) || sw <= 0 || sh <= 0) return GDK_PIXBUF(g_object_ref(source));
  double scale = 1.0;
  if (w && h) {
    // The larger ratio makes both sides reach the box: a 1400×800 source for a 700×200 box gives
    // ratios 0.5 and 0.25, so 0.5, which yields 700×400.
    scale = std::max(static_cast<double>(*w) / sw, static_cast<double>(*h) / sh);
  } else if (w) {
    scale = static_cast<double>(*w) / sw;
  } else {
    scale = static_cast<double>(*h) / sh;
  }
  // Never enlarge: a small picture stays sharp and the box scales it when drawing.
  if (scale >= 1.0) return GDK_PIXBUF(g_object_ref(source));
  // The max(1, ...) keeps a very thin picture from rounding to a zero side.
  const int tw = std::max(1, static_cast<int>(std::lround(sw * scale)));
  const int th = std::max(1, static_cast<int>(std::lround(sh * scale)));
  return gdk_pixbuf_scale_simple(source, tw, th, GDK_INTERP_BILINEAR);
}

// Carries a worker's result back to the loop; when `pixbuf` is null, `error` holds the reason.
struct Decoded {
  GdkPixbuf* pixbuf = nullptr;  // owned; handed to the UI thread
  std::string error;
};

// Runs on a worker: decode, scale, and write the PNG beside the others.
Decoded decodeAndStore(const std::string& bytes, std::optional<int> w, std::optional<int> h,
                       const fs::path& file) {
  Decoded out;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  const bool wrote = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.size(), &error);
  // Close gets the error slot only if write succeeded, since a GError that is already set must not
  // be set again.
  const bool closed = gdk_pixbuf_loader_close(loader, wrote ? &error : nullptr);
  if (!wrote || !closed || !gdk_pixbuf_loader_get_pixbuf(loader)) {
    out.error = error ? error->message : "not a picture";
    if (error) g_error_free(error);
    g_object_unref(loader);
    return out;
  }
  // The scaled picture holds its own reference, so the loader can be released right after.
  out.pixbuf = scaleToCover(gdk_pixbuf_loader_get_pixbuf(loader), w, h);
  g_object_unref(loader);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // The PNG is saved under a temporary name and then renamed, so the final name never shows a
  // half-written file. A failed save leaves no file, but the decoded picture is still returned.
  const fs::path temp = file.string() + ".part";
  if (gdk_pixbuf_save(out.pixbuf, temp.c_str(), "png", nullptr, nullptr)) {
    fs::rename(temp, file, ec);
  } else {
    fs::remove(temp, ec);
  }
  return out;
}

// Stored files are already at the requested size, so they are read without scaling.
Decoded readStored(const fs::path& file) {
  Decoded out;
  GError* error = nullptr;
  out.pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (!out.pixbuf) {
    out.error = error ? error->message : "unreadable";
    if (error) g_error_free(error);
    std::error_code ec;
    fs::remove(file, ec);  // a broken file is fetched again next time
  }
  return out;
}

}  // namespace

ImageCache::ImageCache(std::shared_ptr<engine::HttpClient> http, fs::path directory)
    : http_(std::move(http)), directory_(std::move(directory)) {}

// Built lazily on first use; the reference stays valid until `setInstanceForTesting` replaces the
// cache.
ImageCache& ImageCache::instance() {
  auto& cache = slot();
  if (!cache) {
    cache = std::make_unique<ImageCache>(std::make_shared<engine::SoupHttpClient>(),
                                         defaultDirectory());
  }
  return *cache;
}

void ImageCache::setInstanceForTesting(std::unique_ptr<ImageCache> cache) {
  slot() = std::move(cache);
}

ImageCache::Key ImageCache::keyOf(const std::string& url, std::optional<int> w,
                                  std::optional<int> h) {
  // Width 720 and no height give "url\n720x-". The "-" keeps width-only and height-only requests
  // with the same number apart.
  return url + "\n" + (w ? std::to_string(*w) : "-") + "x" + (h ? std::to_string(*h) : "-");
}

fs::path ImageCache::fileFor(const std::string& url, std::optional<int> w,
                             std::optional<int> h) const {
  // SHA-256 hex of the key gives a fixed-length file name for any URL, one file for each size.
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, keyOf(url, w, h).c_str(), -1);
  fs::path file = directory_ / (std::string(digest) + ".png");
  g_free(digest);
  return file;
}

Glib::RefPtr<Gdk::Pixbuf> ImageCache::peek(const std::string& url, std::optional<int> w,
                                           std::optional<int> h) const {
  const Key key = keyOf(url, w, h);
  // Unlike `load`, a hit here does not move the entry forward, so peeking does not keep a picture
  // in memory.
  for (const auto& [k, pixbuf] : recent_) {
    if (k == key) return pixbuf;
  }
  return {};
}

namespace {
size_t pixelBytes(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
  return pixbuf ? static_cast<size_t>(gdk_pixbuf_get_byte_length(pixbuf->gobj())) : 0;
}
}  // namespace

void ImageCache::remember(const Key& key, Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  // An older entry under the same key is taken out first, so its bytes are not counted twice.
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->first == key) {
      recentBytes_ -= pixelBytes(it->second);
      recent_.erase(it);
      break;
    }
  }
  recentBytes_ += pixelBytes(pixbuf);
  recent_.emplace_front(key, std::move(pixbuf));
  // The newest picture stays even when it alone is over the byte bound.
  while (recent_.size() > 1 && (recent_.size() > kMemoryEntries || recentBytes_ > kMemoryBytes)) {
    recentBytes_ -= pixelBytes(recent_.back().second);
    recent_.pop_back();
  }
}

engine::Task<Glib::RefPtr<Gdk::Pixbuf>> ImageCache::load(std::string url, std::optional<int> w,
                                                         std::optional<int> h) {
  const Key key = keyOf(url, w, h);
  // A memory hit moves to the front and returns without suspending.
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->first == key) {
      recent_.splice(recent_.begin(), recent_, it);  // most recently used first
      co_return recent_.front().second;
    }
  }
  engine::Future<Glib::RefPtr<Gdk::Pixbuf>> future;
  // A fetch already under way is shared, so one download serves all waiters.
  if (auto pending = inFlight_.find(key); pending != inFlight_.end()) {
    future = pending->second->future();
  } else {
    auto completer = std::make_shared<engine::Completer<Glib::RefPtr<Gdk::Pixbuf>>>();
    // The entry must exist before spawning: a fetch that finishes inside `spawn` would otherwise
    // find no completer and drop its picture.
    inFlight_[key] = completer;
    future = completer->future();
    // The fetch may finish before spawn returns (a picture already on disk, an instant answer).
    engine::spawn(fetch(key, url, w, h));
  }
  co_return co_await future;
}

engine::Task<void> ImageCache::fetch(Key key, std::string url, std::optional<int> w,
                                     std::optional<int> h) {
  // With no waiting entry, the raw reference is released here. The entry is erased before
  // completion, so code resuming from the future finds the picture in `recent_`.
  auto finish = [this, key](Decoded decoded) {
    auto it = inFlight_.find(key);
    if (it == inFlight_.end()) {
      if (decoded.pixbuf) g_object_unref(decoded.pixbuf);
      return;
    }
    auto completer = it->second;
    inFlight_.erase(it);
    if (!decoded.pixbuf) {
      completer->completeError(std::make_exception_ptr(ImageLoadError(decoded.error)));
      return;
    }
    // Adopts the reference from `Decoded`, so the pixbuf is released with its last RefPtr.
    auto pixbuf = Glib::wrap(decoded.pixbuf, false);
    remember(key, pixbuf);
    completer->complete(pixbuf);
  };

  const fs::path file = fileFor(url, w, h);
  std::error_code ec;
  // A stored file that cannot be read has already been deleted by `readStored`, and the code falls
  // through to downloading.
  if (fs::exists(file, ec)) {
    Decoded stored = co_await engine::runInBackground([file] { return readStored(file); });
    if (stored.pixbuf) {
      finish(stored);
      co_return;
    }
  }
  engine::HttpResponse response;
  // Client exceptions pass through `finish`, so waiters see them as `ImageLoadError`.
  try {
    engine::HttpRequest request;
    request.url = url;
    response = co_await http_->send(std::move(request));
  } catch (const std::exception& e) {
    finish(Decoded{nullptr, e.what()});
    co_return;
  }
  if (!response.ok()) {
    finish(Decoded{nullptr, "HTTP " + std::to_string(response.status)});
    co_return;
  }
  Decoded decoded = co_await engine::runInBackground(
      [bytes = std::move(response.body), w, h, file] { return decodeAndStore(bytes, w, h, file); });
  finish(decoded);
}

}  // namespace vantrel
