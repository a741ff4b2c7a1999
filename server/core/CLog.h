#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace tolvsrv {

// The server's own log: one line per call, safe from any thread. The server does not link the
// client's engine, so it keeps this small sink of its own. A flood of one kind of line (a
// hostile peer's every frame) cannot fill the disk: past 50 lines of one format in a second the
// rest of that second is left out, and the next line written says how many were.
class CLog {
  public:
    using Sink = std::function<void(const std::string& line)>;

    static void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A warning that can repeat fast (a flood, a peer that misbehaves in a loop): written at
    // most once a second. Formats are literals; their addresses are the keys.
    static void limited(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Replaces the sink (stderr by default); an empty sink restores stderr.
    static void setSink(Sink sink);
    // Lines below this are dropped; the benchmark turns the per-frame lines off.
    static void setQuiet(bool quiet);
    static bool quiet();

  private:
    static void emit(unsigned burst, const char* format, va_list ap);
};

}  // namespace tolvsrv
