#pragma once
// One plain line per notable event, on stdout. Tests capture the lines with testing::LogCapture.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

void log(std::string_view line);

using LogSink = std::function<void(std::string_view)>;
// Replaces where lines go (nullptr: stdout); returns the previous sink.
LogSink setLogSink(LogSink sink);

// The calling frames, one a line, for failure reports that ask for "where" (C++ exceptions carry
// no stack of their own).
std::string stackTrace();

// Where a failure line puts the frames that led to it.
enum class StackPlacement {
  labelled,  // "Auth failure: boom, stack: <frames>"
  below,     // "Profile update failed: boom" + line break + "<frames>"
};
// Logs the line followed by the caller's frames; every failure report that carries a stack goes
// through here, so they all read the same.
void logWithStack(std::string_view line, StackPlacement placement = StackPlacement::labelled);

}  // namespace engine
