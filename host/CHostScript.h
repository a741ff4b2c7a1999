#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
}
class CAutoPlay;

// A plain line-based script that drives the running game the way a player would, so that a run
// can be reproduced and checked. One command a line; blank lines and lines starting with '#'
// are skipped.
//
//   tap PATH                  tap the centre of the node at PATH
//   drag PATH_FROM PATH_TO    press on the centre of the first node, move over frames to the
//                             centre of the second and release there
//   type PATH TEXT            set the text field at PATH to TEXT (the rest of the line)
//   back                      press and release the back key
//   wait [SECONDS] PATH       wait until the node at PATH exists and is shown (default 10 s)
//   wait-text [SECONDS] TEXT  wait until some node of the running scene shows TEXT
//   wait-gone [SECONDS] PATH  wait until no node at PATH is shown
//   wait-node [SECONDS] PATH TEXT
//                             wait until the node at PATH is shown and its description (as
//                             in the tree dump: picture, text, "disabled") holds TEXT
//   wait-file [SECONDS] FILE  wait until FILE exists (another program's mark)
//   mark FILE                 create FILE, empty, for another program to wait on
//   step N                    run N frames
//   autoplay SECONDS [PATH]   play the own seat as --autoplay does, for SECONDS, or until the
//                             node at PATH is shown (a failure when it is not within SECONDS)
//   screenshot FILE           save the screen as a PNG (relative to the screenshot folder)
//   dump FILE                 save the running scene's node tree as text (names for paths)
//   quit                      end the game
//
// PATH is a list of child names from the running scene down, separated by '/'; "*" matches
// any child and a leading "//" finds the first node of that name at any depth. A name may end
// in {PATTERN}, a regular expression its node's line of the tree dump must match as well:
// //GRID/*/*/*/CARD{frame=card(5|6)\.png} is the first card picture of those two.
class CHostScript {
  public:
    struct Command {
        int line = 0;
        std::string verb;
        std::string path;  // tap, type, wait, drag's start; the file of screenshot and mark; the
                           // text of wait-text
        std::string text;  // type; the description that wait-node waits for; drag's end
        double seconds = 0;
        int frames = 0;
    };

    // Runs one frame of the game; false once the game has ended.
    using FrameFn = std::function<bool()>;

    CHostScript();
    ~CHostScript();

    static constexpr double kDefaultWait = 10;
    // The moves between a drag's press and its release, a frame after each.
    static constexpr int kDragMoves = 8;

    // False with `error` ("line N: ...") when a line is not a command.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& file, std::string& error);
    const std::vector<Command>& commands() const { return m_commands; }

    void setScreenshotDir(const std::string& dir) { m_shotDir = dir; }
    // The screenshots saved so far, as full paths.
    const std::vector<std::string>& screenshots() const { return m_shots; }

    // Runs the commands in order. True when every command succeeded (a failure is logged
    // with its line and ends the run); `quit` and the game ending stop it early.
    bool run(const FrameFn& frame);
    bool quitRequested() const { return m_quit; }

    // The node is there and it and every parent are visible.
    static bool shown(const engine::Node* node);
    // The node at PATH in the running scene (the script's path language), or null.
    static engine::Node* find(const std::string& path);

    // A finger's drag through the engine's touch dispatch: pressed on the centre of `from`,
    // moved to the centre of `to` in kDragMoves steps with a frame after each, released there.
    // Both centres are taken before the press. An empty `frame` steps the director instead.
    // False, touching nothing, when either node is not shown.
    static bool drag(const engine::Node* from, const engine::Node* to,
                     const FrameFn& frame = FrameFn());

    // The usage text of the script language (for --help).
    static const char* help();

  private:
    bool runOne(const Command& c, const FrameFn& frame);
    bool waitFor(const std::function<bool()>& pred, double seconds, const FrameFn& frame);
    // Relative paths go to the screenshot folder.
    std::string filePath(const std::string& path) const;

    std::vector<Command> m_commands;
    std::string m_shotDir = ".";
    std::vector<std::string> m_shots;
    bool m_quit = false;
    std::unique_ptr<CAutoPlay> m_autoplay;  // one player for the script's autoplay lines
};
