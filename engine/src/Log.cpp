/*
 * Formats printf-style messages, ends them with a newline and hands them to a replaceable sink, or
 * to stderr when none is set. One mutex guards both the sink and the call into it, so setLogSink
 * waits for a running call. LogCapture installs a sink that gathers the text in its State, under a
 * second mutex.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The sizing pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        // The extra byte is for the closing NUL, cut off again below: "abc" gives n = 3, size 4,
        // then 3.
        line.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(n));
    }
    va_end(args);
    if (line.empty() || line.back() != '\n') line.push_back('\n');

    // Held while the sink runs and not recursive, so a sink must not call log or setLogSink.
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sink()) {
        sink()(line);
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

void setLogSink(LogSink s) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(s);
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::string text;
};

LogCapture::LogCapture() : m_state(new State) {
    State* st = m_state;
    setLogSink([st](const std::string& line) {
        std::lock_guard<std::mutex> lock(st->mutex);
        st->text += line;
    });
}

LogCapture::~LogCapture() {
    // Must come before the delete: it waits for a log call in progress, which may still be writing
    // to State.
    setLogSink(nullptr);
    delete m_state;
}

std::string LogCapture::text() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->text;
}

bool LogCapture::contains(const std::string& needle) const {
    // Searches a copy, so the lock is not held during the search.
    return text().find(needle) != std::string::npos;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->text.clear();
}

}  // namespace engine
