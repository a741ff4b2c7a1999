#pragma once

#include <functional>
#include <string>

namespace tolvsrv {

// The server's own log: one line per call, safe from any thread. The server does not link the
// client's engine, so it keeps this small sink of its own.
class CLog {
  public:
    using Sink = std::function<void(const std::string& line)>;

    static void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A warning that can repeat fast (a flood, a peer that misbehaves in a loop): a line of
    // the same format is written at most once a second, and the next one written says how
    // many were left out. The format must be a literal; its address is the key.
    static void limited(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Replaces the sink (stderr by default); an empty sink restores stderr.
    static void setSink(Sink sink);
    // Lines below this are dropped; the benchmark turns the per-frame lines off.
    static void setQuiet(bool quiet);
    static bool quiet();
};

}  // namespace tolvsrv
