#include "host/CAutoPlay.h"

#include <unistd.h>

#include <ctime>
#include <functional>

#include "engine/Log.h"
#include "engine/TextInput.h"
#include "engine/testing/TestDriver.h"
#include "game/CDice.h"
#include "game/CGameDump.h"
#include "game/CHero.h"
#include "game/GameScene.h"
#include "host/CHostScript.h"

namespace {

constexpr int kPressGap = 20;    // frames between presses, about a third of a second
constexpr int kMaxRepeats = 12;  // the same press in a row before it rests
constexpr int kRestFrames = 600;
constexpr const char* kSeatsWithGuest[] = {"//SEAT1/AVATAR", "//SEAT2/AVATAR", "//SEAT3/AVATAR"};

bool shownAt(const engine::TestDriver& d, const std::string& path) {
    return CHostScript::shown(d.find(path));
}

bool fill(const engine::TestDriver& d, const std::string& path, const std::string& text) {
    auto* field = dynamic_cast<engine::TextInput*>(d.find(path));
    if (!field) return false;
    if (field->inputText().empty()) field->setInputText(text);
    return true;
}

}  // namespace

CAutoPlay::CAutoPlay(std::string user) : m_user(std::move(user)) {
    if (m_user.empty())
        m_user =
            "auto" + std::to_string(getpid()) + "x" + std::to_string(std::time(nullptr) % 100000);
}

bool CAutoPlay::boardMoving(const GameScene& game) {
    for (const auto& entry : game.heroes())
        if (entry.second && entry.second->walking()) return true;
    return false;
}

bool CAutoPlay::resting(const std::string& what) const {
    return what == m_restingTap && m_frame < m_restUntil;
}

bool CAutoPlay::pressAt(const engine::Vec2& at, const std::string& what) {
    if (resting(what)) return false;
    m_repeats = what == m_lastTap ? m_repeats + 1 : 0;
    if (m_repeats >= kMaxRepeats) {
        engine::log("autoplay: %s pressed %d times in a row; left alone for a while", what.c_str(),
                    m_repeats);
        m_restingTap = what;
        m_restUntil = m_frame + kRestFrames;
        m_repeats = 0;
        return false;
    }
    engine::TestDriver driver;
    driver.tap(at);
    ++m_taps;
    m_lastTap = what;
    m_quietUntil = m_frame + kPressGap;
    engine::log("autoplay: tap %s", what.c_str());
    return true;
}

bool CAutoPlay::pressNode(engine::Node* node, const std::string& what) {
    return CHostScript::shown(node) && pressAt(engine::TestDriver::centreOf(node), what);
}

bool CAutoPlay::press(const std::string& path) {
    engine::TestDriver driver;
    return pressNode(driver.find(path), path);
}

bool CAutoPlay::followGuide() {
    engine::TestDriver d;
    for (engine::Node* next : d.findAll("BTN_CONTINUE"))
        if (pressNode(next, "BTN_CONTINUE")) return true;
    if (!CHostScript::shown(d.find("//TEACHER"))) return false;
    for (engine::Node* hand : d.findAll("HAND")) {
        // The hand blinks: its target is what must be shown.
        engine::Node* target = hand->parent();
        if (CHostScript::shown(target) &&
            pressAt(target->toWorldSpace(hand->position()), "the guide's hand"))
            return true;
    }
    return false;
}

void CAutoPlay::tick() {
    ++m_frame;
    if (m_frame < m_quietUntil) return;
    engine::TestDriver d;

    // Launch: the login panel, then a new role.
    if (shownAt(d, "//LOGIN_PANEL/BTN_LOGIN")) {
        fill(d, "//LOGIN_PANEL/USR", m_user);
        fill(d, "//LOGIN_PANEL/PW", "pw-" + m_user);
        press("//LOGIN_PANEL/BTN_LOGIN");
        m_quietUntil = m_frame + 3 * kPressGap;
        return;
    }
    if (shownAt(d, "//NICKNAME") && shownAt(d, "//BTN_OK") && !shownAt(d, "//GAME_SCENE")) {
        // Short, and different for different accounts.
        const size_t kNickRange = 10000000;
        fill(d, "//NICKNAME", "A" + std::to_string(std::hash<std::string>{}(m_user) % kNickRange));
        if (press("//BTN_OK")) return;
    }

    if (followGuide()) return;

    // The game: the statement's close, a build dialog, the dice.
    engine::Node* close = d.find("//STATEMENT_CLOSE");
    if (CHostScript::shown(close)) {
        // The last walk may still be on its way under the statement: a look at the board once
        // it has ended.
        if (const GameScene* game = GameScene::of(d.scene())) {
            if (boardMoving(*game)) return;
            m_lastDump = CGameDump::text(*game, false);
        }
    }
    if (pressNode(close, "//STATEMENT_CLOSE")) {
        ++m_games;
        return;
    }
    if (shownAt(d, "//SELECT_HOUSE")) {
        if (engine::Node* option = d.find("//SELECT_HOUSE/*/OPTION0")) pressNode(option, "OPTION0");
        press("//SELECT_HOUSE/BTN_OK");
        return;
    }
    if (auto* dice = dynamic_cast<CDice*>(d.find("//DICE")); dice && dice->enabled()) {
        if (m_diceSince < 0) m_diceSince = m_frame;
        if (m_frame - m_diceSince >= m_throwPause && pressNode(dice, "//DICE")) m_diceSince = -1;
        return;
    }
    m_diceSince = -1;
    if (d.find("//GAME_SCENE")) return;

    // The room: a computer player in, then begin.
    if (shownAt(d, "//ROOM/BEGIN")) {
        bool guest = false;
        for (const char* seat : kSeatsWithGuest)
            guest = guest || shownAt(d, seat);
        if (guest) {
            if (press("//DLG_INVITE/CLOSE")) return;
            press("//ROOM/BEGIN");
            return;
        }
        if (press("//SEND_INVITE")) return;
        if (!shownAt(d, "//DLG_INVITE")) press("//ROOM/INVITE");
        return;
    }
    // The lobby: a custom room of the defaults.
    if (press("//CREATE_ROOM/OK")) return;
    if (shownAt(d, "//HEAD_FRAME")) press("//CUSTOM_ROOM");
}
