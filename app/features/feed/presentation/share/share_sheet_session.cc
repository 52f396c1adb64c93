/*
 * Turns a tap on one share target into background work for a single feed item, and tells the
 * listener how it ended. Each public action does nothing while busy_ is not none. The card actions
 * set busy_ before spawning a run* coroutine on the shared scope. Each coroutine holds a
 * shared_ptr to the session, so the work outlives the closed sheet. shown_ starts true and becomes
 * false through close() or sheetClosed(); after that the coroutines stop early or skip feedback
 * that belongs in the sheet.
 */
#include "app/features/feed/presentation/share/share_sheet_session.h"

#include <stdexcept>

#include "app/core/services/instagram_stories_share.h"
#include "app/core/utils/text.h"
#include "app/features/feed/presentation/share/story_card_capture.h"
#include "engine/log.h"
#include "engine/timing.h"

namespace vantrel {

// Any facility may be missing from the registry; each action checks its pointer and turns a null
// one into a failure instead of calling it.
ShareServices ShareServices::fromRegistry() {
  auto& registry = engine::PluginRegistry::instance();
  ShareServices services;
  services.urls = registry.find<engine::UrlLauncher>(engine::UrlLauncher::kName);
  services.clipboard = registry.find<engine::Clipboard>(engine::Clipboard::kName);
  services.gallery = registry.find<engine::PhotoGallery>(engine::PhotoGallery::kName);
  services.systemShare = registry.find<engine::SystemShare>(engine::SystemShare::kName);
  services.instagramStories = [](std::filesystem::path card) {
    return InstagramStoriesShare::presentShareSheet(std::move(card));
  };
  services.captureCard = [](FeedItemPtr item, std::string language) {
    return captureStoryCardFromItem(std::move(item), std::move(language));
  };
  return services;
}

ShareSheetSession::ShareSheetSession(FeedItemPtr item, std::string language, ShareServices services,
                                     engine::TaskScope& scope,
                                     std::function<void(ShareNotice)> notify)
    : item_(std::move(item)),
      language_(std::move(language)),
      services_(std::move(services)),
      scope_(scope),
      notify_(std::move(notify)) {}

// This only clears the flag without calling sheet_.close, so a later close() does not ask a sheet
// that is already gone to close again.
void ShareSheetSession::sheetClosed() {
  shown_ = false;
}

void ShareSheetSession::setBusy(ShareBusy busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  // The sheet hears about the change only while it is on screen and only when the value really
  // changed.
  if (shown_ && sheet_.busyChanged) sheet_.busyChanged();
}

void ShareSheetSession::close() {
  if (!shown_) return;
  // The flag is cleared before the callback, so a close callback that reports back through
  // sheetClosed() finds nothing left to do.
  shown_ = false;
  if (sheet_.close) sheet_.close();
}

void ShareSheetSession::failInSheet(const std::string& error, const std::string& tag) {
  engine::log("[ShareHub] " + tag + " failed: " + error);
  // Once the sheet is gone the error is only logged; the busy state and the notice are left alone.
  if (!shown_) return;
  setBusy(ShareBusy::none);
  notify_(ShareNotice::tryAgain);
}

engine::Task<bool> ShareSheetSession::openFirst(std::vector<std::string> addresses) {
  // The copied shared_ptr keeps the launcher alive across the awaits.
  auto urls = services_.urls;
  if (!urls) co_return false;
  // Addresses are tried in order and the first successful launch ends the loop. For example, with
  // an address and two fallbacks where the first fails and the second opens, the third is never
  // tried. An empty list gives false.
  for (const auto& address : addresses) {
    if (co_await urls->launch(address)) co_return true;
  }
  co_return false;
}

// ---- the address targets ---------------------------------------------------------------------

void ShareSheetSession::openChannel(ShareChannel channel) {
  if (busy_ != ShareBusy::none) return;
  // Closing the sheet lets go of the session; keep it until the work is started.
  auto self = shared_from_this();
  close();
  scope_.spawn(runChannel(channelAddresses(channel, *item_)));
}

engine::Task<void> ShareSheetSession::runChannel(ChannelAddresses addresses) {
  auto self = shared_from_this();
  std::vector<std::string> all{addresses.address};
  all.insert(all.end(), addresses.fallbacks.begin(), addresses.fallbacks.end());
  // The sheet is already closed here, so the failure notice is sent regardless of shown_.
  if (!co_await openFirst(std::move(all))) notify_(ShareNotice::tryAgain);
}

void ShareSheetSession::copyLink() {
  if (busy_ != ShareBusy::none) return;
  auto self = shared_from_this();
  scope_.spawn(runCopyLink());
}

engine::Task<void> ShareSheetSession::runCopyLink() {
  auto self = shared_from_this();
  try {
    // A missing clipboard is thrown so that it takes the same logging and retry path as a failed
    // write.
    if (!services_.clipboard) throw std::runtime_error("no clipboard");
    co_await services_.clipboard->setText(copyLinkText(*item_));
  } catch (const std::exception& e) {
    failInSheet(e.what(), "copy");
    co_return;
  }
  // If the sheet was closed while the copy ran, the link is still copied but no notice is shown.
  if (!shown_) co_return;
  close();
  notify_(ShareNotice::linkCopied);
}

// ---- the card targets ------------------------------------------------------------------------

void ShareSheetSession::saveToPhotos() {
  if (busy_ != ShareBusy::none) return;
  auto self = shared_from_this();
  // Setting busy before spawning makes a second tap return at once, even before the coroutine
  // starts.
  setBusy(ShareBusy::save);
  scope_.spawn(runSaveToPhotos());
}

engine::Task<void> ShareSheetSession::runSaveToPhotos() {
  auto self = shared_from_this();
  bool saved = false;
  try {
    auto card = co_await services_.captureCard(item_, language_);
    // Closing the sheet during the capture abandons the save before any photo access is asked for.
    if (!shown_) co_return;
    auto gallery = services_.gallery;
    if (!gallery) throw std::runtime_error("no photo gallery");
    bool access = co_await gallery->hasAccess();
    // Access is requested only when it is not already granted. A refusal leaves saved false, so
    // the sheet closes with tryAgain and not an error log.
    if (!access) access = co_await gallery->requestAccess();
    if (access) {
      co_await gallery->putImage(card);
      saved = true;
    }
  } catch (const std::exception& e) {
    failInSheet(e.what(), "save");
    co_return;
  }
  if (!shown_) co_return;
  close();
  notify_(saved ? ShareNotice::savedToPhotos : ShareNotice::tryAgain);
}

void ShareSheetSession::shareMore() {
  if (busy_ != ShareBusy::none) return;
  auto self = shared_from_this();
  setBusy(ShareBusy::more);
  scope_.spawn(runShareMore());
}

engine::Task<void> ShareSheetSession::runShareMore() {
  auto self = shared_from_this();
  std::filesystem::path card;
  try {
    card = co_await services_.captureCard(item_, language_);
  } catch (const std::exception& e) {
    failInSheet(e.what(), "more");
    co_return;
  }
  if (!shown_) co_return;
  // The sheet's rectangle has to be read before close(), while the sheet still exists.
  auto origin = sheet_.origin ? sheet_.origin() : std::nullopt;
  close();
  // The card goes elsewhere only kShareDelay (200 ms) after the sheet was asked to close.
  co_await engine::delay(kShareDelay);
  try {
    // If Instagram Stories takes the card, the system share is skipped.
    if (services_.instagramStories && co_await services_.instagramStories(card)) co_return;
    co_await handToSystemShare(card, origin);
  } catch (const std::exception& e) {
    // The sheet is closed by now, so failures are only logged.
    engine::log(std::string("[ShareHub] more failed: ") + e.what());
  }
}

engine::Task<void> ShareSheetSession::handToSystemShare(
    std::filesystem::path card, std::optional<engine::SystemShare::Origin> origin) {
  auto share = services_.systemShare;
  // The exception is left to the callers, which catch it.
  if (!share) throw std::runtime_error("no system share");
  engine::SystemShare::Request request;
  request.files.push_back({std::move(card), "image/png"});
  request.text = viralShareText(*item_);
  request.subject = item_->title;
  request.origin = origin;
  co_await share->share(std::move(request));
}

void ShareSheetSession::openFacebook() {
  if (busy_ != ShareBusy::none) return;
  auto self = shared_from_this();
  setBusy(ShareBusy::social);
  scope_.spawn(runFacebook());
}

engine::Task<void> ShareSheetSession::runFacebook() {
  auto self = shared_from_this();
  try {
    auto card = co_await services_.captureCard(item_, language_);
    if (!shown_) co_return;
    auto origin = sheet_.origin ? sheet_.origin() : std::nullopt;
    close();
    // The card goes to the system share first; the Facebook sharer address is opened only after
    // that returns.
    co_await handToSystemShare(card, origin);
    if (!services_.urls) throw std::runtime_error("no URL opener");
    if (!co_await services_.urls->launch(facebookSharerAddress(*item_))) {
      throw std::runtime_error("the Facebook sharer could not be opened");
    }
  } catch (const std::exception& e) {
    // Failures after close() reach here with shown_ false, so they are only logged; only a capture
    // failure while the sheet is open resets busy and shows tryAgain.
    failInSheet(e.what(), "facebook");
  }
}

}  // namespace vantrel
