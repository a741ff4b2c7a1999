/*
 * Lays the configured ticket offers out as a horizontal row of cards, each with a buy button whose
 * tag carries what the payment needs. A click ends in onBuyItem, which branches on the configured
 * channel: one branch hands a small JSON text straight to the platform bridge, the other posts an
 * order and forwards the answer's body to the same bridge. loadItems and onBuyItem both read the
 * channel, and they must agree on it because it decides what the tag means.
 */
#include "store/RechargeDlg.h"

#include <cstdio>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/platform/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "json/Json.h"
#include "store/COrderRequest.h"
#include "store/StoreLabel.h"

using engine::Rgb;
using engine::Size;
using engine::Vec2;
using engine::ui::Widget;

namespace {

std::string nameOf(const char* key) {
    return CGameCfg::instance()->nameText(key);
}

int channel() {
    return CGameCfg::intValue(CGameCfg::instance()->sys(), "channel");
}

}  // namespace

RechargeDlg::RechargeDlg() = default;

RechargeDlg* RechargeDlg::create() {
    RechargeDlg* dlg = engine::make<RechargeDlg>();
    return dlg->init() ? dlg : nullptr;
}

std::string RechargeDlg::priceText(const std::string& mark, int hundredths) {
    char number[32];
    std::snprintf(number, sizeof number, "%.02f", hundredths / 100.0);
    return mark + number;
}

// Both numbers are turned into text first, so they appear in the JSON as quoted strings and not as
// numbers.
std::string RechargeDlg::tencentPayText(int tickets, int area) {
    json::Ptr pay = json::newObject();
    json::addText(pay.get(), "saveValue", std::to_string(tickets));
    json::addText(pay.get(), "area", std::to_string(area));
    return json::print(pay.get());
}

bool RechargeDlg::init() {
    if (!initFrame()) return false;
    engine::Sprite* title = engine::Sprite::fromFrame("ui_mall_title_recharge.png");
    title->setAnchor(0.5f, 0);
    title->setPosition(0, 130);
    addChild(title, 1, "TITLE");
    m_list = engine::ui::ListView::create(Size(1040, 420));
    m_list->setName("LIST");
    m_list->setDirection(engine::ui::ScrollView::Direction::Horizontal);
    m_list->setMargin(16);
    m_list->setAnchor(0.5f, 1);
    m_list->setPosition(0, 130);
    addChild(m_list, 1);
    // The list must exist by now, since loadItems appends to it. It doesn't clear the list, so a
    // second call would show each offer twice.
    loadItems();
    return true;
}

void RechargeDlg::loadItems() {
    const bool tencent = channel() == kTencentChannel;
    for (const CGameCfg::RechargeCfg& offer : CGameCfg::instance()->recharges()) {
        engine::ui::Layout* card = engine::ui::Layout::create();
        card->setBackground("ui_mall_item.png");
        card->setName("OFFER_" + std::to_string(offer.id()));
        const Size cs = card->contentSize();
        engine::Sprite* diamond = engine::Sprite::fromFrame("ui_mall_diamond.png");
        diamond->setPosition(cs.width / 2, 268);
        card->addChild(diamond, 1, "DIAMOND");
        StoreLabel::add(card, std::to_string(offer.tickets()) + nameOf("ticket"),
                        {36, Rgb::green(), true, Vec2(0.5f, 0.5f), true}, Vec2(cs.width / 2, 176),
                        kTickets);
        engine::ui::Button* buy = engine::ui::Button::create("ui_mall_btn_recharge.png");
        buy->setPosition(cs.width / 2, 64);
        // On the Tencent channel the tag is the number of tickets, elsewhere the offer's id. An
        // offer with id 3 and 60 tickets is tagged 60 or 3 accordingly.
        buy->setTag(tencent ? offer.tickets() : offer.id());
        buy->onClick([this](Widget* w) { onBuyItem(w); });
        const Size bs = buy->contentSize();
        // The tickets text's style, in white.
        StoreLabel::add(buy, priceText(nameOf("currency_mark"), offer.price()),
                        {36, Rgb::white(), true, Vec2(0.5f, 0.5f), true},
                        Vec2(bs.width / 2, bs.height / 2), kPrice);
        card->addChild(buy, 2, kBuy);
        m_list->pushBack(card);
    }
}

void RechargeDlg::onBuyItem(Widget* button) {
    if (!button) return;
    const int tag = button->tag();
    const int cid = channel();
    const RoleRecord own = CGameControl::instance()->role().snapshot();
    if (cid == kTencentChannel) {
        CPlatformBridge::cppPay(tencentPayText(tag, own.area));
        // This path ends here: no order is posted, and the bridge gets only the ticket count and
        // the role's area.
        return;
    }
    engine::HttpRequest request;
    request.url = CGameCfg::strValue(CGameCfg::instance()->sys(), "domain") + COrderRequest::kPath;
    request.method = engine::HttpRequest::Method::Post;
    // Here the tag is the offer's id, so the order names the offer and carries no ticket count or
    // price from this dialog.
    request.body = COrderRequest::make(cid, tag, own.roleid);
    // The dialog may be closed by then: the answer only goes to the host activity.
    request.done = [](const engine::HttpResponse& response) {
        // A failed request is only logged and never reaches the bridge; a successful body is
        // passed on unchanged.
        if (!response.succeeded) {
            engine::log("recharge: the payment order failed (%s)", response.error.c_str());
            return;
        }
        CPlatformBridge::cppPay(response.body);
    };
    engine::HttpClient::getInstance()->send(std::move(request));
}
