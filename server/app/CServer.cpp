/*
 * Builds the whole server from one configuration, runs it, and takes it apart again. start() opens
 * the store, then builds the shared context, the game host, the gate and their listeners, and only
 * then starts the loop thread, the web entry and, in test mode, the test control. Gate, games and
 * store belong to the loop thread, so calls from other threads reach them through runSync().
 * stop() goes the other way and keeps the loop alive until its callers have ended.
 */
#include "app/CServer.h"

#include <sys/stat.h>

#include "Cmd.h"
#include "ErrCode.h"
#include "control/CControl.h"
#include "core/CFileText.h"
#include "core/CLog.h"
#include "core/CText.h"
#include "game/CGameHost.h"
#include "gate/CGate.h"
#include "net/CListener.h"
#include "store/CFixture.h"

#ifndef TOLV_SERVER_RES_DIR
#define TOLV_SERVER_RES_DIR "res/server"
#endif
// Made by the build, once per build tree, beside its binaries.
#ifndef TOLV_ORIGIN_FILE
#define TOLV_ORIGIN_FILE ""
#endif

namespace tolvsrv {

namespace {
// Makes each parent in turn, as mkdir creates only the last part: "a/b" gives "a", then "a/b". For
// "/srv" the part is still empty at the leading slash, so nothing is made there. Results are not
// checked, since a directory that exists already also makes mkdir fail; start() finds out when it
// opens the database.
void makeDirs(const std::string& path) {
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!part.empty()) mkdir(part.c_str(), 0755);
        }
        if (i < path.size()) part += path[i];
    }
}
}  // namespace

CServer::CServer(CServerConfig config) : m_config(std::move(config)) {}

// Also cleans up after a start() that failed halfway, since stop() copes with parts that were not
// built.
CServer::~CServer() {
    stop();
}

// 0 until start() has built the web entry, and again after stop(); the three getters below work
// the same way.
uint16_t CServer::httpPort() const {
    return m_web ? m_web->port() : 0;
}
uint16_t CServer::gatePort() const {
    return m_gateListener ? m_gateListener->port() : 0;
}
uint16_t CServer::gamePort() const {
    return m_gameListener ? m_gameListener->port() : 0;
}
uint16_t CServer::controlPort() const {
    return m_control ? m_control->port() : 0;
}

// Needs m_ctx, because the parsed boards go into it. The first bad file ends the load with its
// reason in error, while a missing word list is let through.
bool CServer::loadResources(std::string& error) {
    std::string dir = m_config.resDir.empty() ? TOLV_SERVER_RES_DIR : m_config.resDir;
    if (!m_items.loadFile(dir + "/items.json", error)) return false;
    for (const char* name : {"map1", "map2", "map3", "map4"}) {
        std::string path = dir + "/maps/" + name + ".json";
        std::string text;
        if (!CFileText::read(path, text)) {
            error = "cannot read map " + path;
            return false;
        }
        std::string why;
        auto board = rules::CBoard::parse(name, text, &why);
        // A board that parses can still break the board's own rules, so check() runs only when
        // parse() had nothing to report.
        if (board && why.empty()) why = board->check();
        if (!board || !why.empty()) {
            error = std::string("map ") + name + " is not valid: " + why;
            return false;
        }
        m_ctx->boards.emplace(name, std::move(*board));
    }
    std::string words;
    if (CFileText::read(dir + "/../sensitive.word", words)) {
        // words are separated by commas or line ends
        std::string w;
        // Ends the current word: trailing blanks and the \r of a Windows line end go, and what is
        // left is kept in lower case. "Foo \r" becomes "foo", and an empty piece, as between two
        // commas, adds nothing.
        auto flush = [&] {
            while (!w.empty() && (w.back() == '\r' || w.back() == ' '))
                w.pop_back();
            if (!w.empty()) m_sensitive.push_back(CText::lower(w));
            w.clear();
        };
        for (char ch : words) {
            if (ch == ',' || ch == '\n') {
                flush();
            } else {
                w.push_back(ch);
            }
        }
        // The last word may have no comma or line end after it.
        flush();
    }
    return true;
}

std::string CServer::defaultOriginFile() {
    return TOLV_ORIGIN_FILE;
}

// A text given in the configuration wins, then the file named there, then the built-in path.
// Finding none is logged with the path but does not stop the start.
void CServer::loadOriginText() {
    if (!m_config.originText.empty()) return;
    std::string path = m_config.originFile.empty() ? defaultOriginFile() : m_config.originFile;
    std::string text;
    if (path.empty() || !CFileText::read(path, text)) {
        CLog::line("tolv-server: no origin text (origin_text, or the file %s)",
                   path.empty() ? "of origin_file" : path.c_str());
        return;
    }
    // Editors tend to end a file with a line break, which must not become part of the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    m_config.originText = text;
}

bool CServer::start(std::string& error) {
    CLog::setQuiet(m_config.quiet);
    if (!m_config.traceFile.empty() && !m_trace.writeTo(m_config.traceFile)) {
        error = "cannot write the trace file " + m_config.traceFile;
        return false;
    }
    makeDirs(m_config.dataDir);
    if (!m_store.open(m_config.dataDir + "/tolv.db")) {
        error = "cannot open the database in " + m_config.dataDir;
        return false;
    }
    m_store.ensureBots();
    if (!m_config.fixture.empty() && !CFixture::loadFile(m_config.fixture, m_store, error)) {
        return false;
    }
    // The context keeps references to these members, so they have to outlive it. It comes before
    // loadResources(), which fills its boards.
    m_ctx = std::make_unique<CContext>(m_io, m_config, m_store, m_items, m_trace);
    // CControl::onReset derives the stream with the same arguments, so a reset server draws the
    // same numbers as a new one with that seed.
    m_ctx->rng = rules::CRandom(rules::CRandom::derive(m_config.seed, 0, 99));
    if (!loadResources(error)) return false;
    m_games = std::make_unique<CGameHost>(*m_ctx);
    m_gate = std::make_unique<CGate>(*m_ctx, *m_games);
    m_gate->setSensitiveWords(m_sensitive);
    // Gate and games need each other: the gate takes the games in its constructor, and the games
    // learn of the gate here.
    m_games->setEvents(m_gate.get());

    m_gateListener = std::make_unique<CListener>(m_io, "gate", *m_gate);
    m_gateListener->setRefusal(cmd::kLogin, err::kBusy);  // a newcomer past the connection cap
    m_gameListener = std::make_unique<CListener>(m_io, "game", *m_games);
    if (!m_gateListener->listen(static_cast<uint16_t>(m_config.gatePort)) ||
        !m_gameListener->listen(static_cast<uint16_t>(m_config.gamePort))) {
        error = "cannot listen on the gate or game port";
        return false;
    }
    // The ports are read back from the listeners, so that the context and the configuration hold
    // the ones really in use.
    m_ctx->gamePort = m_gameListener->port();
    m_config.gatePort = m_gateListener->port();
    m_config.gamePort = m_gameListener->port();

    // Without the guard, run() would return as soon as no work was pending, and the thread would
    // end.
    m_work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        m_io.get_executor());
    m_loop = std::thread([this] { m_io.run(); });
    // From here on runSync() posts to the loop instead of calling directly, and stop() knows there
    // is a thread to join.
    m_started = true;

    loadOriginText();
    m_web = std::make_unique<CWebServer>(m_config, *this);
    if (!m_web->start(static_cast<uint16_t>(m_config.httpPort))) {
        error = "cannot listen on the http port";
        return false;
    }
    m_config.httpPort = m_web->port();
    if (m_config.testMode) {
        m_control = std::make_unique<CControl>(*this);
        if (!m_control->start(static_cast<uint16_t>(m_config.controlPort))) {
            error = "cannot listen on the control port";
            return false;
        }
    }
    return true;
}

// The web entry and the control go first: their handlers may be waiting in runSync(), which needs
// a running loop. The listeners are then stopped on the loop itself, before it ends and is joined.
// A second call finds null pointers and m_started false, and so does nothing.
void CServer::stop() {
    if (m_control) m_control->stop();
    if (m_web) m_web->stop();
    if (m_started) {
        runSync([this] {
            if (m_gateListener) m_gateListener->stop();
            if (m_gameListener) m_gameListener->stop();
        });
        m_work.reset();
        m_io.stop();
        if (m_loop.joinable()) m_loop.join();
        m_started = false;
    }
    m_control.reset();
    m_web.reset();
    m_gate.reset();
    m_games.reset();
    m_gateListener.reset();
    m_gameListener.reset();
}

// Runs directly when there is no loop, or when already on it: waiting there for a posted task
// would block the very thread that has to run it. Otherwise the caller waits until fn is done,
// which is why the lambdas may capture locals by reference.
void CServer::runSync(const std::function<void()>& fn) {
    if (!m_started || m_loop.get_id() == std::this_thread::get_id()) {
        fn();
        return;
    }
    std::promise<void> done;
    asio::post(m_io, [&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

// Bots have rows in the store too, but count as not existing here.
bool CServer::roleExists(uint32_t roleid) {
    bool found = false;
    runSync([&] {
        auto r = m_store.roleById(roleid);
        found = r && !r->bot;
    });
    return found;
}

CStore::OrderPlaced CServer::placeOrder(OrderRecord& order) {
    CStore::OrderPlaced placed = CStore::OrderPlaced::kFailed;
    runSync([&] { placed = m_store.placeOrder(order); });
    return placed;
}

// Called by the web entry on its own thread, so the store's transaction and the gate's update run
// as one task on the loop, with no game or gate work in between.
std::optional<OrderRecord> CServer::payOrder(const std::string& orderid,
                                             const std::string& requestid, uint32_t roleid) {
    std::optional<OrderRecord> paid;
    runSync([&] {
        // The gate saves the role through the same store, inside the order's transaction.
        // The gate also updates the role it holds in memory; a failed commit takes that back.
        paid = m_store.payOrder(
            orderid, requestid, roleid,
            [this](const OrderRecord& o) { return m_gate->creditTickets(o.roleid, o.tickets); },
            [this](const OrderRecord& o) { return m_gate->creditTickets(o.roleid, -o.tickets); });
    });
    return paid;
}

}  // namespace tolvsrv
