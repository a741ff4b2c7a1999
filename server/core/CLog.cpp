#include "core/CLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tolvsrv {

namespace {
std::mutex g_mutex;
CLog::Sink g_sink;
std::atomic<bool> g_quiet{false};
}  // namespace

void CLog::line(const char* format, ...) {
    if (g_quiet.load(std::memory_order_relaxed)) return;
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::string text(buf, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_sink) {
        g_sink(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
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
