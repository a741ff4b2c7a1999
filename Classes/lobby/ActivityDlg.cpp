/*
 * Fills the common dialog frame with a horizontal list of picture cards, each with a button that
 * leads to another lobby page. The buttons open nothing themselves: their handlers pass the
 * matching lobby button to World::onClickBottomItems() and then close this dialog. That works only
 * while the dialog is a direct child of World; under another parent a click just closes it.
 */
#include "lobby/ActivityDlg.h"

#include <string>

#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "lobby/World.h"

using engine::Size;
using engine::ui::Button;
using engine::ui::Widget;

ActivityDlg::ActivityDlg() = default;

ActivityDlg* ActivityDlg::create() {
    ActivityDlg* dlg = engine::make<ActivityDlg>();
    // Null when the frame could not be set up, so callers must check before adding the dialog.
    return dlg->init() ? dlg : nullptr;
}

bool ActivityDlg::init() {
    if (!initFrame()) return false;
    setName("ACTIVITY");
    loadItems();
    return true;
}

void ActivityDlg::loadItems() {
    engine::ui::ListView* list = engine::ui::ListView::create(Size(736, 512));
    list->setName("LIST");
    list->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    list->setMargin(16);
    list->setAnchor(0.5f, 0.5f);
    list->setPosition(0, -30);
    struct Card {
        const char* picture;
        const char* button;
        void (ActivityDlg::*go)();
    } cards[] = {{"act_first_recharge.png", kGoRecharge, &ActivityDlg::onGoRecharge},
                 {"act_ranking_award.png", kGoRank, &ActivityDlg::onGoRank}};
    for (const Card& c : cards) {
        engine::ui::Layout* card = engine::ui::Layout::create();
        card->setBackground(c.picture);
        card->setName(c.picture);
        Button* go = Button::create("act_btn_go_now.png");
        go->setName(c.button);
        go->setAnchor(0.5f, 0);
        // The width is read after setBackground() because nothing else here gives the card a size.
        go->setPosition(card->contentSize().width / 2, 16);
        // The handler is copied out since c refers to the local cards array, which is gone by the
        // time a click arrives.
        auto fn = c.go;
        go->onClick([this, fn](Widget*) { (this->*fn)(); });
        card->addChild(go, 1);
        list->pushBack(card);
    }
    addChild(list, 1);
}

void ActivityDlg::onGoRecharge() {
    // Through the lobby's own recharge button, which opens the recharge dialog on the lobby.
    if (auto* lobby = dynamic_cast<World*>(parent()))
        lobby->onClickBottomItems(dynamic_cast<Widget*>(lobby->child(World::kRecharge)));
    onCloseDlg(this);
}

void ActivityDlg::onGoRank() {
    if (auto* lobby = dynamic_cast<World*>(parent()))
        lobby->onClickBottomItems(dynamic_cast<Widget*>(lobby->child(World::kRank)));
    onCloseDlg(this);
}
