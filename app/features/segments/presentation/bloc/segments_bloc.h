#pragma once
// Loads the day's segments for the app language and publishes them in display order: spiritual
// notes, horoscopes (zodiac order), holidays, notable births (science, arts, history), world
// events; anything else after those.
//
// Loads run concurrently; each publishes its own result, so the one that finishes last stays.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/data/models/daily_segment.h"
#include "app/data/repositories/app_repository.h"
#include "engine/bloc.h"

namespace vantrel {

struct LoadDailySegments {
  std::string languageCode;
};
using SegmentsEvent = std::variant<LoadDailySegments>;

struct SegmentsInitial {
  bool operator==(const SegmentsInitial&) const = default;
};
struct SegmentsLoading {
  bool operator==(const SegmentsLoading&) const = default;
};
struct SegmentsLoaded {
  // The day the segments belong to (the first one's publish date; now when there are none).
  engine::WallTime date{};
  // In display order.
  std::vector<DailySegment> segments;

  // The segments whose category, trimmed and lower-cased, is `category`, in display order.
  std::vector<DailySegment> ofCategory(std::string_view category) const;
  std::vector<DailySegment> spiritual() const { return ofCategory("spiritual"); }
  std::vector<DailySegment> horoscope() const { return ofCategory("horoscope"); }
  std::vector<DailySegment> holidays() const { return ofCategory("holidays"); }
  std::vector<DailySegment> births() const { return ofCategory("births"); }
  std::vector<DailySegment> events() const { return ofCategory("events"); }

  bool operator==(const SegmentsLoaded&) const = default;
};
struct SegmentsError {
  std::string message = "Could not load daily segments.";
  bool operator==(const SegmentsError&) const = default;
};
using SegmentsState = std::variant<SegmentsInitial, SegmentsLoading, SegmentsLoaded, SegmentsError>;

class SegmentsBloc : public engine::Bloc<SegmentsEvent, SegmentsState> {
 public:
  // Default: AppRepository::instance().
  explicit SegmentsBloc(ContentRepositoryInterface* repository = nullptr);

  // The display order: a before b.
  static bool displaysBefore(const DailySegment& a, const DailySegment& b);
  static std::vector<DailySegment> inDisplayOrder(std::vector<DailySegment> segments);

 protected:
  engine::Task<void> handle(SegmentsEvent event) override;

 private:
  engine::Task<void> load(std::string languageCode);

  ContentRepositoryInterface* repository_;
};

}  // namespace vantrel
