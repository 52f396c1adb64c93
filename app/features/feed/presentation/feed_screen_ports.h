#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/features/desktop/presentation/desktop_article_selection.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "app/features/feed/presentation/widgets/feed_card.h"
#include "app/l10n/app_localizations.h"
#include "engine/stream.h"

namespace vantrel {

// The profile values the feed filters by.
struct FeedProfileFilters {
  // In the listener's order.
  std::vector<std::string> categories;
  std::optional<std::string> region;
  bool operator==(const FeedProfileFilters&) const = default;
};

// What the feed's screens (the feed, the originals and the reader) read and send besides their
// own controller: the language, profile, playback and saved states, and the reader to open.
struct FeedPagePorts {
  std::function<const AppLocalizations&()> texts;
  std::function<engine::Subscription(std::function<void()>)> listenLanguage;
  std::function<FeedProfileFilters()> profileFilters;
  std::function<engine::Subscription(std::function<void()>)> listenProfile;
  std::function<PlaybackState()> playback;
  std::function<engine::Subscription(std::function<void()>)> listenPlayback;
  std::function<void(PlaybackEvent)> sendPlayback;
  std::function<bool(const std::string&)> isSaved;
  std::function<engine::Subscription(std::function<void()>)> listenSaved;
  std::function<void(const FeedItemPtr&)> toggleSaved;
  std::function<void(const FeedItemPtr&)> share;
  DesktopArticleSelection* selection = nullptr;
  std::function<void(const FeedItemPtr&)> openReader;  // when there is no desktop selection
};

// The app language code the ports' texts are in.
std::string feedLanguage(const FeedPagePorts& ports);

// The digest, playing and selected marks of the card of `item`.
FeedCardLook feedCardLook(const FeedPagePorts& ports, const FeedItemPtr& item);

// A card's Digest, Listen, Share and open actions. `ports` must outlive the card.
FeedCardActions feedCardActions(const FeedPagePorts& ports);

// The Listen action shared by the cards and the reader: pause, resume or start `item`.
void feedListen(const FeedPagePorts& ports, const FeedItemPtr& item);

}  // namespace vantrel
