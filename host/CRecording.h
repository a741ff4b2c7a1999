#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json/Json.h"
#include "net/cmsg.h"

// A recording of what the client received: a first line with the web entry's answer, then one
// JSON line a frame ({"ms", "frame", "conn": "gate"/"game"/"other", "cmd", "err", "body": hex};
// "frame" counts the client's frames run before it came).
// Nothing that lets someone log in as the player is written: sessions are cut out of the
// frames (and of the entry) before they reach the file.
class CRecording {
  public:
    struct Frame {
        long long ms = 0;     // since the recording began
        long long frame = 0;  // the client's frames run by then
        std::string conn;     // the connection kind
        cmsg msg;
    };

    // Writing. False (logged) when the file cannot be opened.
    bool open(const std::string& file);
    bool isOpen() const { return m_out != nullptr; }
    void writeEntry(const cJSON* entry);
    void writeFrame(long long ms, long long frame, const std::string& conn, const cmsg& msg);
    void close();
    ~CRecording();

    // Reading. False with `error` when the file is missing or a line is not a frame.
    bool load(const std::string& file, std::string& error);
    const cJSON* entry() const { return m_entry.get(); }
    const std::vector<Frame>& frames() const { return m_frames; }

    // Clears the secret fields of a received frame in place; false when its body cannot be read
    // (it is then emptied, so nothing unread goes to the file).
    static bool scrub(cmsg& msg);
    static std::string toHex(const std::string& bytes);
    static bool fromHex(const std::string& hex, std::string& bytes);

  private:
    std::mutex m_mutex;  // frames come on the message thread
    std::FILE* m_out = nullptr;
    json::Ptr m_entry;
    std::vector<Frame> m_frames;
};
