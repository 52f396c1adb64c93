#include "engine/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/testing/log_capture.h"

namespace {

size_t lineCount(const std::string& text) {
  return text.empty() ? 0 : std::count(text.begin(), text.end(), '\n') + 1;
}

// A failure line carries the frames of the code that reported it, after ", stack: " or on the
// lines below: as many as stackTrace() gives at the same place, so no frame of the logging itself
// is added and none of the caller's is lost.
TEST(LogWithStack, TheReportersFramesFollowTheLabelOrTheLine) {
  struct Case {
    engine::StackPlacement placement;
    const char* head;
  };
  const Case cases[] = {
      {engine::StackPlacement::labelled, "Auth failure: boom, stack: "},
      {engine::StackPlacement::below, "Auth failure: boom\n"},
  };
  for (const auto& c : cases) {
    engine::testing::LogCapture log;
    const std::string here = engine::stackTrace();
    engine::logWithStack("Auth failure: boom", c.placement);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << "one log entry, the frames inside it";
    const std::string& line = lines[0];
    ASSERT_EQ(line.rfind(c.head, 0), 0u) << line;
    const std::string frames = line.substr(std::string(c.head).size());
    EXPECT_FALSE(frames.empty());
    EXPECT_EQ(lineCount(frames), lineCount(here)) << frames;
  }
}

}  // namespace
