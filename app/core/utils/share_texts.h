#pragma once
// What leaves the app when a story is shared: the texts built from an item and the addresses each
// share target opens. Every value put into an address is percent-encoded, so a title holding "&",
// "#" or "?" stays one value and cannot add parameters of its own.

#include <string>
#include <vector>

#include "app/data/models/feed_item.h"

namespace vantrel {

// The text every target sends. A segment that carries its record shares the segment's own text;
// anything else shares "🎙️ title", the description and a line pointing at the website.
std::string viralShareText(const FeedItem& item);
// The title and the website address on the next line; the address alone for an untitled item.
std::string copyLinkText(const FeedItem& item);

// The targets that open an address (and, for some, web pages to fall back on).
enum class ShareChannel { x, threads, telegram, whatsapp, messages, mail };

struct ChannelAddresses {
  // The app's own address, tried first.
  std::string address;
  // Tried in order when the address cannot be opened.
  std::vector<std::string> fallbacks;
};

ChannelAddresses channelAddresses(ShareChannel channel, const FeedItem& item);
// Facebook's web sharer with the website and the share text.
std::string facebookSharerAddress(const FeedItem& item);

}  // namespace vantrel
