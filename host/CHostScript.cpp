/*
 * Drives the running game from a text of one command a line. load() reads the file, parse() checks
 * each line and turns it into a Command, and run() carries the commands out in order through
 * runOne(), which calls the given frame function to let the game go on while a command waits.
 * Nodes are found by path: TestDriver looks up plain paths, while splitPath, matches and walk
 * handle those with a {pattern}. Waits look the node up afresh on every check, because the tree
 * may change between frames. The first failing command ends the run.
 */
#include "host/CHostScript.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TextInput.h"
#include "engine/testing/TestDriver.h"
#include "host/CAutoPlay.h"

namespace {

// A string of nothing but blanks is returned as empty before substr is reached, which would throw
// for a start of npos.
std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Splits off the first word; `rest` is what follows, trimmed.
std::string firstWord(const std::string& s, std::string& rest) {
    // "wait 20 //LOGIN_PANEL" gives "wait" and leaves "20 //LOGIN_PANEL" in `rest`; a lone word
    // leaves it empty.
    const auto end = s.find_first_of(" \t");
    if (end == std::string::npos) {
        rest.clear();
        return s;
    }
    rest = trim(s.substr(end));
    return s.substr(0, end);
}

// The whole word has to be a number: "20" passes, "20s" stops at the 's' and is refused. The wait
// commands rely on this to tell an optional time from a path.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// One name of a path, with the pattern its node's description must match, if any.
struct Segment {
    // "*" fits any name, and so does an empty name, which occurs only together with a pattern.
    std::string name;
    bool filtered = false;
    std::regex pattern;
};

// A segment's {pattern} runs to the '}' that ends the segment, so a pattern may hold '/', '{'
// and '}' of its own. False with `error` for a pattern that is no regular expression.
bool splitPath(const std::string& path, bool& deep, std::vector<Segment>& out, std::string& error) {
    out.clear();
    deep = path.rfind("//", 0) == 0;
    std::size_t i = deep ? 2 : 0;
    // Each round takes one name with its optional pattern and steps over the '/' after it. For
    // "a/b", i goes 0, 2, 4 and the loop ends; a trailing '/' gives one more round with an empty
    // name, dropped below.
    while (i <= path.size()) {
        std::size_t end = i;
        while (end < path.size() && path[end] != '/' && path[end] != '{')
            ++end;
        Segment seg;
        seg.name = path.substr(i, end - i);
        if (end < path.size() && path[end] == '{') {
            std::size_t close = std::string::npos;
            // Only a '}' followed by '/' or the end of the path closes the pattern. In CARD{a{2}}
            // the first '}' is followed by another, so the second one closes and the pattern is
            // a{2}.
            for (std::size_t k = end + 1; k < path.size(); ++k)
                if (path[k] == '}' && (k + 1 == path.size() || path[k + 1] == '/')) {
                    close = k;
                    break;
                }
            if (close == std::string::npos) {
                error = "a pattern in " + path + " has no closing '}'";
                return false;
            }
            try {
                seg.pattern = std::regex(path.substr(end + 1, close - end - 1));
            } catch (const std::regex_error&) {
                error = "a pattern in " + path + " is not a regular expression";
                return false;
            }
            seg.filtered = true;
            end = close + 1;
        }
        // Empty names without a pattern are dropped, so a doubled '/' inside a path counts as one;
        // only a leading "//" means any depth.
        if (!seg.name.empty() || seg.filtered) out.push_back(std::move(seg));
        i = end + 1;
    }
    return true;
}

// The name is compared first, so describe() and the regular expression run only for nodes whose
// name fits. The pattern may match anywhere in the description; it needs ^ and $ to cover the
// whole.
bool matches(const engine::Node* n, const Segment& seg) {
    if (seg.name != "*" && !seg.name.empty() && n->name() != seg.name) return false;
    return !seg.filtered || std::regex_search(n->describe(), seg.pattern);
}

// Depth first with backtracking: when a child fits segment i but nothing below it fits the rest,
// the next sibling is tried. With two children named A of which only the second holds B, "A/B"
// still finds that B. Null when no branch fits.
engine::Node* walk(engine::Node* from, const std::vector<Segment>& segs, std::size_t i) {
    if (i == segs.size()) return from;
    for (engine::Node* c : from->children())
        if (matches(c, segs[i]))
            if (engine::Node* hit = walk(c, segs, i + 1)) return hit;
    return nullptr;
}

}  // namespace

CHostScript::CHostScript() = default;
CHostScript::~CHostScript() = default;

// Null stands for no running scene, a path that cannot be split and a path that fits no node
// alike; parse() has already reported malformed patterns of script commands.
engine::Node* CHostScript::find(const std::string& path) {
    engine::TestDriver driver;
    // Without patterns the engine's own lookup, as tests use it.
    if (path.find('{') == std::string::npos) return driver.find(path);
    bool deep = false;
    std::vector<Segment> segs;
    std::string error;
    engine::Node* root = driver.scene();
    if (!root || !splitPath(path, deep, segs, error) || segs.empty()) return nullptr;
    if (!deep) return walk(root, segs, 0);
    // The first node at any depth, nearest the scene first, that the whole path fits.
    std::deque<engine::Node*> queue{root};
    // Breadth first, so a shallower start is tried before a deeper one. The scene itself cannot be
    // the first segment; from a node that fits it, walk() must match the remaining segments child
    // by child.
    while (!queue.empty()) {
        engine::Node* n = queue.front();
        queue.pop_front();
        if (n != root && matches(n, segs[0]))
            if (engine::Node* hit = walk(n, segs, 1)) return hit;
        for (engine::Node* c : n->children())
            queue.push_back(c);
    }
    return nullptr;
}

// A node counts as shown only if it and all its ancestors are visible, since a hidden parent hides
// its children. Null gives false, so the result of find() can be passed straight in.
bool CHostScript::shown(const engine::Node* node) {
    if (node == nullptr) return false;
    for (; node != nullptr; node = node->parent())
        if (!node->visible()) return false;
    return true;
}

// Both centres are taken before the first frame runs, and the nodes are not touched after that, so
// the game may move or delete them during the drag; the finger does not follow a moving target.
// False means that one of them was not shown and no touch was made.
bool CHostScript::drag(const engine::Node* from, const engine::Node* to, const FrameFn& frame) {
    if (!shown(from) || !shown(to)) return false;
    const engine::Vec2 start = engine::TestDriver::centreOf(from);
    const engine::Vec2 end = engine::TestDriver::centreOf(to);
    engine::TestDriver driver;
    bool running = true;
    // Once frame() reports the end of the game, no further frames are run, though the touch events
    // still go out. Without a frame function the driver steps the game itself.
    auto next = [&] {
        if (!running) return;
        if (frame) {
            running = frame();
        } else {
            driver.step();
        }
    };
    driver.touchDown(start);
    next();
    // t runs from 1/kDragMoves up to 1, so the last move already lies on `end` and the release
    // below does not jump.
    for (int i = 1; i <= kDragMoves; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kDragMoves);
        driver.touchMove(start + (end - start) * t);
        next();
    }
    // Released even when the game ended meanwhile, so no touch is left held.
    driver.touchUp(end);
    next();
    return true;
}

// A new verb needs a line here, a branch in parse() and one in runOne(); if its argument is no
// node path, it must also be left out of the path check at the end of parse().
const char* CHostScript::help() {
    return "Script (--script FILE): one command a line; blank lines and lines starting with '#'\n"
           "are skipped. The first command that fails ends the run with exit status 2.\n"
           "  tap PATH                  tap the centre of the node at PATH\n"
           "  drag PATH_FROM PATH_TO    press on the centre of the first node, move over a few\n"
           "                            frames to the centre of the second, release there\n"
           "  type PATH TEXT            set the text field at PATH to TEXT (the rest of the line)\n"
           "  back                      press and release the back key\n"
           "  wait [SECONDS] PATH       wait until the node at PATH exists and is shown\n"
           "                            (default 10 seconds)\n"
           "  wait-text [SECONDS] TEXT  wait until a node of the running scene shows TEXT\n"
           "  wait-gone [SECONDS] PATH  wait until no node at PATH is shown\n"
           "  wait-node [SECONDS] PATH TEXT\n"
           "                            wait until the node at PATH is shown and its line of the\n"
           "                            tree dump (picture, text, \"disabled\") holds TEXT\n"
           "  wait-file [SECONDS] FILE  wait until FILE exists (another program's mark)\n"
           "  mark FILE                 create the empty FILE, for another program to wait on\n"
           "  step N                    run N frames (60 a second)\n"
           "  autoplay SECONDS [PATH]   play the own seat as --autoplay does, for SECONDS, or\n"
           "                            until the node at PATH is shown\n"
           "  screenshot FILE           save the screen as a PNG\n"
           "  dump FILE                 save the running scene's node tree as text\n"
           "  quit                      end the game\n"
           "Relative FILE paths go to the screenshot folder (--shots).\n"
           "PATH: child names from the running scene down, separated by '/'; '*' matches any\n"
           "child, a leading '//' finds the first node of that name at any depth. A name may\n"
           "end in {PATTERN}, a regular expression that its node's line of the tree dump must\n"
           "match too: //HAND/*/*/CARD{frame=card(5|6)\\.png}\n"
           "Example:\n"
           "  wait 20 //LOGIN_PANEL\n"
           "  type //USR alice\n"
           "  screenshot login.png\n";
}

// If the file cannot be opened, commands loaded earlier stay as they were; from parse() on they
// are replaced.
bool CHostScript::load(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), error);
}

// All or nothing: the old commands are dropped first, and any bad line empties the list again, so
// run() cannot carry out half a script. Blank and comment lines count towards the line number,
// which therefore matches the one an editor shows.
bool CHostScript::parse(const std::string& text, std::string& error) {
    m_commands.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        Command c;
        c.line = lineNo;
        std::string rest;
        c.verb = firstWord(line, rest);
        // Returns false so that a branch can report and leave parse() in one statement.
        auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            m_commands.clear();
            return false;
        };
        if (c.verb == "tap") {
            if (rest.empty()) return bad("tap needs a node path");
            c.path = rest;
        } else if (c.verb == "drag") {
            c.path = firstWord(rest, c.text);
            // The second path goes into c.text and must be a single word. Paths are split at the
            // first blank, so neither pattern of a drag may contain one.
            if (c.path.empty() || c.text.empty() ||
                c.text.find_first_of(" \t") != std::string::npos)
                return bad("drag needs two node paths");
        } else if (c.verb == "type") {
            std::string typed;
            c.path = firstWord(rest, typed);
            // Only the path is required; "type //USR" alone sets the field to the empty text.
            if (c.path.empty()) return bad("type needs a node path and a text");
            c.text = typed;
        } else if (c.verb == "back" || c.verb == "quit") {
            if (!rest.empty()) return bad(c.verb + " takes nothing after it");
        } else if (c.verb == "wait" || c.verb == "wait-text" || c.verb == "wait-gone" ||
                   c.verb == "wait-file" || c.verb == "wait-node") {
            c.seconds = kDefaultWait;
            std::string after;
            const std::string word = firstWord(rest, after);
            double n = 0;
            // A leading number is taken as the time whenever there is one: "wait-text 5 coins"
            // waits up to 5 seconds for "coins". To wait for a text that starts with a number, the
            // time has to be given before it.
            if (parseNumber(word, n)) {
                if (n <= 0) return bad("a wait needs a positive number of seconds");
                c.seconds = n;
                rest = after;
            }
            if (rest.empty()) {
                return bad(c.verb == "wait-text"   ? "wait-text needs a text"
                           : c.verb == "wait-file" ? "wait-file needs a file name"
                                                   : c.verb + " needs a node path");
            }
            // For wait-text and wait-file this holds the text or the file name, not a node path.
            c.path = rest;
            if (c.verb == "wait-node") {
                c.path = firstWord(rest, c.text);
                if (c.text.empty()) return bad("wait-node needs a node path and a text");
            }
        } else if (c.verb == "autoplay") {
            std::string after;
            // Here the time is required, while the path after it may be empty, which means playing
            // for the full time.
            if (!parseNumber(firstWord(rest, after), c.seconds) || c.seconds <= 0)
                return bad("autoplay needs a positive number of seconds");
            c.path = after;
        } else if (c.verb == "step") {
            double n = 0;
            // The cast drops any fraction, so 2.5 differs from its whole part and is refused,
            // while 3 passes.
            if (!parseNumber(rest, n) || n < 1 || n != static_cast<int>(n))
                return bad("step needs a whole number of frames");
            c.frames = static_cast<int>(n);
        } else if (c.verb == "screenshot" || c.verb == "mark" || c.verb == "dump") {
            if (rest.empty()) return bad(c.verb + " needs a file name");
            c.path = rest;
        } else {
            return bad("unknown command \"" + c.verb + "\"");
        }
        // Paths are split here only to check them, so a broken pattern is reported before the
        // first command runs and not in the middle of a game. Commands without a path pass, as an
        // empty path splits into no segments.
        const bool pathed = c.verb != "screenshot" && c.verb != "mark" && c.verb != "dump" &&
                            c.verb != "wait-file" && c.verb != "wait-text";
        bool deep = false;
        std::vector<Segment> segs;
        std::string why;
        if (pathed && (!splitPath(c.path, deep, segs, why) ||
                       (c.verb == "drag" && !splitPath(c.text, deep, segs, why))))
            return bad(why);
        m_commands.push_back(c);
    }
    return true;
}

// False only when a command failed. A game that has ended, before or between commands, counts as
// success and the remaining commands are skipped, just as after quit.
bool CHostScript::run(const FrameFn& frame) {
    for (const Command& c : m_commands) {
        if (engine::Director::getInstance()->ended()) return true;
        if (!runOne(c, frame)) return false;
        if (m_quit) return true;
    }
    return true;
}

bool CHostScript::waitFor(const std::function<bool()>& pred, double seconds, const FrameFn& frame) {
    // Wall-clock bound: answers from the server come in real time, however fast frames run.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    // The condition is checked before the clock, so one that already holds succeeds without
    // running a frame. If frame() reports the end of the game, the condition is checked one last
    // time.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!frame()) return pred();
    }
    return true;
}

// An absolute path is kept; "login.png" becomes "./login.png" when no screenshot folder is set.
// The path must not be empty, which parse() sees to.
std::string CHostScript::filePath(const std::string& path) const {
    return path[0] == '/' ? path : (m_shotDir.empty() ? "." : m_shotDir) + "/" + path;
}

bool CHostScript::runOne(const Command& c, const FrameFn& frame) {
    engine::TestDriver driver;
    auto fail = [&](const std::string& why) {
        engine::log("script line %d (%s): %s", c.line, c.verb.c_str(), why.c_str());
        return false;
    };
    if (c.verb == "tap") {
        engine::Node* n = find(c.path);
        if (!n) return fail("no node " + c.path);
        driver.tapNode(n);
    } else if (c.verb == "drag") {
        engine::Node* from = find(c.path);
        if (!shown(from)) return fail("no node " + c.path);
        engine::Node* to = find(c.text);
        if (!shown(to)) return fail("no node " + c.text);
        drag(from, to, frame);
    } else if (c.verb == "type") {
        // The field's text is replaced, so a prefilled field ends up as the script says.
        auto* field = dynamic_cast<engine::TextInput*>(find(c.path));
        // The cast gives null both for a missing node and for one that is no text field, so one
        // test covers the two.
        if (!field) return fail("no text field " + c.path);
        field->setInputText(c.text);
        if (!frame()) return true;
    } else if (c.verb == "back") {
        driver.pressBack();
    } else if (c.verb == "wait") {
        auto found = [&] { return shown(find(c.path)); };
        if (!waitFor(found, c.seconds, frame))
            return fail("no node " + c.path + " within " + std::to_string(c.seconds) + " s");
    } else if (c.verb == "wait-text") {
        // A plain substring search over the whole dump, not a pattern; unlike wait, it does not
        // check that the node is shown.
        auto found = [&] { return driver.dump().find(c.path) != std::string::npos; };
        if (!waitFor(found, c.seconds, frame))
            return fail("no text \"" + c.path + "\" within " + std::to_string(c.seconds) + " s");
    } else if (c.verb == "wait-gone") {
        // A node that is merely hidden, itself or through a parent, counts as gone too.
        auto gone = [&] { return !shown(find(c.path)); };
        if (!waitFor(gone, c.seconds, frame))
            return fail("node " + c.path + " still there after " + std::to_string(c.seconds) +
                        " s");
    } else if (c.verb == "wait-node") {
        auto holds = [&] {
            // One lookup serves both tests, so visibility and text are judged on the same node.
            // c.text is plain text here; a pattern belongs in the path.
            engine::Node* n = find(c.path);
            return shown(n) && n->describe().find(c.text) != std::string::npos;
        };
        if (!waitFor(holds, c.seconds, frame))
            return fail("node " + c.path + " does not show \"" + c.text + "\" within " +
                        std::to_string(c.seconds) + " s");
    } else if (c.verb == "wait-file") {
        const std::string file = filePath(c.path);
        auto there = [&] {
            // With an error code, a failing file system query counts as "not there yet" instead of
            // throwing out of the wait.
            std::error_code ec;
            return std::filesystem::exists(file, ec);
        };
        if (!waitFor(there, c.seconds, frame))
            return fail("no file " + file + " within " + std::to_string(c.seconds) + " s");
    } else if (c.verb == "mark") {
        const std::string file = filePath(c.path);
        // Opening the stream is what creates the file, or empties one that exists; the temporary
        // closes it again at once.
        if (!std::ofstream(file)) return fail("cannot write " + file);
    } else if (c.verb == "autoplay") {
        // Kept for later autoplay commands, so what the player remembers, such as a game under
        // way, carries over from one to the next.
        if (!m_autoplay) m_autoplay = std::make_unique<CAutoPlay>();
        auto reached = [&] { return !c.path.empty() && shown(find(c.path)); };
        // Autoplay looks after each frame, unless the node waited for is there: the script
        // takes over before autoplay would press it.
        auto play = [&] {
            if (!frame()) return false;
            if (!reached()) m_autoplay->tick();
            return true;
        };
        // Without a path `reached` stays false, so running out of time is the normal end and no
        // failure. With a path, both the timeout and a game that ends first fail the command,
        // unless the node is shown by then.
        const bool ok = waitFor(reached, c.seconds, play);
        m_autoplay->letGo();
        if (!ok && !c.path.empty())
            return fail("no node " + c.path + " within " + std::to_string(c.seconds) + " s");
    } else if (c.verb == "step") {
        // A game that ends early cuts the steps short without an error; run() then stops before
        // the next command.
        for (int i = 0; i < c.frames; ++i)
            if (!frame()) break;
    } else if (c.verb == "screenshot") {
        const std::string file = filePath(c.path);
        if (!driver.screenshot(file)) return fail("cannot save " + file);
        // Only files that were really saved are listed.
        m_shots.push_back(file);
        engine::log("screenshot saved: %s", file.c_str());
    } else if (c.verb == "dump") {
        const std::string file = filePath(c.path);
        std::ofstream out(file);
        // Testing the stream after the write covers a file that could not be opened as well.
        if (!(out << driver.dump())) return fail("cannot write " + file);
    } else if (c.verb == "quit") {
        // run() looks at this flag after each command and ends the script there.
        m_quit = true;
    }
    return true;
}
