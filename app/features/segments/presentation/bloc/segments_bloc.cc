/*
 * Orders the day's segments for display and loads them through the repository. rankIn turns a key
 * into its index in one of the fixed orders. displaysBefore compares category rank first, then a
 * key that depends on the category, and last the title. load emits Loading and then either Loaded
 * with the sorted list or Error when the repository throws.
 */
#include "app/features/segments/presentation/bloc/segments_bloc.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/data/models/json_values.h"
#include "engine/log.h"
#include "engine/overloaded.h"

namespace vantrel {
namespace {

// The rank of a key missing from an order; it is above every index, so unknown keys sort last.
constexpr int kUnranked = 99;

constexpr std::array<std::string_view, 5> kCategoryOrder = {"spiritual", "horoscope", "holidays",
                                                            "births", "events"};
constexpr std::array<std::string_view, 12> kZodiacOrder = {
    "aries", "taurus",  "gemini",      "cancer",    "leo",      "virgo",
    "libra", "scorpio", "sagittarius", "capricorn", "aquarius", "pisces"};
constexpr std::array<std::string_view, 3> kBirthsOrder = {"science", "arts", "history"};

template <size_t N>
int rankIn(const std::array<std::string_view, N>& order, std::string_view key) {
  auto it = std::find(order.begin(), order.end(), key);
  // The key must equal an entry exactly; anything else gets kUnranked.
  return it == order.end() ? kUnranked : static_cast<int>(it - order.begin());
}

}  // namespace

std::vector<DailySegment> SegmentsLoaded::ofCategory(std::string_view category) const {
  std::vector<DailySegment> out;
  for (const auto& s : segments) {
    // Copies in stored order, so segments kept sorted come out in display order.
    if (s.categoryKey() == category) out.push_back(s);
  }
  return out;
}

SegmentsBloc::SegmentsBloc(ContentRepositoryInterface* repository)
    : Bloc(SegmentsInitial{}), repository_(repository ? repository : &AppRepository::instance()) {}

bool SegmentsBloc::displaysBefore(const DailySegment& a, const DailySegment& b) {
  const std::string ca = a.categoryKey();
  const std::string cb = b.categoryKey();
  const int ra = rankIn(kCategoryOrder, ca);
  const int rb = rankIn(kCategoryOrder, cb);
  // Two categories outside kCategoryOrder both rank 99, so they are not grouped by category but
  // ordered by title alone.
  if (ra != rb) return ra < rb;
  if (ca == "horoscope" && cb == "horoscope") {
    // Two horoscopes of the same sign, or of two unknown signs, compare equal here and are not
    // ordered by title; std::sort leaves their relative order unspecified.
    return rankIn(kZodiacOrder, a.subcategoryKey()) < rankIn(kZodiacOrder, b.subcategoryKey());
  }
  if (ca == "births" && cb == "births") {
    return rankIn(kBirthsOrder, a.subcategoryKey()) < rankIn(kBirthsOrder, b.subcategoryKey());
  }
  if (ca == "spiritual" && cb == "spiritual") {
    const std::string sa = a.subcategoryKey();
    const std::string sb = b.subcategoryKey();
    // Spiritual notes go alphabetically by subcategory, and by title within one subcategory.
    if (sa != sb) return sa < sb;
  }
  return a.title < b.title;
}

std::vector<DailySegment> SegmentsBloc::inDisplayOrder(std::vector<DailySegment> segments) {
  std::sort(segments.begin(), segments.end(), displaysBefore);
  return segments;
}

engine::Task<void> SegmentsBloc::handle(SegmentsEvent event) {
  co_await std::visit(
      engine::Overloaded{
          [&](LoadDailySegments& e) { return load(std::move(e.languageCode)); },
      },
      event);
}

engine::Task<void> SegmentsBloc::load(std::string languageCode) {
  emit(SegmentsLoading{});
  std::exception_ptr error;
  try {
    // The repository is asked with the primary subtag of the language code, not the full code.
    const std::string language = json_values::primarySubtag(languageCode);
    auto segments = co_await repository_->getDailySegments(language);
    // The screen that asked is gone.
    if (isClosed()) co_return;
    auto sorted = inDisplayOrder(std::move(segments));
    // The date comes from the first segment after sorting; an empty list takes the current time.
    const engine::WallTime date = sorted.empty() ? engine::now() : sorted.front().publishDate;
    emit(SegmentsLoaded{date, std::move(sorted)});
  } catch (...) {
    // The exception is kept and handled after the try block, where it is logged and turned into an
    // Error state.
    error = std::current_exception();
  }
  if (!error) co_return;
  engine::log("Daily segments load failed: " + engine::describeException(error));
  emit(SegmentsError{});
}

}  // namespace vantrel
