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

struct Repeats {
    std::chrono::steady_clock::time_point last;
    unsigned long left = 0;
};
std::map<const char*, Repeats> g_repeats;  // under g_mutex
constexpr std::chrono::seconds kRepeatInterval{1};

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
    if (g_quiet.load(std::memory_order_relaxed)) return;
    va_list ap;
    va_start(ap, format);
    std::string text = tolvsrv::format(format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_mutex);
    write(text);
}

void CLog::limited(const char* format, ...) {
    if (g_quiet.load(std::memory_order_relaxed)) return;
    auto now = std::chrono::steady_clock::now();
    unsigned long left = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_repeats.find(format);
        if (it != g_repeats.end() && now - it->second.last < kRepeatInterval) {
            ++it->second.left;
            return;
        }
        Repeats& r = g_repeats[format];
        left = r.left;
        r.left = 0;
        r.last = now;
    }
    va_list ap;
    va_start(ap, format);
    std::string text = tolvsrv::format(format, ap);
    va_end(ap);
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
