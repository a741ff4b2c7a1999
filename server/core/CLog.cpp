#include "core/CLog.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace tolvsrv {

namespace {
std::mutex g_mutex;
CLog::Sink g_sink;
std::atomic<bool> g_quiet{false};

// Lines of one format written in the current second, and those left out past the burst.
struct Repeats {
    std::chrono::steady_clock::time_point since;
    unsigned count = 0;
    unsigned long left = 0;
};
std::map<const char*, Repeats> g_repeats;  // under g_mutex
constexpr std::chrono::seconds kRepeatInterval{1};
// A format written more often than this in a second is a flood, not news.
constexpr unsigned kLineBurst = 50;

// Under g_mutex: whether a line of this format is written now; `left` is how many were left out
// before it.
bool admit(const char* format, unsigned burst, unsigned long& left) {
    auto now = std::chrono::steady_clock::now();
    Repeats& r = g_repeats[format];
    left = 0;
    if (r.count == 0 || now - r.since >= kRepeatInterval) {
        left = r.left;
        r = Repeats{now, 1, 0};
        return true;
    }
    if (r.count < burst) {
        ++r.count;
        return true;
    }
    ++r.left;
    return false;
}

std::string format(const char* format, va_list ap) {
    char buf[2048];
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    std::string text(buf, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Under g_mutex.
void write(const std::string& text) {
    if (g_sink) {
        g_sink(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}
}  // namespace

void CLog::line(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    emit(kLineBurst, format, ap);
    va_end(ap);
}

void CLog::limited(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    emit(1, format, ap);
    va_end(ap);
}

void CLog::emit(unsigned burst, const char* format, va_list ap) {
    if (g_quiet.load(std::memory_order_relaxed)) return;
    unsigned long left = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!admit(format, burst, left)) return;
    }
    std::string text = tolvsrv::format(format, ap);
    if (left) text += " (repeated " + std::to_string(left) + " times)";
    std::lock_guard<std::mutex> lock(g_mutex);
    write(text);
}

void CLog::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

void CLog::setQuiet(bool quiet) {
    g_quiet.store(quiet);
}
bool CLog::quiet() {
    return g_quiet.load();
}

}  // namespace tolvsrv
