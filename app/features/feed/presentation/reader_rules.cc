/*
 * Holds the reader's rules that need no widget: category chip order, vetting links through GLib's
 * URI parser, the padding under the text and the closing swipe test. Each function is pure and
 * does not depend on the others.
 */
#include "app/features/feed/presentation/reader_rules.h"

#include <glib.h>

#include <cmath>

#include "app/core/utils/text.h"

namespace vantrel {

std::vector<ReaderChip> readerCategoryChips(const FeedItem& item,
                                            const std::set<std::string>& subscribed) {
  // With no categories listed, the primary category stands in alone; if that is blank too,
  // trimming drops it and no chips come back.
  std::vector<std::string> source = item.categories;
  if (source.empty()) source.push_back(item.category);

  std::vector<std::string> entries;
  std::set<std::string> seen;
  for (const auto& raw : source) {
    std::string entry = text::trim(raw);
    if (entry.empty()) continue;
    // Case-folded keys catch repeats after trimming: ["News", " news ", "Tech"] gives "News" and
    // "Tech", keeping the first spelling.
    if (!seen.insert(text::toLower(entry)).second) continue;
    entries.push_back(std::move(entry));
  }

  std::set<std::string> wanted;
  for (const auto& key : subscribed) wanted.insert(text::toLower(text::trim(key)));

  // Two passes keep each group in the item's own order: with subscribed {" tech"}, ["News",
  // "Tech"] becomes Tech (true), then News (false).
  std::vector<ReaderChip> chips;
  for (const auto& entry : entries) {
    if (wanted.count(text::toLower(entry))) chips.push_back({entry, true});
  }
  for (const auto& entry : entries) {
    if (!wanted.count(text::toLower(entry))) chips.push_back({entry, false});
  }
  return chips;
}

ReaderLink readerLinkFor(std::string_view url) {
  const std::string trimmed = text::trim(url);
  if (trimmed.empty()) return {ReaderLink::Kind::empty, {}};
  ReaderLink rejected{ReaderLink::Kind::rejected, {}};
  // The limit applies to the trimmed text.
  if (trimmed.size() > kReaderLinkMaxLength) return rejected;
  for (unsigned char c : trimmed) {
    // Blanks, control characters and anything non-ASCII inside: a real address is encoded.
    if (c <= 0x20 || c == 0x7F || c >= 0x80) return rejected;
  }
  // Only printable ASCII reaches the parser; text it cannot parse, such as a relative reference,
  // yields null and is rejected.
  GUri* uri = g_uri_parse(trimmed.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return rejected;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                              g_ascii_strcasecmp(scheme, "https") == 0);
  const bool hasHost = host && *host;
  // Scheme and host belong to the GUri, so both tests are settled before it is released.
  g_uri_unref(uri);
  if (!web || !hasHost) return rejected;
  // The trimmed input is returned as given, not GLib's reserialised form.
  return {ReaderLink::Kind::open, trimmed};
}

int readerBottomSpace(bool desktopMode, PlaybackStatus status) {
  if (desktopMode) return 32;
  switch (status) {
    case PlaybackStatus::preparing:
    case PlaybackStatus::playing:
    case PlaybackStatus::paused:
      return 200;
    default:
      // Any status other than the three above counts as no mini player.
      return 120;
  }
}

bool readerSwipeCloses(double velocityX, double velocityY) {
  // The swipe must go right and be at least as fast horizontally as vertically: (700, 700) closes;
  // (700, 800), (500, 0) and (-900, 0) do not.
  return velocityX > kReaderCloseSwipeVelocity && std::abs(velocityX) >= std::abs(velocityY);
}

}  // namespace vantrel
