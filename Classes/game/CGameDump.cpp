/*
 * Builds the text by reading the scene's getters and child nodes, plus the role held by
 * CGameControl for the special cards. Parts that may be absent, such as the seats panel, the dice,
 * the hand and the card store, are tested first and give a placeholder or no line at all. Line
 * order follows the code and the containers it walks; only the prop cards are sorted here. The
 * clock line is made apart, so that it can be left out or asked for alone.
 */
#include "game/CGameDump.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include "control/CGameControl.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/BuildHouse.h"
#include "game/CDice.h"
#include "game/CHero.h"
#include "game/CHouse.h"
#include "game/CProCardStore.h"
#include "game/CRoundsLabel.h"
#include "game/CSeatNode.h"
#include "game/CSeatsPanel.h"
#include "game/GameScene.h"
#include "game/PropCardPanel.h"

namespace {

constexpr int kFramesPerSec = 60;

// -1 means the node carries no rounds label, which keeps it apart from a label standing at 0.
int rounds(const engine::Node* n) {
    const CRoundsLabel* label = CRoundsLabel::of(n);
    return label ? label->value() : -1;
}

}  // namespace

std::string CGameDump::clocks(const GameScene& scene) {
    std::ostringstream out;
    out << "clock turn_secs " << scene.turnCountdown() / kFramesPerSec << " game_secs "
        << scene.gameSecs() << "\n";
    return out.str();
}

std::string CGameDump::text(const GameScene& scene, bool withClocks) {
    std::ostringstream out;
    out << "round " << scene.round() << "\n";
    // Stays -1 when there is no panel or no seat is tipping; should several tip, the highest seat
    // is written.
    int turn = -1;
    CSeatsPanel* panel = scene.seatsPanel();
    for (int seat = 0; panel && seat < 4; ++seat)
        if (const CSeatNode* item = panel->seatItem(seat); item && item->tipping()) turn = seat;
    out << "turn " << turn << "\n";
    out << "over " << (scene.gameOver() ? 1 : 0) << "\n";
    out << "dice " << (scene.dice() && scene.dice()->enabled() ? 1 : 0) << "\n";

    for (const auto& [pos, house] : scene.houses()) {
        if (!house) continue;
        out << "lot " << pos << " owner " << house->owner() << " type " << house->type()
            << " level " << house->level() << " closed "
            << (house->child(CHouse::kShutdown) ? 1 : 0) << "\n";
    }

    for (const auto& [seat, hero] : scene.heroes()) {
        if (!hero) continue;
        out << "hero " << seat << " pos " << hero->pos() << " dir " << hero->dir() << " shown "
            << (hero->visible() ? 1 : 0) << " end ";
        // The end marker is tested before won(), so a hero still in the game gives "-" instead of
        // "lost".
        if (hero->child("GAMEOVER"))
            out << (hero->won() ? "won" : "lost");
        else
            out << "-";
        out << " states";
        if (const engine::Node* list = hero->stateList())
            for (const engine::Node* icon : list->children())
                out << " " << icon->name() << ":" << rounds(icon);
        out << " npc ";
        if (const engine::Node* npc = hero->npc())
            out << rounds(npc);
        else
            out << "-";
        out << "\n";
    }

    // Searching backwards from index 0 can match only at the start, so this is a prefix test:
    // "NPC_1" passes, "MY_NPC" does not.
    for (const engine::Node* n : scene.roadLayer()->children())
        if (n->name().rfind("NPC", 0) == 0) out << "npc " << n->name() << "\n";

    for (int seat = 0; panel && seat < 4; ++seat) {
        const CSeatNode* item = panel->seatItem(seat);
        if (!item) continue;
        out << "seat " << seat << " cash "
            << (item->coinsText() ? item->coinsText()->string() : std::string("-")) << "\n";
    }
    if (panel && panel->ownPanel()) out << "gems " << panel->getSeatGems() << "\n";

    // Prop cards by id (a restored hand comes in the server's order, a played one in the order
    // they came); magics in their slots, with the rounds they still cool.
    std::vector<std::pair<int, int>> cards;
    std::vector<std::pair<int, int>> magics;
    if (const PropCardPanel* hand = scene.cardPanel())
        for (const auto& [card, count] : hand->hand()) {
            // The second number of a pair differs between the two lists: the rounds left to cool
            // for a magic, the count held for a card.
            if (card > PropCardPanel::kFirstMagic)
                magics.emplace_back(card, hand->cooling(card));
            else
                cards.emplace_back(card, count);
        }
    // Pairs compare by their first member, so this orders by card id. The magics keep the order in
    // which the hand lists them.
    std::sort(cards.begin(), cards.end());
    out << "hand";
    for (const auto& [card, count] : cards)
        out << " " << card << ":" << count;
    out << "\n";
    for (const auto& [magic, rounds] : magics)
        out << "magic " << magic << " cool " << rounds << "\n";
    out << "special";
    for (const auto& [card, price] : CGameControl::instance()->role().pcards())
        out << " " << card << ":" << price;
    out << "\n";

    // The cast gives null both for a missing child and for one of another type, so either way no
    // build line is written.
    if (const auto* dlg = dynamic_cast<const BuildHouse*>(scene.child(BuildHouse::kName)))
        out << "build " << dlg->sizeKind() << "\n";
    if (const CProCardStore* store = scene.cardStore(); store && store->visible()) {
        out << "store";
        for (int i = 0; i < CProCardStore::kSlots; ++i)
            if (const engine::ui::Widget* slot = store->slot(i)) out << " " << slot->tag();
        out << "\n";
    }

    if (withClocks) out << clocks(scene);
    return out.str();
}
