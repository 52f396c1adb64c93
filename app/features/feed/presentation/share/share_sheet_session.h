#pragma once
// The behaviour of one open share sheet, apart from how it looks: which target is busy, what each
// target does, and what the listener is told afterwards. The sheet on screen shows busy() and
// calls the actions; the session asks it to close and tells the listener through notify.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/utils/share_texts.h"
#include "app/data/models/feed_item.h"
#include "engine/facilities/clipboard.h"
#include "engine/facilities/photo_gallery.h"
#include "engine/facilities/system_share.h"
#include "engine/facilities/url_launcher.h"
#include "engine/task.h"

namespace vantrel {

// What the sheet is doing: nothing, the Facebook flow, saving the card, or preparing the system
// share. While it is not none every target is disabled.
enum class ShareBusy { none, social, save, more };

// The short messages the sheet leaves behind.
enum class ShareNotice { linkCopied, savedToPhotos, tryAgain };

// The desktop facilities sharing uses, and the card renderer.
struct ShareServices {
  std::shared_ptr<engine::UrlLauncher> urls;
  std::shared_ptr<engine::Clipboard> clipboard;
  std::shared_ptr<engine::PhotoGallery> gallery;
  std::shared_ptr<engine::SystemShare> systemShare;
  // Offers the card to Instagram Stories first; true when it took it.
  std::function<engine::Task<bool>(std::filesystem::path)> instagramStories;
  // Renders the item's story card to a PNG file.
  std::function<engine::Task<std::filesystem::path>(FeedItemPtr, std::string)> captureCard;

  // The facilities the launcher registered, the Instagram hand-off and the off-screen capture.
  static ShareServices fromRegistry();
};

class ShareSheetSession : public std::enable_shared_from_this<ShareSheetSession> {
 public:
  static constexpr engine::Millis kShareDelay{200};

  // What the session needs from the sheet on screen.
  struct Sheet {
    std::function<void()> close;
    // The sheet's rectangle on screen; none when it has no size.
    std::function<std::optional<engine::SystemShare::Origin>()> origin;
    // Called whenever busy() changes.
    std::function<void()> busyChanged;
  };

  // `item` is the item already in the app's language. Actions run in `scope`, which must outlive
  // the session's work (the sheet closes before most of it ends).
  ShareSheetSession(FeedItemPtr item, std::string language, ShareServices services,
                    engine::TaskScope& scope, std::function<void(ShareNotice)> notify);

  void attach(Sheet sheet) { sheet_ = std::move(sheet); }
  // The sheet went away, whatever closed it.
  void sheetClosed();

  ShareBusy busy() const { return busy_; }
  bool shown() const { return shown_; }
  const FeedItemPtr& item() const { return item_; }

  void openX() { openChannel(ShareChannel::x); }
  void openThreads() { openChannel(ShareChannel::threads); }
  void openTelegram() { openChannel(ShareChannel::telegram); }
  void openWhatsApp() { openChannel(ShareChannel::whatsapp); }
  void openMessages() { openChannel(ShareChannel::messages); }
  void openMail() { openChannel(ShareChannel::mail); }
  void openChannel(ShareChannel channel);
  void copyLink();
  void saveToPhotos();
  void shareMore();
  void openFacebook();

 private:
  engine::Task<void> runChannel(ChannelAddresses addresses);
  engine::Task<void> runCopyLink();
  engine::Task<void> runSaveToPhotos();
  engine::Task<void> runShareMore();
  engine::Task<void> runFacebook();
  engine::Task<void> handToSystemShare(std::filesystem::path card,
                                       std::optional<engine::SystemShare::Origin> origin);
  engine::Task<bool> openFirst(std::vector<std::string> addresses);
  void setBusy(ShareBusy busy);
  void close();
  void failInSheet(const std::string& error, const std::string& tag);

  FeedItemPtr item_;
  std::string language_;
  ShareServices services_;
  engine::TaskScope& scope_;
  std::function<void(ShareNotice)> notify_;
  Sheet sheet_;
  ShareBusy busy_ = ShareBusy::none;
  bool shown_ = true;
};

}  // namespace vantrel
