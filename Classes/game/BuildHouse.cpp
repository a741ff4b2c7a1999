/*
 * Shows a dialog with one or two building choices for a lot and sends the chosen one. create()
 * refuses a size without options, then init() builds the button, the tip and one check box per
 * option. Taps run through updateCheckBox(), which makes the boxes act as a radio group, keeps
 * m_chosen and refreshes the tip; OK sends m_chosen and removes the dialog. optionCount() decides
 * which sizes are accepted and how many boxes they get.
 */
#include "game/BuildHouse.h"

#include "control/CGameControl.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ListView.h"
#include "lobby/CModal.h"

namespace {

// Offsets from the dialog's centre, since init() puts the node at the middle of the screen.
constexpr float kOkY = -224;
constexpr float kTipY = -90;
constexpr float kListY = 100;
constexpr float kListGap = 10;
constexpr float kBoxSide = 200;
constexpr const char* kFrame = "ui_build_house_frame.png";
constexpr const char* kFrameOn = "ui_build_house_frame_on.png";

}  // namespace

BuildHouse::BuildHouse() = default;

int BuildHouse::optionCount(int sizeKind) {
    switch (sizeKind) {
        case 100:
        case 200:
            return 2;
        case 300:
            return 1;
        default:
            return 0;
    }
}

std::string BuildHouse::optionPicture(int sizeKind, int option) {
    if (option < 0 || option >= optionCount(sizeKind)) return "";
    // Size 200 gives n = "2", so option 0 is normal_2x2_lev1.png and option 1 is
    // hotel_2x2_lev1.png. Size 300 never uses the special prefix, as the check above lets only
    // option 0 through.
    const std::string n = std::to_string(sizeKind / 100);
    const char* special = sizeKind == 100 ? "chain_" : "hotel_";
    return (option == 0 ? "normal_" : special) + n + "x" + n + "_lev1.png";
}

BuildHouse* BuildHouse::create(int sizeKind) {
    if (optionCount(sizeKind) == 0) {
        engine::log("build: lot size %d has nothing to build, no dialog", sizeKind);
        return nullptr;
    }
    BuildHouse* dlg = engine::make<BuildHouse>();
    dlg->init(sizeKind);
    return dlg;
}

bool BuildHouse::init(int sizeKind) {
    using namespace engine;
    m_sizeKind = sizeKind;
    const Size vis = Director::getInstance()->visibleSize();
    setPosition(vis.width / 2, vis.height / 2);
    // The board under the dialog stays still while a choice is open.
    CModal::swallowTouches(this);

    Sprite* bg = Sprite::fromFrame("ui_build_housebg.png");
    addChild(bg, 0, "BG");

    m_ok = ui::Button::create("ui_build_house_ok.png");
    m_ok->setPosition(0, kOkY);
    m_ok->onClick([this](ui::Widget*) { onBuildHouse(); });
    addChild(m_ok, 1, kOk);

    m_tip = Sprite::create();
    m_tip->setPosition(0, kTipY);
    addChild(m_tip, 1, kTip);

    const int options = optionCount(sizeKind);
    // Gaps lie only between boxes: two options take 200 * 2 + 10 = 410, one takes 200.
    const float width = kBoxSide * static_cast<float>(options) + kListGap * (options - 1);
    m_list = ui::ListView::create(Size(width, kBoxSide));
    m_list->setDirection(ui::ScrollView::Direction::Horizontal);
    m_list->setMargin(kListGap);
    m_list->setAnchor(0.5f, 0.5f);
    m_list->setPosition(0, kListY);
    addChild(m_list, 1, kList);
    for (int i = 0; i < options; ++i) {
        // The chosen box shows its "on" frame, also while disabled.
        ui::CheckBox* box = ui::CheckBox::create(kFrame, kFrameOn, "", kFrameOn, "");
        box->setTag(i);
        box->setName(kOption + std::to_string(i));
        Sprite* picture = Sprite::fromFrame(optionPicture(sizeKind, i));
        picture->setPosition(box->contentSize().width / 2, box->contentSize().height / 2);
        box->addChild(picture, 1, "HOUSE");
        box->onChange([this](ui::CheckBox* sender, bool) { updateCheckBox(sender); });
        m_list->pushBack(box);
    }
    // Runs last because it needs the tip and the full list; option 0 is then ticked, stored and
    // described before the first tap.
    updateCheckBox(option(0));
    return true;
}

engine::ui::CheckBox* BuildHouse::option(int index) const {
    if (!m_list || index < 0 || static_cast<std::size_t>(index) >= m_list->count()) return nullptr;
    return dynamic_cast<engine::ui::CheckBox*>(m_list->item(static_cast<std::size_t>(index)));
}

void BuildHouse::loadHouseTip() {
    // Size 200 shows ui_build_house_200.png for option 0 and ui_build_house_200s.png for option 1.
    const std::string name =
        "ui_build_house_" + std::to_string(m_sizeKind) + (m_chosen == 1 ? "s" : "") + ".png";
    m_tip->setFrame(name);
}

void BuildHouse::updateCheckBox(engine::ui::CheckBox* sender) {
    if (!sender) return;
    m_chosen = sender->tag();
    for (std::size_t i = 0; i < m_list->count(); ++i) {
        auto* box = dynamic_cast<engine::ui::CheckBox*>(m_list->item(i));
        if (!box) continue;
        const bool on = box == sender;
        box->setSelected(on);
        // The chosen box is disabled so that a second tap can't clear it and leave nothing chosen.
        box->setEnabled(!on);
    }
    loadHouseTip();
}

void BuildHouse::onBuildHouse() {
    CGameControl::instance()->sendBuildHouseAsk(m_chosen);
    // Comes last, since removal may free this dialog.
    removeFromParent();
}
