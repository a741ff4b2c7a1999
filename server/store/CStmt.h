/*
 * Wraps SQLite statements so that they are finalized on every way out of a scope. A failed prepare
 * is logged and leaves a null handle, which step() reports as SQLITE_ERROR, so callers only need
 * to check the step. Parameters count from 1, result columns from 0.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "core/CLog.h"

namespace tolvsrv {

// A prepared statement that finalizes itself.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            CLog::line("store: prepare failed: %s", sqlite3_errmsg(db));
            m_st = nullptr;
        }
    }
    // Finalizing a null handle does nothing, so a failed prepare needs no special case.
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return m_st != nullptr; }
    void bind(int i, int64_t v) { sqlite3_bind_int64(m_st, i, v); }
    void bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so callers may bind temporaries such as a
        // freshly joined list.
        sqlite3_bind_text(m_st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    int step() { return m_st ? sqlite3_step(m_st) : SQLITE_ERROR; }
    int64_t i64(int c) const { return sqlite3_column_int64(m_st, c); }
    int i32(int c) const { return sqlite3_column_int(m_st, c); }
    std::string text(int c) const {
        // The text is fetched before its byte count, as the fetch may convert the value. A NULL
        // column becomes an empty string.
        const unsigned char* p = sqlite3_column_text(m_st, c);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(m_st, c)))
                 : std::string();
    }

  private:
    sqlite3_stmt* m_st = nullptr;
};

// Runs statements without results; a failure is logged.
inline bool execSql(sqlite3* db, const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        CLog::line("store: %s", msg ? msg : "error");
        sqlite3_free(msg);
        return false;
    }
    return true;
}

}  // namespace tolvsrv
