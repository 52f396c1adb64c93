/*
 * Derives a feed card's look and actions from the page ports, any of which may be unset. A missing
 * port leaves its mark false or turns its action into a no-op. Listen asks feedListenEvent what to
 * send for the current playback and sends only when an event comes back.
 */
#include "app/features/feed/presentation/feed_screen_ports.h"

#include "app/features/feed/presentation/widgets/feed_card_actions.h"

namespace vantrel {

std::string feedLanguage(const FeedPagePorts& ports) {
  return std::string(ports.texts().languageCode());
}

FeedCardLook feedCardLook(const FeedPagePorts& ports, const FeedItemPtr& item) {
  FeedCardLook look;
  look.saved = ports.isSaved && ports.isSaved(item->id);
  if (ports.playback) look.playing = feedCardPlaying(ports.playback(), item, feedLanguage(ports));
  look.selected = ports.selection && ports.selection->selectedId() == item->id;
  return look;
}

void feedListen(const FeedPagePorts& ports, const FeedItemPtr& item) {
  if (!ports.playback || !ports.sendPlayback) return;
  if (auto event = feedListenEvent(ports.playback(), item, feedLanguage(ports))) {
    ports.sendPlayback(std::move(*event));
  }
}

FeedCardActions feedCardActions(const FeedPagePorts& ports) {
  // The lambdas capture a pointer to ports rather than a copy. They therefore see later changes to
  // ports and must not outlive it.
  const FeedPagePorts* p = &ports;
  return FeedCardActions{
      .digest =
          [p](const FeedItemPtr& i) {
            if (p->toggleSaved) p->toggleSaved(i);
          },
      .listen = [p](const FeedItemPtr& i) { feedListen(*p, i); },
      .share =
          [p](const FeedItemPtr& i) {
            if (p->share) p->share(i);
          },
      .open =
          [p](const FeedItemPtr& i) {
            if (DesktopArticleSelection::trySelect(p->selection, i)) return;
            if (p->openReader) p->openReader(i);
          },
  };
}

}  // namespace vantrel
