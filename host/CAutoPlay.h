#pragma once

#include <set>
#include <string>

#include "engine/Types.h"

class GameScene;
namespace engine {
class Node;
}

// Plays the local seat by pressing the interface's own buttons, as a person would: logs in
// (a new account when the login panel is empty), creates a role, opens a custom room, invites
// a computer player (on the map asked for, by swiping the dialog's map pages), begins, throws
// whenever the dice is enabled, takes the first option of a build dialog, and closes the statement
// once the board is still. Before a throw it now and then buys a card in the card store, and plays
// a card from its hand: dragged onto a rival's seat, the road ahead of a rival or a rival's lot
// (the leap onto the road ahead of its own hero), or picked and then the use button (or a dice
// face). Buttons that a build does not have are not pressed.
class CAutoPlay {
  public:
    // `user` names the account to log in with (empty: one made from the process id).
    explicit CAutoPlay(std::string user = std::string());
    // Looks at the running scene and presses at most one button; call once a frame.
    void tick();
    // Before others take over the interface: a card still being dragged goes back to the hand
    // (let go over it, nothing is played) and no follow-up press is pending.
    void letGo();
    // Frames to wait with an enabled dice before throwing it (a player looking at the board).
    void setThrowPause(int frames) { m_throwPause = frames; }
    // The map (1 = the dialog's first page) its rooms are made on; 0: the page the dialog
    // opens on.
    void setMap(int map) { m_map = map; }
    // Statements closed so far.
    int games() const { return m_games; }
    // A game was begun (or is on the board) whose statement is not closed yet.
    bool gameUnderWay() const;
    // Taps made so far, and the path of the last one (for logs and tests).
    int taps() const { return m_taps; }
    // Cards played from the hand so far (drags let go on a target, use buttons pressed).
    int cardsPlayed() const { return m_cardsPlayed; }
    const std::string& lastTap() const { return m_lastTap; }
    // The game scene's dump (clocks left out) as it stood at the last statement.
    const std::string& lastDump() const { return m_lastDump; }
    // A hero still walks: what the board shows is not yet what the game brought.
    static bool boardMoving(const GameScene& game);

  private:
    bool press(const std::string& path);
    bool pressNode(engine::Node* node, const std::string& what);
    bool pressAt(const engine::Vec2& at, const std::string& what);
    // A teacher's continue button, or the target its pointing hand shows.
    bool followGuide();
    // A press that changed nothing many times over is left alone for a while.
    bool resting(const std::string& what) const;
    // The own turn before the throw: the store, then a card. True when it did something.
    bool playCards(const GameScene& game);
    void shop(const GameScene& game);
    bool useCard(const GameScene& game);
    // A swipe of the create-room dialog's map pages towards m_map; false once it shows.
    bool turnMapPage();
    // A finger's drag, one step a frame: press, moves, release. `playsCard`: it counts as a
    // card played.
    void startDrag(const engine::Vec2& from, const engine::Vec2& to, const std::string& what,
                   bool playsCard = true);
    void stepDrag();

    std::string m_user;
    int m_frame = 0;
    int m_quietUntil = 0;  // frames to let a press take effect before the next
    int m_games = 0;
    bool m_begun = false;  // begin pressed since the last statement
    int m_taps = 0;
    std::string m_lastTap;
    std::string m_lastDump;
    int m_repeats = 0;
    int m_throwPause = 0;
    int m_diceSince = -1;  // the frame the dice was first seen enabled
    std::string m_restingTap;
    int m_restUntil = 0;

    int m_ownTurns = 0;
    bool m_shopDue = false;
    bool m_useDue = false;
    bool m_buying = false;   // the store was opened to buy
    int m_storeOpened = 0;   // the frame it was
    std::set<int> m_bought;  // store slots bought from since their last refresh
    int m_followUp = 0;      // after a picked card: the use button (-1) or a dice face (1-6)
    int m_cardsPlayed = 0;
    int m_tried = 0;  // the card played last, and how many were held then
    int m_triedCount = 0;
    std::set<int> m_refused;  // cards the server refused this game
    int m_dragStep = -1;      // -1: no drag under way
    engine::Vec2 m_dragFrom;
    engine::Vec2 m_dragTo;
    std::string m_dragWhat;
    bool m_dragPlaysCard = false;
    int m_map = 0;
    int m_pageSwipes = 0;  // since the dialog last showed the map asked for
};
