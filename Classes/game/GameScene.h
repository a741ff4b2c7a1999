#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "control/CUIMsg.h"
#include "engine/Layer.h"
#include "engine/Ref.h"
#include "game/CGameDispatch.h"
#include "game/CGameMap.h"

namespace engine {
class Scene;
class Sprite;
namespace ui {
class Button;
class ScrollView;
}  // namespace ui
}  // namespace engine

class CDice;
class CGameGuide;
class CHero;
class CHouse;
class CRoundStatus;
class CSeatsPanel;
class CMyAnimation;
class CProCardStore;
class PropCardPanel;
namespace engine {
class Touch;
}
namespace Terminal {
class RestoreFighting;
}

// The scene a game is played in. The board scrolls in "ROOT" (five layers: background, marker,
// rear houses, road objects, front houses); "LAYER_UI" lies above it and does not scroll.
//
// The scene reads one UI message of the game queue per frame and hands it to the dispatch
// table; a list of game events is dispatched again, event by event, by type. Each feature of
// the board adds its rows to that table from its own file (the add...Rows functions below).
class GameScene : public engine::Layer {
  public:
    // Child names others look the scene and its parts up by.
    static constexpr const char* kName = "GAME_SCENE";
    static constexpr const char* kRoot = "ROOT";
    static constexpr const char* kLayerUi = "LAYER_UI";
    static constexpr const char* kLayerBackground = "LAYER_BG";
    static constexpr const char* kLayerMarker = "LAYER_MARKER";
    static constexpr const char* kLayerRearHouses = "LAYER_HOUSE_REAR";
    static constexpr const char* kLayerRoad = "LAYER_ROAD";
    static constexpr const char* kLayerFrontHouses = "LAYER_HOUSE_FRONT";
    static constexpr const char* kMapPicture = "MAP";
    static constexpr const char* kGridPicture = "GRID";  // tagged with the road position
    static constexpr const char* kDicePlate = "DICE_PLATE";
    static constexpr const char* kStoreButton = "BTN_PROP_CARD_STORE";
    static constexpr const char* kRoadHighlight = "TIP_ROAD";
    static constexpr const char* kHouseHighlight = "TIP_HOUSE_";  // + 1, 2, 3
    static constexpr const char* kHeroHighlight = "TIP_HERO";
    static constexpr const char* kMapDir = "img/maps/";
    // Frames between two pending tips.
    static constexpr int kTipGap = 30;
    // Frames a turn lasts.
    static constexpr int kTurnFrames = 1440;
    static constexpr int kTipZ = 1000;
    static constexpr int kErrorTipZ = 1002;
    static constexpr int kHighlightZ = 1;

    // A scene holding one game scene named "GAME_SCENE".
    static engine::Scene* createScene();
    static GameScene* create();
    // The game scene of a running scene, or null.
    static GameScene* of(engine::Scene* scene);

    void onEnter() override;
    void update(float dt) override;

    // Command 2: the board of the game just entered.
    void initGame(const CUIMsg& msg);
    // Dispatches each event of the array in order; one that no row takes is skipped.
    void showEvents(const cJSON* events);
    // Shows the newest pending tip once the gap since the last one is over.
    void showGameTip();
    // Queues a tip (an effect not yet started); the list keeps a reference.
    void addGameTip(CMyAnimation* tip);
    // Re-sorts the road-object layer so that objects lower on the screen draw in front.
    void updateRoadObjZOrder();

    // Checked registries: null (and a log line) for a seat or lot that has none.
    CHero* hero(int seat) const;
    CHouse* house(int housePos) const;
    void addHero(int seat, CHero* hero);
    const std::map<int, engine::RefPtr<CHero>>& heroes() const { return m_heroes; }
    const std::map<int, engine::RefPtr<CHouse>>& houses() const { return m_houses; }

    // Turn furniture (GameSceneTurn.cpp). The seats panel comes with the first round turn.
    CDice* dice() const { return m_dice; }
    CSeatsPanel* seatsPanel() const { return m_seatsPanel; }
    CRoundStatus* roundStatus() const { return m_roundStatus; }
    // Prop cards (GameSceneCard.cpp): the hand and the card store.
    PropCardPanel* cardPanel() const { return m_cardPanel; }
    CProCardStore* cardStore() const { return m_cardStore; }
    // The target under a card dragged to `world`: a road position, a lot or a seat, else -1.
    int aimCard(int cardId, engine::Vec2 world, const engine::Touch* touch);
    int pointOutRoadGrid(int cardId, CGameMap::Cell cell);
    int pointOutHouseGrid(int cardId, CGameMap::Cell cell);
    int pointOutHero(int cardId, engine::Vec2 world, const engine::Touch* touch);
    void confirmUsingPropCard(int cardId, int value);
    void doPropCardEvent(const cJSON* event);
    // The seat's coins become `total`; `change` floats above its hero.
    void changeSeatCash(int seat, int change, int total);

    // Houses (GameSceneHouse.cpp). A lot, street or seat that is not on the board skips
    // that one step (logged); the rest of the event list still plays.
    void doHouseEvent(const cJSON* event);
    // Merges lots into the first one (the merge card): later lots that have no house, repeat
    // an earlier one or are not on the board are left out; an empty list does nothing.
    void playMergeHouse(const cJSON* housePositions);
    // Every house of the street shows / loses the closed seal.
    void shutdownStreet(int street);
    void reopenStreet(int street);
    // A hotel guest's stay counts down at the lot served by road position `roadPos`; at 0 the
    // guest leaves and shows again.
    void quitHotel(int seat, int rounds, int roadPos);

    // Board events (GameSceneEvent.cpp): landings, news, NPCs, effects and countdowns. A seat,
    // road position, lot or NPC id that is not in the game skips that one step (logged).
    void doGemEvent(const cJSON* event);
    void doPrisonEvent(const cJSON* event, bool quiet);
    void doBankEvent(const cJSON* event);
    void doHospitalEvent(const cJSON* event);
    void doCardEvent(const cJSON* event);
    void doNewsEvent(const cJSON* event);
    void doNpcEvent(const cJSON* event);
    void doEffectEvent(const cJSON* event);
    void doStateEvent(const cJSON* event);
    // A road NPC "NPC%02d" (the road position) in the road-object layer, one per grid.
    void showNpcOnRoad(int roadPos, int npcId);
    void eraseNpcOnRoad(int roadPos);
    // The tornado over `steps` from `fromPos`, taking the road NPCs it passes.
    void playLongJuanFeng(int fromPos, const cJSON* steps);
    // The angel along a street, raising each lot it passes.
    void playTianShi(int street);
    // Queues a text tip.
    void addTextTip(const std::string& text);
    // The text of the seat's hero name plate, "" without one.
    std::string nickname(int seat) const;
    // The local hand: called once per card gained or lost (the card panel sets them).
    void setHandHooks(std::function<void(int)> add, std::function<void(int)> del);
    const CMyAnimation* pendingTip(std::size_t i) const {
        return i < m_pendingTips.size() ? m_pendingTips[i].get() : nullptr;
    }

    engine::ui::ScrollView* root() const { return m_root; }
    engine::Node* uiLayer() const { return m_uiLayer; }
    engine::Node* backgroundLayer() const { return m_layers[0]; }
    engine::Node* markerLayer() const { return m_layers[1]; }
    engine::Node* rearHouseLayer() const { return m_layers[2]; }
    engine::Node* roadLayer() const { return m_layers[3]; }
    engine::Node* frontHouseLayer() const { return m_layers[4]; }
    CGameDispatch& dispatch() { return m_dispatch; }

    // Game over and restore (GameSceneOver.cpp).
    static constexpr const char* kBanner = "GAMEOVER_BANNER";
    static constexpr const char* kStatementShade = "STATEMENT_SHADE";
    static constexpr const char* kStatementClose = "STATEMENT_CLOSE";
    // Event 10/9: the banner (won or lost, as the local seat's hero ended), then the statement.
    void gameOver(const cJSON* record);
    void showStatement(const cJSON* record);
    // Fresh base data, then back to the room.
    void closeStatement();
    // Pops this scene when it is the running one.
    void leaveGame();
    // Owners, NPCs, states and closed streets of a restored game, after its first round turn.
    void restoreGaming(const Terminal::RestoreFighting& data);

    // Novice guide (GameSceneGuide.cpp): the tutorial game's steps, its gate and its end.
    void evtGuidingRound1();
    void showGuidingStep1();
    void showGuidingStep2();
    void showGuidingStep3();
    void showGuidingStep3p();
    // Turn starts in the guide: the local seat's rounds bring its steps, the other seat's the
    // continue button or, in round 3, the end two seconds later.
    void guideTurnStart(int seat, int myseat, int round);
    // After the statement: the quit-room answer, the guide off and stored as done.
    void endGuide();
    CGameGuide* gameGuide() const;
    // Every frame of the guide: follows the player inside the hand, the store and the dialog.
    void watchGuide();
    void watchGuideStore(CGameGuide* guide, PropCardPanel* panel);

    bool gameOver() const { return m_gameOver; }
    void setGameOver(bool on) { m_gameOver = on; }
    int round() const { return m_round; }
    void setRound(int round) { m_round = round; }
    int turnCountdown() const { return m_turnCountdown; }
    void setTurnCountdown(int frames) { m_turnCountdown = frames; }
    int gameSecs() const { return m_gameSecs; }
    void setGameSecs(int secs) { m_gameSecs = secs; }
    int gameMode() const { return m_gameMode; }
    int refreshTicket() const { return m_refreshTicket; }
    int refreshCoin() const { return m_refreshCoin; }
    std::size_t pendingTipCount() const { return m_pendingTips.size(); }
    int tipCooldown() const { return m_tipCooldown; }

    std::string describe() const override { return "GameScene"; }

    GameScene();

  protected:
    ~GameScene() override;

  private:
    bool init();
    void buildFurniture();
    void buildBoard();
    void showErrorTip(int err);
    void showRestoredNpc(int roadPos, int id);
    void onEnterPropCardStore();

    // One per feature, each in that feature's file.
    static void addStartRows(CGameDispatch& table);  // GameScene.cpp: entering, event lists
    static void addTurnRows(CGameDispatch& table);   // GameSceneTurn.cpp: round turns
    static void addCardRows(CGameDispatch& table);   // GameSceneCard.cpp: cards and store

    // Prop cards (GameSceneCard.cpp).
    void buildCardFurniture();
    // The first round turn: the local seat's hand.
    void loadHand(const cJSON* seats, int myseat);
    void cardRefreshRefused();
    void freeRefreshDue();
    void boughtPropCard(const CUIMsg& msg);
    void hideCardTargets();
    static void addEventRows(CGameDispatch& table);  // GameSceneEvent.cpp: board events
    static void addOverRows(CGameDispatch& table);   // GameSceneOver.cpp: game over, restore
    static void addHouseRows(CGameDispatch& table);  // GameSceneHouse.cpp: lots, rent

    // Round turn (command 1404): the seats' heroes at the first turn, then the move.
    void roundTurn(const CUIMsg& msg);
    void placeSeats(const cJSON* seats);
    // The dice and the round status; per frame, the round status follows the turn.
    void buildTurnFurniture();
    void updateTurn();
    void turnStart(const cJSON* event);

    void addHandCard(int cardId);
    void delHandCard(int cardId);

    CGameDispatch m_dispatch;
    engine::ui::ScrollView* m_root = nullptr;
    engine::Node* m_layers[5] = {};
    engine::Node* m_uiLayer = nullptr;
    engine::Sprite* m_dicePlate = nullptr;
    engine::ui::Button* m_storeButton = nullptr;
    CDice* m_dice = nullptr;
    CSeatsPanel* m_seatsPanel = nullptr;
    CRoundStatus* m_roundStatus = nullptr;
    PropCardPanel* m_cardPanel = nullptr;
    CProCardStore* m_cardStore = nullptr;
    int m_tipCooldown = 0;
    std::vector<engine::RefPtr<CMyAnimation>> m_pendingTips;
    std::map<int, engine::RefPtr<CHouse>> m_houses;
    std::map<int, engine::RefPtr<CHero>> m_heroes;
    bool m_gameOver = false;
    int m_round = 0;
    int m_turnCountdown = 0;
    int m_gameSecs = 0;
    int m_gameMode = 0;
    int m_refreshTicket = 0;
    int m_refreshCoin = 0;
    std::function<void(int)> m_handAdd;
    std::function<void(int)> m_handDel;
};
