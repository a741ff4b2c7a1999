#pragma once

#include <functional>
#include <string>

namespace engine {

// printf-style log line, safe from any thread. A trailing newline is added when missing.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where log lines go; by default standard error. Tests install a sink to read what was logged.
using LogSink = std::function<void(const std::string& line)>;
void setLogSink(LogSink sink);

// Installs a sink for its lifetime and keeps every line it sees; restores stderr after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const;  // all captured lines, each ending in '\n'
    bool contains(const std::string& needle) const;
    void clear();

private:
    struct State;
    State* m_state;
};

}  // namespace engine
