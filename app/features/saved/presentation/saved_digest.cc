/*
 * Derives what the saved page shows and sends from the saved and playback states: which day is
 * filtered, which items appear and in what order, labels and picker bounds, and the events for
 * Play All and reordering. Every function takes the current time and the states as arguments and
 * keeps no state of its own, so the page calls them again on each rebuild or tap.
 */
#include "app/features/saved/presentation/saved_digest.h"

#include <algorithm>

#include "app/core/l10n/date_format.h"
#include "app/core/utils/article_listen_progress.h"
#include "app/core/utils/queue_mixer.h"

namespace vantrel {

// The today filter always follows the current date. Any other filter uses the selected date, and
// gives no day when none is selected.
std::optional<CalendarDay> savedFilterDay(const SavedLoaded& state, engine::WallTime now) {
  if (state.currentFilter == SavedFilter::today) return CalendarDay::of(now);
  if (!state.selectedDate) return std::nullopt;
  return CalendarDay::of(*state.selectedDate);
}

// Falls back to today for any state other than loaded, and when no day is filtered.
CalendarDay savedEffectiveDay(const SavedState& state, engine::WallTime now) {
  if (const auto* loaded = std::get_if<SavedLoaded>(&state)) {
    if (auto day = savedFilterDay(*loaded, now)) return *day;
  }
  return CalendarDay::of(now);
}

std::vector<FeedItemPtr> digestShownItems(const SavedLoaded& state, const IdSet& listened,
                                          engine::WallTime now) {
  // Only items saved on the filtered day are kept; items without a saved time are dropped. They
  // are ordered by the mix mode and seed, then the listened ones are moved to the bottom. No
  // filtered day gives no items.
  const auto day = savedFilterDay(state, now);
  if (!day) return {};
  std::vector<FeedItemPtr> ofDay;
  for (const auto& item : state.savedItems) {
    if (item && item->savedAt && CalendarDay::of(*item->savedAt) == *day) ofDay.push_back(item);
  }
  return ArticleListenProgress::withListenedAtBottom(
      QueueMixer::apply(ofDay, state.queueMixMode, state.mixSeed), listened);
}

std::string datePillLabel(CalendarDay day, engine::WallTime now, const AppLocalizations& texts) {
  if (day == CalendarDay::of(now)) return std::string(texts.savedToday());
  // Other days are formatted from noon of that day, as month and day in the app language.
  return formatLocalDatePattern(day.midnight() + std::chrono::hours(12), "MMM d",
                                texts.languageCode());
}

DayPickerRange dayPickerRange(CalendarDay effective, engine::WallTime now) {
  // The range reaches kWindowSeconds back from now. The initial day is moved to the first or the
  // last bound when it falls on a day outside them.
  const auto first = now - std::chrono::seconds(SavedBloc::kWindowSeconds);
  const auto last = now;
  auto initial = effective.midnight();
  if (CalendarDay::of(initial) < CalendarDay::of(first)) initial = first;
  if (CalendarDay::of(last) < CalendarDay::of(initial)) initial = last;
  return {initial, first, last};
}

ChangeSavedFilter filterForPickedDay(engine::WallTime picked, engine::WallTime now) {
  // Picking a day with today's date switches to the today filter rather than a fixed date.
  if (CalendarDay::of(picked) == CalendarDay::of(now)) return {SavedFilter::today, std::nullopt};
  return {SavedFilter::dateSelection, picked};
}

// For example, 5 items with 2 listened give 3, and 5 items all listened give 5. This matches
// playAllEvent, which replays every item when none is unlistened.
int playAllCount(const std::vector<FeedItemPtr>& items, const IdSet& listened) {
  const auto unlistened = std::count_if(
      items.begin(), items.end(), [&](const FeedItemPtr& i) { return !listened.contains(i->id); });
  return static_cast<int>(unlistened > 0 ? unlistened : static_cast<long>(items.size()));
}

std::optional<PlaybackEvent> playAllEvent(const PlaybackState& playback,
                                          const std::vector<FeedItemPtr>& items,
                                          const IdSet& listened, const std::string& languageCode,
                                          QueueMixMode mode) {
  // While the digest queue is playing or preparing, Play All pauses it; while it is paused, Play
  // All resumes it; otherwise a new queue starts.
  const bool queue = playback.isDigestQueueActive;
  if (queue && (playback.status == PlaybackStatus::playing ||
                playback.status == PlaybackStatus::preparing)) {
    return PausePlayback{};
  }
  if (queue && playback.status == PlaybackStatus::paused) return ResumePlayback{};
  std::vector<FeedItemPtr> chosen;
  for (const auto& item : items) {
    if (!listened.contains(item->id)) chosen.push_back(item);
  }
  // When every item is listened, all of them are replayed. With no items at all there is nothing
  // to send.
  if (chosen.empty()) chosen = items;
  if (chosen.empty()) return std::nullopt;
  PlaySavedQueue play;
  // Each item is localized to the language, and the queue starts at the first item with the given
  // mix mode.
  for (const auto& item : chosen) play.items.push_back(FeedItem::forLanguage(item, languageCode));
  play.startIndex = 0;
  play.languageCode = languageCode;
  play.mixMode = mode;
  return play;
}

// Preparing does not show pause here, although playAllEvent pauses in that state too.
bool playAllShowsPause(const PlaybackState& playback) {
  return playback.isDigestQueueActive && playback.status == PlaybackStatus::playing;
}

bool feedRadioOnAir(const PlaybackState& playback) {
  return playback.isFeedRadioActive && (playback.status == PlaybackStatus::playing ||
                                        playback.status == PlaybackStatus::preparing);
}

// Returns nothing for an index out of range or for no move. Otherwise the item is erased and
// reinserted at to in the shortened copy; for example, [a,b,c,d] from 0 to 2 gives [b,c,a,d].
std::optional<std::vector<FeedItemPtr>> movedItems(const std::vector<FeedItemPtr>& items,
                                                   size_t from, size_t to) {
  if (from >= items.size() || to >= items.size() || from == to) return std::nullopt;
  auto out = items;
  auto moving = out[from];
  out.erase(out.begin() + static_cast<long>(from));
  out.insert(out.begin() + static_cast<long>(to), std::move(moving));
  return out;
}

}  // namespace vantrel
