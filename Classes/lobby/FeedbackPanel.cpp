/*
 * Builds a form with two kind switches, a text field and a send button, and passes the text to
 * CGameControl. updateCheckBox() keeps the switches exclusive, so onSendContent() needs to read
 * only the bug switch to pick the kind. Empty or sensitive text ends a send before the button is
 * touched.
 */
#include "lobby/FeedbackPanel.h"

#include <string>

#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/ui/Text.h"
#include "game/CMyAnimation.h"

using engine::Size;
using engine::ui::CheckBox;
using engine::ui::Text;

namespace {

const engine::Rgb kSkyBlue{135, 206, 235};
constexpr int kTipZ = 100;

Text* title(const std::string& text) {
    Text* t = Text::create(text, 30);
    t->setColor(kSkyBlue);
    t->setAnchor(0, 0.5f);
    return t;
}

// A text tip on the scene that holds the lobby.
void showTip(const std::string& key) {
    engine::Scene* scene = engine::Director::getInstance()->runningScene();
    const std::string text = CGameCfg::instance()->tipText(key);
    CMyAnimation* anim = CMyAnimation::create(CMyAnimation::kTextTip, 0, text.c_str());
    // The tip is decoration: without a scene or an animation it is skipped and the caller goes on.
    if (!scene || !anim) return;
    scene->addChild(anim, kTipZ);
    anim->start();
}

}  // namespace

FeedbackPanel::FeedbackPanel() = default;

FeedbackPanel* FeedbackPanel::create() {
    FeedbackPanel* p = engine::make<FeedbackPanel>();
    return p->init() ? p : nullptr;
}

bool FeedbackPanel::init() {
    if (!initFrame(180, true)) return false;
    setName("FEEDBACK");
    engine::Sprite* bg = background();
    const Size bs = bg->contentSize();
    CGameCfg* cfg = CGameCfg::instance();

    Text* head = title(cfg->nameText("feedback_title"));
    head->setPosition(32, bs.height - 40);
    bg->addChild(head, 1, "TITLE");

    engine::Sprite* kinds = engine::Sprite::fromFrame("ui_setting_top_bar_on.png");
    kinds->setAnchor(0, 1);
    kinds->setPosition(32, bs.height - 64);
    bg->addChild(kinds, 1, "KINDS");
    const float midY = kinds->contentSize().height / 2;
    // Both switches reuse their "on" picture for the disabled state, because the chosen switch is
    // disabled and must still look chosen.
    auto makeBox = [this, kinds, midY](const std::string& stem, float x, const char* name) {
        CheckBox* box =
            CheckBox::create(stem + "_off.png", stem + "_on.png", "", stem + "_on.png", "");
        box->setName(name);
        box->setAnchor(0, 0.5f);
        box->setPosition(x, midY);
        box->onChange([this](CheckBox* sender, bool) { updateCheckBox(sender); });
        kinds->addChild(box, 1);
        return box;
    };
    m_bug = makeBox("ui_feedback_bug_radio", 48, "BUG");
    m_suggestion = makeBox("ui_feedback_suggestion_radio", 264, "SUGGESTION");

    Text* contentTitle = title(cfg->nameText("feedback_content"));
    // The bar hangs from its top edge, so its y less its height is its lower edge. With y 400 and
    // height 60 the title's middle lands at 316.
    contentTitle->setPosition(32, kinds->position().y - kinds->contentSize().height - 24);
    bg->addChild(contentTitle, 1, "CONTENT_TITLE");

    engine::Sprite* box = engine::Sprite::fromFrame("ui_feedback_content_bar.png");
    box->setAnchor(0, 1);
    box->setPosition(32, contentTitle->position().y - 24);
    bg->addChild(box, 1, "CONTENT_BAR");
    m_content = engine::ui::TextField::create(std::string(72, '-'), 20);
    m_content->setName("CONTENT");
    m_content->setMultiLine(true);
    m_content->setBox(Size(640, 172));
    m_content->setAnchor(0, 1);
    m_content->setPosition(18, 180);
    box->addChild(m_content, 1);

    m_send = engine::ui::Button::create("ui_feedback_btn_ok.png");
    m_send->setName("BTN_SEND");
    m_send->setPosition(bs.width / 2, 44);
    m_send->onClick([this](engine::ui::Widget*) { onSendContent(); });
    bg->addChild(m_send, 1);
    return true;
}

void FeedbackPanel::updateCheckBox(CheckBox* box) {
    // Only a switch that is now on changes the pair. A change report from the other one being
    // cleared below would stop here.
    if (!box || !box->selected()) return;
    CheckBox* other = box == m_bug ? m_suggestion : m_bug;
    // A disabled switch cannot be tapped off, so once a kind is chosen one of the two stays
    // chosen.
    box->setEnabled(false);
    other->setSelected(false);
    other->setEnabled(true);
}

void FeedbackPanel::onSendContent() {
    const std::string text = m_content->string();
    if (text.empty()) return;
    if (CGameCfg::instance()->isContainSensitive(text)) {
        // The button stays enabled here, so the player can edit the text and send again.
        showTip("dirty_word");
        return;
    }
    // Disabled before the request goes out, and not enabled again in this class, which is what
    // limits a panel to one send.
    m_send->setEnabled(false);
    CGameControl::instance()->sendUploadFeedback(m_bug->selected() ? kBug : kSuggestion, text);
    showTip("feedback_success");
}
