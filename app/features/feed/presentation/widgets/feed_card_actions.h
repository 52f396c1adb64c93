#pragma once
#include <optional>
#include <string>

#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"

namespace vantrel {

// What a card's Listen button sends for the playback state: pause or resume the item that is
// loaded, nothing while it is neither, or a fresh start of this item's narration.
std::optional<PlaybackEvent> feedListenEvent(const PlaybackState& playback, const FeedItemPtr& item,
                                             const std::string& languageCode);

// Whether the card of `item` shows "Playing".
bool feedCardPlaying(const PlaybackState& playback, const FeedItemPtr& item,
                     const std::string& languageCode);

}  // namespace vantrel
