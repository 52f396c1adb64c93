#pragma once
// The reader's decisions that need no widget: which category chips it shows and in which order,
// which links may leave the app, how much room it leaves under the text and which swipe closes it.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/models/feed_item.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "engine/loop.h"

namespace vantrel {

// An article counts as read once its reader has been open this long.
inline constexpr engine::Millis kReaderReadDelay{10000};
// How long the reader's link messages stay.
inline constexpr int kReaderMessageMs = 4000;
// A pill's width, icon included, never exceeds this.
inline constexpr int kSourcePillMaxWidth = 280;
// Longer links are not opened: no real article address comes near it, and the opener would hand
// the whole text to another program.
inline constexpr size_t kReaderLinkMaxLength = 4096;

struct ReaderChip {
  std::string key;
  bool subscribed = false;
  bool operator==(const ReaderChip&) const = default;
};

// The item's categories (or its primary category when it lists none), trimmed, without empty
// entries and without repeats that differ only in case (the first spelling stays); the ones the
// profile subscribes to (compared trimmed and lower-cased) first, each group in its own order.
std::vector<ReaderChip> readerCategoryChips(const FeedItem& item,
                                            const std::set<std::string>& subscribed);

// What opening a link does with it.
struct ReaderLink {
  enum class Kind {
    empty,     // nothing but blanks: the reader says there is no link
    rejected,  // not a web address that may leave the app: nothing happens
    open,      // hand `url` to the opener
  };
  Kind kind = Kind::empty;
  std::string url;  // trimmed; set for open
};
// Only http and https addresses with a host, without blanks or control characters inside and not
// absurdly long, leave the app; anything else counts as unparsable.
ReaderLink readerLinkFor(std::string_view url);

// The room below the content: 32 in the column; on a page 200 while the mini player shows
// (preparing, playing or paused), else 120.
int readerBottomSpace(bool desktopMode, PlaybackStatus status);

// A horizontal swipe that ends faster than this to the right closes the reader page.
inline constexpr double kReaderCloseSwipeVelocity = 600.0;
bool readerSwipeCloses(double velocityX, double velocityY);

}  // namespace vantrel
