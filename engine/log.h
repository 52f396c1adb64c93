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

}  // namespace engine
