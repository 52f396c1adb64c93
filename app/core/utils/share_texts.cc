/*
 * Builds the text and the per-target addresses used when an item is shared. viralShareText
 * supplies the message that channelAddresses and facebookSharerAddress percent-encode into each
 * address. copyLinkText is plain text for the clipboard and is not encoded. Every address also
 * carries AppConfig::websiteUrl.
 */
#include "app/core/utils/share_texts.h"

#include "app/core/app_config.h"
#include "app/core/utils/text.h"
#include "app/data/backend/url_encoding.h"

namespace vantrel {

namespace {

// The public web share endpoints of each service.
constexpr const char* kXIntent = "https://x.com/intent/tweet";
constexpr const char* kThreadsIntent = "https://www.threads.net/intent/post";
constexpr const char* kTelegramShare = "https://t.me/share/url";
constexpr const char* kWhatsAppSend = "https://api.whatsapp.com/send";
constexpr const char* kFacebookSharer = "https://www.facebook.com/sharer/sharer.php";

std::string encoded(const std::string& value) {
  return url_encoding::encode(value);
}

}  // namespace

std::string viralShareText(const FeedItem& item) {
  // Both conditions are needed: a segment item without its segment record falls back to the
  // title-and-description text.
  if (item.isSegment() && item.segment) return item.segment->toShareText();
  // Title and description are trimmed, but an empty one still leaves its blank lines in place.
  return "\U0001F399\uFE0F " + text::trim(item.title) + "\n\n" + text::trim(item.description) +
         "\n\n🎧 Listen on Vantrel: " + AppConfig::websiteUrl();
}

std::string copyLinkText(const FeedItem& item) {
  const std::string title = text::trim(item.title);
  if (title.empty()) return AppConfig::websiteUrl();
  return title + "\n" + AppConfig::websiteUrl();
}

ChannelAddresses channelAddresses(ShareChannel channel, const FeedItem& item) {
  // Encoded once and reused for both the app address and its web fallback.
  const std::string t = encoded(viralShareText(item));
  const std::string u = encoded(AppConfig::websiteUrl());
  switch (channel) {
    case ShareChannel::x:
      return {"twitter://post?message=" + t, {std::string(kXIntent) + "?text=" + t}};
    case ShareChannel::threads:
      return {"threads://intent/post?text=" + t, {std::string(kThreadsIntent) + "?text=" + t}};
    case ShareChannel::telegram:
      // Telegram takes the website as a separate url parameter next to the text.
      return {"tg://msg_url?url=" + u + "&text=" + t,
              {std::string(kTelegramShare) + "?url=" + u + "&text=" + t}};
    case ShareChannel::whatsapp:
      return {"whatsapp://send?text=" + t, {std::string(kWhatsAppSend) + "?text=" + t}};
    case ShareChannel::messages:
      // Messages and mail have no web page to fall back on, so fallbacks stays empty.
      return {"sms:&body=" + t, {}};
    case ShareChannel::mail:
      // The subject is the trimmed title alone, while the body is the full share text.
      return {"mailto:?subject=" + encoded(text::trim(item.title)) + "&body=" + t, {}};
  }
  // Reached only for a value outside the enum, giving an empty address and no fallbacks.
  return {};
}

std::string facebookSharerAddress(const FeedItem& item) {
  return std::string(kFacebookSharer) + "?u=" + encoded(AppConfig::websiteUrl()) +
         "&quote=" + encoded(viralShareText(item));
}

}  // namespace vantrel
