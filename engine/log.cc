/*
 * Writes each line under one process-wide mutex, either to the installed sink or to stdout with a
 * newline and a flush. setLogSink swaps the sink under the same lock and hands back the old one.
 * The stack helpers turn backtrace symbols into newline-separated frames.
 */
#include "engine/log.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace engine {
namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
LogSink& sinkSlot() {
  static LogSink sink;
  return sink;
}
}  // namespace

void log(std::string_view line) {
  std::lock_guard lock(logMutex());
  if (auto& sink = sinkSlot()) {
    sink(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(logMutex());
  auto old = std::move(sinkSlot());
  sinkSlot() = std::move(sink);
  return old;
}

namespace {
// The frames above the one `skip` levels up; kept out of line so the count stays true.
[[gnu::noinline]] std::string framesAbove(int skip) {
  void* frames[32];
  const int count = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) return "(unavailable)";
  std::string out;
  // Frame 0 is framesAbove itself, so starting at skip + 1 with skip 1 also drops stackTrace or
  // logWithStack and begins at their caller.
  for (int i = skip + 1; i < count; ++i) {
    if (!out.empty()) out += '\n';
    out += symbols[i];
  }
  std::free(symbols);
  return out;
}
}  // namespace

[[gnu::noinline]] std::string stackTrace() {
  return framesAbove(1);
}

[[gnu::noinline]] void logWithStack(std::string_view line, StackPlacement placement) {
  std::string out(line);
  out += placement == StackPlacement::labelled ? ", stack: " : "\n";
  out += framesAbove(1);
  log(out);
}

}  // namespace engine
