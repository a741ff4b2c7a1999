/*
 * Writes received messages to a text file, one JSON object a line, and reads such a file back into
 * memory. A frame going out is copied, scrubbed, turned to hex and appended under the mutex;
 * load() undoes the hex and fills m_frames and m_entry. open() has to succeed first, because the
 * writers return without a word while m_out is null. load() uses neither m_out nor the mutex.
 */
#include "host/CRecording.h"

#include <fstream>

#include "engine/Log.h"
#include "proto/Cmd.h"
#include "terminal.pb.h"

namespace {

// Keys of the entry answer that would let a reader act as the player.
constexpr const char* kEntrySecrets[] = {"session", "token", "password", "passwd"};

// Parses the body as Msg, lets `clear` edit it and serializes the result back. When parsing fails
// msg.data is still the original bytes, so the caller must empty it before writing.
template <class Msg, class Clear>
bool rewrite(cmsg& msg, Clear clear) {
    Msg body;
    if (!body.ParseFromString(msg.data)) return false;
    clear(body);
    msg.data.clear();
    return body.SerializeToString(&msg.data);
}

}  // namespace

CRecording::~CRecording() {
    close();
}

bool CRecording::open(const std::string& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out = std::fopen(file.c_str(), "w");
    if (!m_out) engine::log("record: cannot write %s", file.c_str());
    return m_out != nullptr;
}

void CRecording::writeEntry(const cJSON* entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_out) return;
    // The keys are removed from a clone, which leaves the caller's JSON as it was. A null entry
    // becomes an empty object, so the line is written all the same.
    json::Ptr copy = entry ? json::clone(entry) : json::newObject();
    for (const char* key : kEntrySecrets)
        json::remove(copy.get(), key);
    json::Ptr line = json::newObject();
    json::addItem(line.get(), "entry", std::move(copy));
    std::fprintf(m_out, "%s\n", json::print(line.get()).c_str());
    std::fflush(m_out);
}

void CRecording::writeFrame(long long ms, long long frame, const std::string& conn,
                            const cmsg& msg) {
    // scrub() edits in place, hence the copy. Scrubbing and formatting happen before the lock,
    // which is then held just for the write.
    cmsg clean = msg;
    if (!scrub(clean)) {
        engine::log("record: msg[%u] body unreadable, written empty", clean.cmd);
        clean.data.clear();
    }
    json::Ptr line = json::newObject();
    json::addInt(line.get(), "ms", ms);
    json::addInt(line.get(), "frame", frame);
    json::addText(line.get(), "conn", conn);
    json::addInt(line.get(), "cmd", clean.cmd);
    json::addInt(line.get(), "err", clean.err);
    json::addText(line.get(), "body", toHex(clean.data));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_out) return;
    std::fprintf(m_out, "%s\n", json::print(line.get()).c_str());
    // Flushed after each line, so that lines already written survive if the process dies.
    std::fflush(m_out);
}

void CRecording::close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_out) std::fclose(m_out);
    // Null makes a second close(), such as the destructor's after an explicit one, do nothing, and
    // later writes return early.
    m_out = nullptr;
}

bool CRecording::scrub(cmsg& msg) {
    if (msg.data.empty()) return true;
    switch (msg.cmd) {
        case cmd::kBeginGame:
            return rewrite<Terminal::BeginGameRes>(
                msg, [](Terminal::BeginGameRes& b) { b.clear_session(); });
        case cmd::kRestoreRoom:
            return rewrite<Terminal::RestoreGameRoom>(msg, [](Terminal::RestoreGameRoom& b) {
                // mutable_room() would create a missing room and so add one to the recorded body;
                // has_room() prevents that.
                if (b.has_room()) b.mutable_room()->clear_session();
            });
        case cmd::kPlayerConnect:
            return rewrite<Terminal::PlayerConnectRes>(msg, [](Terminal::PlayerConnectRes&) {});
        case cmd::kLogin:
            return rewrite<Terminal::LoginRes>(msg, [](Terminal::LoginRes&) {});
        case cmd::kNewRole:
            return rewrite<Terminal::NewRoleRes>(msg, [](Terminal::NewRoleRes&) {});
        default:
            return true;
    }
}

std::string CRecording::toHex(const std::string& bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, because a negative char would shift to a negative index. Byte 0xAF gives 'a' (10),
    // then 'f' (15).
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0F]);
    }
    return out;
}

bool CRecording::fromHex(const std::string& hex, std::string& bytes) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // An odd length is refused before `bytes` is touched; a bad digit further on leaves the bytes
    // decoded up to there.
    if (hex.size() % 2) return false;
    bytes.clear();
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "4a" gives 4 << 4 | 10 = 74.
        bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

bool CRecording::load(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    // Results of an earlier load go only once the file has opened. A bad line later on returns
    // false with the frames before it still in m_frames.
    m_frames.clear();
    m_entry.reset();
    std::string text;
    int lineNo = 0;
    while (std::getline(in, text)) {
        ++lineNo;
        if (text.empty()) continue;
        json::Ptr line = json::parse(text);
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (!line) {
            error = where + "not JSON";
            return false;
        }
        // An entry line is accepted at any position, and a later one replaces an earlier one.
        if (const cJSON* entry = json::object(line.get(), "entry")) {
            m_entry = json::clone(entry);
            continue;
        }
        Frame f;
        const auto ms = json::integer(line.get(), "ms", 0, INT64_MAX);
        const auto cmdId = json::integer(line.get(), "cmd", 0, UINT16_MAX);
        const auto err = json::integer(line.get(), "err", 0, UINT16_MAX);
        const auto conn = json::text(line.get(), "conn");
        const auto body = json::text(line.get(), "body");
        // fromHex() stands last so that `body` is dereferenced only when present. The ranges asked
        // for above make the uint16_t casts below lossless.
        if (!ms || !cmdId || !err || !conn || !body || !fromHex(*body, f.msg.data)) {
            error = where + "not a frame";
            return false;
        }
        // The fallback for the frame count divides integers and rounds down: 1500 ms gives 90, 16
        // ms gives 0.
        f.ms = *ms;
        // Older recordings have no frame count: the one their time would give at 60 a second.
        f.frame = json::integer(line.get(), "frame", 0, INT64_MAX).value_or(*ms * 60 / 1000);
        f.conn = *conn;
        f.msg.cmd = static_cast<uint16_t>(*cmdId);
        f.msg.err = static_cast<uint16_t>(*err);
        m_frames.push_back(std::move(f));
    }
    if (!m_entry) {
        error = "no entry line";
        return false;
    }
    return true;
}
