/*
 * Turns a PlaybackState into what the dock shows (button enablement, title, slider fraction and
 * time labels) and into the event each dock control sends. It holds no state, except in
 * DockVolumes. The button state and the event functions share the same queue and timeline checks,
 * so a control that is shown enabled sends an event and a disabled one sends none. DockVolumes
 * keeps the master and music volumes clamped and remembers the last audible master level for
 * unmuting.
 */
#include "app/features/desktop/presentation/dock_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

using std::chrono::milliseconds;

// Negative times clamp to 0 and milliseconds are truncated to whole seconds: 245,999 ms → 245 s →
// "4:05", and 3,725,400 ms → 3725 s → "1:02:05".
std::string formatDockTime(milliseconds time) {
  const long long total = std::max<long long>(0, time.count()) / 1000;
  const long long hours = total / 3600, minutes = (total % 3600) / 60, seconds = total % 60;
  if (hours > 0) return fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
  return fmt::format("{}:{:02}", minutes, seconds);
}

namespace {

// A missing length or position reads as 0, so without a queue there is no previous; with a queue
// of 2 or more, any position after the first enables it.
bool queueHasPrevious(const PlaybackState& s) {
  return s.queueLength.value_or(0) >= 2 && s.queuePosition.value_or(0) > 0;
}

// With length 3, position 1 gives 1 < 2, so next is enabled; position 2 disables it.
bool queueHasNext(const PlaybackState& s) {
  const int length = s.queueLength.value_or(0);
  return length >= 2 && s.queuePosition.value_or(0) < length - 1;
}

// Requiring at least 1 ms of duration keeps the slider division and the seek fraction meaningful.
bool timelineEnabled(const PlaybackState& s) {
  return s.isActive() && s.duration >= milliseconds(1);
}

}  // namespace

DockTransport dockTransportFor(const PlaybackState& s) {
  DockTransport t;
  const bool active = s.isActive();
  t.previous = queueHasPrevious(s);
  t.next = queueHasNext(s);
  t.back10 = t.forward10 = t.playPause = active;
  t.showPause = s.status == PlaybackStatus::playing;
  t.timeline = timelineEnabled(s);
  if (active) t.title = s.title;
  const milliseconds d = s.duration;
  // The upper bound max(d, 0) keeps clamp's low bound at or below its high bound when the duration
  // is negative. Example: d = 200,000 and position 250,000 give p = 200,000, slider 1.0, "-0:00".
  const milliseconds p = std::clamp(s.position, milliseconds(0), std::max(d, milliseconds(0)));
  const bool known = d >= milliseconds(1);
  // An unknown duration leaves the slider at 0 and both labels at "0:00".
  t.sliderValue = known ? static_cast<double>(p.count()) / static_cast<double>(d.count()) : 0.0;
  t.elapsed = formatDockTime(known ? p : milliseconds(0));
  t.remaining = "-" + formatDockTime(known ? d - p : milliseconds(0));
  return t;
}

std::optional<PlaybackEvent> dockPreviousEvent(const PlaybackState& s) {
  if (!queueHasPrevious(s)) return std::nullopt;
  return PlayPrevious{};
}

std::optional<PlaybackEvent> dockNextEvent(const PlaybackState& s) {
  if (!queueHasNext(s)) return std::nullopt;
  return PlayNext{};
}

std::optional<PlaybackEvent> dockPlayPauseEvent(const PlaybackState& s) {
  if (!s.isActive()) return std::nullopt;
  if (s.status == PlaybackStatus::playing) return PausePlayback{};
  return ResumePlayback{};
}

// The target is not clamped here, and a negative step is allowed; onSeek in the bloc clamps it.
std::optional<PlaybackEvent> dockSkipEvent(const PlaybackState& s, milliseconds by) {
  if (!s.isActive()) return std::nullopt;
  return SeekPlayback{s.position + by};
}

// Example: fraction 0.5 of 245,000 ms seeks to 122,500 ms; fractions outside [0, 1] are pulled to
// the ends.
std::optional<PlaybackEvent> dockSeekEvent(const PlaybackState& s, double fraction) {
  if (!timelineEnabled(s)) return std::nullopt;
  fraction = std::clamp(fraction, 0.0, 1.0);
  return SeekPlayback{
      milliseconds(std::llround(fraction * static_cast<double>(s.duration.count())))};
}

// A missing value means 1.0; only a level above kAudible becomes the unmute target.
double DockVolumes::loadMaster(std::optional<double> stored) {
  master_ = std::clamp(stored.value_or(1.0), 0.0, 1.0);
  if (master_ > kAudible) lastAudible_ = master_;
  masterLoaded_ = true;
  return master_;
}

void DockVolumes::loadMusic(double stored) {
  music_ = std::clamp(stored, kMusicMin, kMusicMax);
  musicLoaded_ = true;
}

double DockVolumes::setMaster(double value) {
  master_ = std::clamp(value, 0.0, 1.0);
  if (master_ > kAudible) lastAudible_ = master_;
  return master_;
}

// Example: at master 0.6, mute stores 0.6 and sets 0; toggling again restores 0.6. If no audible
// level is remembered, it restores 1.0.
double DockVolumes::toggleMute() {
  if (master_ > kAudible) {
    lastAudible_ = master_;
    master_ = 0.0;
    return master_;
  }
  return setMaster(lastAudible_ > kAudible ? lastAudible_ : 1.0);
}

// Example: 0.5 becomes 0.20 and 0.05 becomes 0.10.
double DockVolumes::setMusic(double value) {
  music_ = std::clamp(value, kMusicMin, kMusicMax);
  return music_;
}

}  // namespace vantrel
