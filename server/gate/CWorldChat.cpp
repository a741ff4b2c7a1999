/*
 * Takes chat lines and horn uses, checks them and sends the accepted ones to the online roles.
 * Both paths put the text through the same refusal test, then part: a chat line must respect the
 * gap kept per role in m_lastLine, while a horn line must find a horn in the role's bag. They meet
 * again in broadcast, where the horn flag tells them apart.
 */
#include "gate/CWorldChat.h"

#include <algorithm>

#include "Cmd.h"
#include "ErrCode.h"
#include "core/CLog.h"
#include "core/CText.h"
#include "terminal.pb.h"

namespace tolvsrv {

namespace {

// The blanks and ASCII punctuation a player may put between the letters of a word.
bool isFiller(unsigned char c) {
    // Digits, letters, control characters and bytes from 0x80 up are kept, so UTF-8 characters
    // stay whole.
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

}  // namespace

void CWorldChat::addRoutes(CRouteTable& table) {
    table.add(cmd::kWorldChat, CRouteTable::Needs::kRole,
              [this](const ConnectionPtr& c, GateSession&, OnlineRole* me, const Frame& f) {
                  onWorldChat(c, *me, f);
              });
    // The horn is an item: its use comes on 1904 with the other items'. This module answers the
    // horn and hands every other item to the route that was there before it.
    const CRouteTable::Route* prior = table.find(cmd::kUseItem);
    // The handler is copied before the add below takes over the same command, so falling back to
    // it does not depend on what becomes of the old route.
    CRouteTable::Handler other = prior ? prior->handler : nullptr;
    table.add(
        cmd::kUseItem, CRouteTable::Needs::kRole,
        [this, other](const ConnectionPtr& c, GateSession& s, OnlineRole* me, const Frame& f) {
            Terminal::UseItemAsk ask;
            if (!parseAsk(c, f, ask)) return;
            if (ask.itemid() == kHornItem) {
                useHorn(c, *me, ask.param());
            } else if (other) {
                other(c, s, me, f);
            } else {
                CLog::limited("gate conn %u: item %d cannot be used here", c->id(), ask.itemid());
                m_ctx.send(c, cmd::kUseItem, err::kItemUnusable, Terminal::UseItemRes());
            }
        });
}

// Drops the fillers, then looks for each word anywhere in the lowered rest: with "foo" listed,
// "F-o o!" becomes "foo" and is caught. A listed word must itself be lower case and free of
// fillers to match.
bool CWorldChat::holdsSensitive(const std::string& content) const {
    std::string cleaned;
    cleaned.reserve(content.size());
    for (unsigned char c : content)
        if (!isFiller(c)) cleaned.push_back(static_cast<char>(c));
    cleaned = CText::lower(cleaned);
    return std::any_of(m_sensitive.begin(), m_sensitive.end(), [&](const std::string& w) {
        // An empty word would be found in every line and refuse them all.
        return !w.empty() && cleaned.find(w) != std::string::npos;
    });
}

uint16_t CWorldChat::refusal(const std::string& content) const {
    // Counts bytes, not characters: 85 three-byte characters make 255 and pass the limit, 86 make
    // 258 and are refused.
    if (content.size() > kMaxLineBytes || !CText::validUtf8(content)) return err::kLineLong;
    if (holdsSensitive(content)) return err::kDirtyWord;
    return err::kOk;
}

void CWorldChat::onWorldChat(const ConnectionPtr& conn, OnlineRole& me, const Frame& f) {
    Terminal::WorldChat ask;
    if (!parseAsk(conn, f, ask)) return;
    const std::string& content = ask.content();
    if (content.empty()) {
        CLog::limited("gate conn %u: an empty chat line, dropped", conn->id());
        return;
    }
    // A refused line is answered whenever it comes and does not count against the limit.
    if (uint16_t code = refusal(content)) {
        CLog::limited("gate conn %u: chat line of %zu bytes refused (%u)", conn->id(),
                      content.size(), code);
        m_ctx.send(conn, cmd::kBroadcastChat, code, Terminal::BroadcaseWorldChat());
        return;
    }
    const int64_t now = m_ctx.now();
    auto last = m_lastLine.find(me.role.roleid);
    // After a line at second 100, one at 103 is dropped and one at 104 passes. A dropped line
    // leaves m_lastLine alone, so trying early does not lengthen the wait.
    if (last != m_lastLine.end() && now - last->second < kMinGapSecs) {
        CLog::limited("gate conn %u: role %u chats again after %lld s, dropped", conn->id(),
                      me.role.roleid, static_cast<long long>(now - last->second));
        return;
    }
    m_lastLine[me.role.roleid] = now;
    broadcast(me, content, false);
}

void CWorldChat::useHorn(const ConnectionPtr& conn, OnlineRole& me, const std::string& content) {
    Terminal::UseItemRes res;
    // The text is judged first, so a bad line is refused for its text even when the bag holds no
    // horn.
    uint16_t code = content.empty() ? err::kItemUnusable : refusal(content);
    auto& bag = me.role.bag;
    auto horn = std::find_if(bag.begin(), bag.end(), [](const std::pair<int, int>& e) {
        return e.first == kHornItem && e.second > 0;
    });
    if (code == err::kOk && horn == bag.end()) code = err::kNoHorn;
    if (code != err::kOk) {
        CLog::limited("gate conn %u: horn of role %u refused (%u)", conn->id(), me.role.roleid,
                      code);
        // No item id: the client takes the used item out of its bag before it reads the code.
        m_ctx.send(conn, cmd::kUseItem, code, res);
        return;
    }
    if (--horn->second == 0) bag.erase(horn);
    // Saved before the answer and the broadcast go out.
    m_online.save(me.role);
    res.set_itemid(kHornItem);
    res.set_param(content);
    m_ctx.send(conn, cmd::kUseItem, err::kOk, res);
    broadcast(me, content, true);
}

void CWorldChat::broadcast(const OnlineRole& from, const std::string& content, bool horn) {
    Terminal::BroadcaseWorldChat line;
    line.set_roleid(from.role.roleid);
    line.set_nickname(from.role.nickname);
    line.set_sex(from.role.sex);
    line.set_content(content);
    line.set_ishorn(horn);
    // Serialized once, as each receiver gets the same body.
    const std::string body = line.SerializeAsString();
    for (const auto& entry : m_online.all()) {
        const OnlineRole& to = entry.second;
        if (to.conn && !to.role.bot)
            m_ctx.sendBody(to.conn, cmd::kBroadcastChat, err::kOk, body, line.GetTypeName());
    }
}

}  // namespace tolvsrv
