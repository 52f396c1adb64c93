#pragma once
// The rules of the saved screen, apart from its widgets: which items the chosen day shows and in
// what order, what the date pill reads, the day picker's range, what Play All and the radio card
// send, and the new order after a card is moved.

#include <optional>
#include <string>
#include <vector>

#include "app/core/utils/calendar_day.h"
#include "app/core/utils/id_set.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "app/features/saved/presentation/bloc/saved_bloc.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

// The day the filter shows: today, or the chosen date's day (none when no date was chosen).
std::optional<CalendarDay> savedFilterDay(const SavedLoaded& state, engine::WallTime now);

// The day the header shows: the filter day, or today while nothing is loaded (or no date chosen).
CalendarDay savedEffectiveDay(const SavedState& state, engine::WallTime now);

// The saved items of the filter day in their queue order (items without a save time never show),
// mixed by the state's mode and seed, with the listened ones moved to the bottom.
std::vector<FeedItemPtr> digestShownItems(const SavedLoaded& state, const IdSet& listened,
                                          engine::WallTime now);

// "Today" for today, else the day as "MMM d" in the interface language.
std::string datePillLabel(CalendarDay day, engine::WallTime now, const AppLocalizations& texts);

struct DayPickerRange {
  engine::WallTime initial, first, last;
};
// From 14 days ago to now, starting on `effective` moved into that range.
DayPickerRange dayPickerRange(CalendarDay effective, engine::WallTime now);

// What a day picked in the picker sends: today as the today filter, any other day as a date.
ChangeSavedFilter filterForPickedDay(engine::WallTime picked, engine::WallTime now);

// The number on the Play All banner: the unlistened items, or all of them when none is left.
int playAllCount(const std::vector<FeedItemPtr>& items, const IdSet& listened);

// Play All: pause or resume the queue that is playing, else start the unlistened items (all of
// them when everything was heard), re-localised, from the first.
std::optional<PlaybackEvent> playAllEvent(const PlaybackState& playback,
                                          const std::vector<FeedItemPtr>& items,
                                          const IdSet& listened, const std::string& languageCode,
                                          QueueMixMode mode);

// Whether the Play All button shows pause: a queue is active and playing.
bool playAllShowsPause(const PlaybackState& playback);

// Feed radio is on air: active and preparing or playing.
bool feedRadioOnAir(const PlaybackState& playback);

// The list with the item at `from` moved to `to` (both positions in the list); none when it does
// not move or a position is outside the list.
std::optional<std::vector<FeedItemPtr>> movedItems(const std::vector<FeedItemPtr>& items,
                                                   size_t from, size_t to);

}  // namespace vantrel
