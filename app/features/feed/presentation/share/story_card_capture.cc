/*
 * Renders a feed item's story card in an off-screen GTK window and captures it as a PNG file. The
 * capture waits up to two frames for the card to be drawn and checks its size. It then paints it
 * into a Cairo surface scaled by kPixelRatio, encodes it on a background thread and writes it
 * there through a temporary file. The target is a per-user cache directory whose ownership and
 * mode are checked first.
 */
#include "app/features/feed/presentation/share/story_card_capture.h"

#include <fcntl.h>
#include <glib.h>
#include <gtkmm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/core/l10n/language_codes.h"
#include "app/features/feed/presentation/widgets/story_card.h"
#include "app/l10n/app_localizations.h"
#include "engine/completer.h"
#include "engine/loop.h"
#include "engine/timing.h"

namespace vantrel {

namespace {

// This reads errno when it is called, so callers must build the error before any other call can
// change errno.
std::runtime_error systemError(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// A directory only we can enter: created 0700, or an existing one that is ours, not a link, and
// closed to others (a wider mode of our own is narrowed).
void ensurePrivateDirectory(const std::filesystem::path& directory) {
  std::error_code ignored;
  // Errors here are ignored; a parent that could not be made shows up as the mkdir failure below.
  std::filesystem::create_directories(directory.parent_path(), ignored);
  // EEXIST is accepted because an existing path is checked by the lstat that follows.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    throw systemError("Could not create", directory);
  }
  struct stat info {};
  // lstat does not follow links, so a symlink in place of the directory fails the S_ISDIR test
  // below.
  if (::lstat(directory.c_str(), &info) != 0) throw systemError("Could not open", directory);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    throw std::runtime_error("Refusing to write into " + directory.string() +
                             ": not a private directory of this user");
  }
  // Any group or other bit leads to a narrowing: mode 0755 masked with 0077 is 0055, which is
  // non-zero, so the directory is set to 0700.
  if ((info.st_mode & 0077) != 0 && ::chmod(directory.c_str(), 0700) != 0) {
    throw systemError("Could not restrict", directory);
  }
}

// The card's next two frames, as the off-screen window paints them; gives up waiting after a
// moment when no frame comes (nothing is animating), since the drawing itself does not wait.
engine::Task<void> framesDrawn(Gtk::Widget& widget, int frames) {
  struct Waiter {
    int left;
    engine::Completer<void> done;
  };
  // The tick callback, the timer and this coroutine share one Waiter. The heap copy of the
  // shared_ptr is owned by GTK and deleted by the destroy notify when the callback is removed.
  auto waiter = std::make_shared<Waiter>();
  waiter->left = frames;
  auto* holder = new std::shared_ptr<Waiter>(waiter);
  const guint id = gtk_widget_add_tick_callback(
      widget.gobj(),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto& w = *static_cast<std::shared_ptr<Waiter>*>(data);
        // With frames set to 2, the first tick lowers left to 1 and continues; the second lowers
        // it to 0, completes and removes the callback.
        if (--w->left > 0) return G_SOURCE_CONTINUE;
        w->done.complete();
        return G_SOURCE_REMOVE;
      },
      holder, [](gpointer data) { delete static_cast<std::shared_ptr<Waiter>*>(data); });
  widget.queue_draw();
  // The timeout grows with the frame count: 100 ms each, so 200 ms for two frames.
  auto timer = engine::Loop::current().schedule(engine::Millis(100 * frames),
                                                [waiter] { waiter->done.complete(); });
  co_await waiter->done.future();
  // Still registered when the time ran out first.
  if (waiter->left > 0) gtk_widget_remove_tick_callback(widget.gobj(), id);
}

// PNG at a light compression level: the card is mostly smooth gradients and flat colour, where
// the default level costs several times the time for a few per cent of size.
std::string encodePng(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface->cobj(), 0, 0, surface->get_width(),
                                                  surface->get_height());
  // An empty result means failure, which the caller reports as kEncodeFailed.
  if (!pixbuf) return {};
  gchar* buffer = nullptr;
  gsize size = 0;
  const gboolean ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr,
                                                "compression", "2", nullptr);
  g_object_unref(pixbuf);
  std::string bytes;
  // The bytes are copied out before g_free releases the GLib buffer.
  if (ok && buffer) bytes.assign(buffer, size);
  g_free(buffer);
  return bytes;
}

}  // namespace

std::filesystem::path StoryCardCapture::defaultDirectory() {
  // Under GLib's per-user cache directory, typically ~/.cache, this gives ~/.cache/vantrel/share.
  return std::filesystem::path(g_get_user_cache_dir()) / "vantrel" / "share";
}

std::filesystem::path writePrivateFileAtomically(const std::filesystem::path& directory,
                                                 const std::string& name,
                                                 const std::string& bytes) {
  ensurePrivateDirectory(directory);
  const auto target = directory / name;
  // The temporary name is hidden and unique in the same directory, for example
  // ".share_card.png.XXXXXX" with mkostemp replacing the six X's. Being in the same directory, the
  // final rename stays on one file system.
  std::string pattern = (directory / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw systemError("Could not write", target);
  const std::filesystem::path temporary = pattern;
  // close and unlink can overwrite errno, so it is saved before them and restored for systemError.
  auto fail = [&](const std::string& what) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = saved;
    return systemError(what, target);
  };
  const char* data = bytes.data();
  size_t left = bytes.size();
  // Short writes are continued from where they stopped. A return of 0 counts as failure so the
  // loop cannot spin forever.
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw fail("Could not write");
    data += n;
    left -= size_t(n);
  }
  // The mode is fixed at 0600 and the data is synced before the rename, so the named file is never
  // wider or partly on disk.
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) throw fail("Could not write");
  // The descriptor is already released here, so fail(), which closes it again, is not used.
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    throw systemError("Could not write", target);
  }
  // rename replaces an existing card in one step; on failure the temporary file is removed and
  // errno is kept for the message.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    throw systemError("Could not replace", target);
  }
  return target;
}

engine::Task<std::filesystem::path> captureStoryCardFromItem(
    FeedItemPtr item, std::string language, std::optional<std::filesystem::path> directory) {
  const Locale locale = localeFromLanguageCode(language);
  // The item is re-derived for the locale's language code, so the card text matches `language` and
  // not the item as passed in.
  item = FeedItem::forLanguage(item, locale.languageCode());
  const auto& texts = lookupAppLocalizations(locale);
  auto content = StoryCardContent::fromFeedItem(*item, texts);
  // Only articles load a picture; other items pass nullopt.
  auto pictures =
      co_await StoryCardPictures::load(content.isArticle ? content.imageUrl : std::nullopt);
  // The off-screen window is the card's boundary; it never reaches the screen and goes with this
  // frame whichever way the capture ends.
  auto window = std::make_unique<Gtk::OffscreenWindow>();
  auto card = std::make_unique<StoryCardWidget>(std::move(content), std::move(pictures));
  card->set_size_request(StoryCardWidget::kWidth, StoryCardWidget::kHeight);
  window->set_direction(Gtk::TEXT_DIR_LTR);
  window->add(*card);
  window->show_all();
  // The destructor runs on every exit, including the throws below. It detaches the card, then
  // destroys the card before the window that held it.
  struct Cleanup {
    std::unique_ptr<Gtk::OffscreenWindow>& window;
    std::unique_ptr<StoryCardWidget>& card;
    ~Cleanup() {
      if (window && card) window->remove();
      card.reset();
      window.reset();
    }
  } cleanup{window, card};
  co_await framesDrawn(*card, 2);

  // A card that was not realized or was laid out at another size would produce a wrong image, so
  // the capture stops with kNotReady.
  if (!card->get_realized() || card->get_allocated_width() != StoryCardWidget::kWidth ||
      card->get_allocated_height() != StoryCardWidget::kHeight) {
    throw StoryCardCaptureError(StoryCardCapture::kNotReady);
  }
  // Each unit becomes ratio × ratio pixels; with kPixelRatio 3, a 360 × 450 card gives a 1080 ×
  // 1350 surface.
  constexpr int ratio = StoryCardCapture::kPixelRatio;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, StoryCardWidget::kWidth * ratio,
                                             StoryCardWidget::kHeight * ratio);
  {
    auto cr = Cairo::Context::create(surface);
    cr->scale(ratio, ratio);
    gtk_widget_draw(GTK_WIDGET(card->gobj()), cr->cobj());
  }
  surface->flush();
  // Encoding runs off the UI thread; the lambda holds its own reference to the surface.
  std::string png = co_await engine::runInBackground([surface] { return encodePng(surface); });
  if (png.empty()) throw StoryCardCaptureError(StoryCardCapture::kEncodeFailed);

  const auto target = directory.value_or(StoryCardCapture::defaultDirectory());
  // The file write also runs in the background; the PNG bytes are moved into the lambda.
  co_return co_await engine::runInBackground([target, png = std::move(png)] {
    return writePrivateFileAtomically(target, StoryCardCapture::kFileName, png);
  });
}

}  // namespace vantrel
