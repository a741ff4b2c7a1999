/*
 * Takes a player's feedback and appends it to a file in the data directory. addRoutes registers
 * the ask for connections with a role, and onFeedback parses it, checks the text, builds the line
 * and writes it.
 */
#include "gate/CFeedback.h"

#include <fstream>

#include "Cmd.h"
#include "core/CText.h"
#include "json/Json.h"
#include "terminal.pb.h"

namespace tolvsrv {

void CFeedback::addRoutes(CRouteTable& table) {
    table.add(cmd::kUploadFeedback, CRouteTable::Needs::kRole,
              [this](const ConnectionPtr& conn, GateSession&, OnlineRole* me, const Frame& f) {
                  onFeedback(conn, *me, f);
              });
}

std::string CFeedback::path() const {
    return m_ctx.config.dataDir + "/" + kFileName;
}

void CFeedback::onFeedback(const ConnectionPtr& conn, const OnlineRole& me, const Frame& f) {
    Terminal::UploadFeedback ask;
    if (!parseAsk(conn, f, ask)) return;
    if (!CText::validUtf8(ask.content())) {
        CLog::limited("gate conn %u: feedback that is not UTF-8 text, dropped", conn->id());
        return;
    }
    // One JSON object a line: the text cannot break the file's lines or fields.
    json::Ptr line = json::newObject();
    json::addInt(line.get(), "time", m_ctx.now());
    json::addInt(line.get(), "roleid", me.role.roleid);
    // Kinds are folded to two values: 1 stays 1, while 0, 2 or 7 are all stored as 2.
    json::addInt(line.get(), "ftype", ask.ftype() == 1 ? 1 : 2);
    json::addText(line.get(), "content", ask.content());
    // Opened anew for each feedback; append mode keeps the earlier lines.
    std::ofstream out(path(), std::ios::app);
    out << json::print(line.get()) << '\n';
    if (!out) CLog::line("gate: feedback of role %u could not be stored", me.role.roleid);
}

}  // namespace tolvsrv
