/*
 * Pure functions that turn a PlaybackState into what the player widgets show and send, plus the
 * numbers behind drag-to-dismiss and the artwork pulse. playerTransportFor is the core: the
 * subtitle, the counter and the previous/next events all recompute it, so the rule for enabled
 * controls lives in one place. Nothing here keeps state.
 */
#include "app/features/digests/presentation/widgets/player_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

using std::chrono::milliseconds;

PlayerTransport playerTransportFor(const PlaybackState& s) {
  PlayerTransport t;
  t.active = s.isActive();
  t.length = s.queueLength.value_or(0);
  t.index = s.queuePosition.value_or(0);
  // A single item is not a queue: with length 1 or absent, previous and next are both off.
  // Example: length 5 and index 4 give previous true and next false.
  t.inQueue = t.length >= 2;
  t.previous = t.inQueue && t.index >= 1;
  t.next = t.inQueue && t.index < t.length - 1;
  t.showPause = s.status == PlaybackStatus::playing;
  return t;
}

std::string miniPlayerSubtitle(const PlaybackState& s) {
  const auto t = playerTransportFor(s);
  if (!t.inQueue) return s.subtitle;
  // The index is zero-based, so index 1 of length 5 reads "2/5 • " followed by the subtitle.
  return fmt::format("{}/{} • {}", t.index + 1, t.length, s.subtitle);
}

std::string playerQueueCounter(const PlaybackState& s) {
  const auto t = playerTransportFor(s);
  if (!t.inQueue) return {};
  return fmt::format("{} / {}", t.index + 1, t.length);
}

std::string formatPlayerTime(milliseconds time) {
  // Negative times clamp to 0 before truncating to whole seconds. Example: 3725400 ms gives 3725
  // s, then minutes 62 % 60 = 2 and seconds 5, which reads "02:05".
  const long long total = std::max<long long>(0, time.count()) / 1000;
  return fmt::format("{:02}:{:02}", (total / 60) % 60, total % 60);
}

PlaybackEvent playerPlayPauseEvent(const PlaybackState& s) {
  // Any status other than playing asks to resume.
  if (s.status == PlaybackStatus::playing) return PausePlayback{};
  return ResumePlayback{};
}

std::optional<PlaybackEvent> playerPreviousEvent(const PlaybackState& s) {
  if (!playerTransportFor(s).previous) return std::nullopt;
  return PlayPrevious{};
}

std::optional<PlaybackEvent> playerNextEvent(const PlaybackState& s) {
  if (!playerTransportFor(s).next) return std::nullopt;
  return PlayNext{};
}

PlaybackEvent playerSkipEvent(const PlaybackState& s, milliseconds by) {
  // No clamping happens here: at a position of 5 s, a 10 s step back sends -5 s.
  return SeekPlayback{s.position + by};
}

int seekMaxSeconds(const PlaybackState& s) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(s.duration).count();
  // A duration under one second, zero included, still gives a slider maximum of 1, so the range is
  // never empty; 90.9 s truncates to 90.
  return seconds < 1 ? 1 : static_cast<int>(seconds);
}

double seekValueSeconds(const PlaybackState& s, std::optional<double> dragSeconds) {
  const double value =
      dragSeconds ? *dragSeconds
                  : static_cast<double>(
                        std::chrono::duration_cast<std::chrono::seconds>(s.position).count());
  // The position is truncated to whole seconds and held in 0..max, so a position past a shorter
  // duration lands on the end.
  return std::clamp(value, 0.0, static_cast<double>(seekMaxSeconds(s)));
}

PlaybackEvent seekReleaseEvent(double seconds) {
  // Negative values become 0 and fractions are dropped, so 42.8 seeks to 42000 ms.
  const auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
  return SeekPlayback{milliseconds(whole * 1000)};
}

double DismissRules::offsetFor(double distance) {
  // A NaN or infinite distance gives no offset; upward (negative) drags clamp to 0 and long ones
  // to 420.
  if (!std::isfinite(distance)) return 0;
  return std::clamp(distance, 0.0, kMaxOffset);
}

double DismissRules::opacityFor(double offset) {
  // Opacity falls linearly over 480 pixels but never below 0.45: an offset of 120 gives 0.75, and
  // the floor is reached at 264.
  return std::max(kMinOpacity, 1.0 - offset / kFadeDistance);
}

bool DismissRules::closes(double offset, double velocity) {
  // Either a drag past 120 pixels or a downward fling faster than 800 px/s closes; both bounds are
  // strict.
  return offset > kCloseOffset || velocity > kCloseVelocity;
}

double PulseRules::progressAt(long long elapsedMs) {
  const long long cycle = 2LL * kPeriodMs;
  long long phase = elapsedMs % cycle;
  // The % operator keeps the sign of the dividend, so negative elapsed times are moved into
  // 0..2800 to stay a forward phase.
  if (phase < 0) phase += cycle;
  const double t = static_cast<double>(phase) / kPeriodMs;
  // A triangle wave: phase 700 gives 0.5 on the way up, and phase 2100 gives t 1.5, so 0.5 on the
  // way down.
  return t <= 1.0 ? t : 2.0 - t;
}

double PulseRules::scaleFor(double progress) {
  // Ease in and out, so the artwork lingers at both ends like a breath.
  const double p = std::clamp(progress, 0.0, 1.0);
  // Example: p 0.5 eases to 0.5, which gives a scale of 0.97.
  const double eased = p * p * (3 - 2 * p);
  return kLow + (kHigh - kLow) * eased;
}

double PulseRules::barHeight(int i, double t) {
  static constexpr double kBase[] = {10, 20, 14};
  // An index outside 0..2 reuses the nearest base height, which keeps the table read in bounds.
  const double base = kBase[std::clamp(i, 0, 2)];
  // Each bar is offset by a third of a cycle; for i and t not negative the phase stays below 1, so
  // the height runs from 0.4 to 1.3 times the base.
  const double phase = std::fmod(0.33 * i + t, 1.0);
  return base * (0.4 + 0.9 * phase);
}

std::string musicVolumePercent(double volume) {
  // Rounded to the nearest whole percent, so 0.456 reads "46%".
  return fmt::format("{}%", std::lround(volume * 100));
}

}  // namespace vantrel
