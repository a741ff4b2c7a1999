#pragma once

#include <string>

#include "engine/Sprite.h"

namespace engine {
class Touch;
}

// The house on one valid lot of the board, from the empty lot to a level-5 hotel. Its ground
// marker (the lot's ownership colour) lies in the board's background layer, under every road
// object, while the house itself stands in one of the two house layers.
class CHouse : public engine::Sprite {
  public:
    enum { TYPE_EMPTY = 0, TYPE_NORMAL = 1, TYPE_CHAIN = 2, TYPE_HOTEL = 3 };
    static constexpr int kMaxLevel = 5;
    // Child names: the owner's domain marker, the closed-street seal, the double-price effect,
    // and the number on a hotel guest's marker.
    static constexpr const char* kDomain = "DOMAIN";
    static constexpr const char* kShutdown = "SHUTDOWN";
    static constexpr const char* kDoublePrice = "DOUBLE_PRICE";
    static constexpr const char* kStayNumber = "NUM";
    static constexpr const char* kStayDigits = "Common/lev_num.png";
    // Seconds between the two steps of a bounce or a double level-up.
    static constexpr float kLevelPause = 1.0f;
    static constexpr int kLevelActionTag = 0x4c4556;  // "LEV"

    // A house for lot `housePos`; its ground marker goes into `background`.
    static CHouse* create(int housePos, int eprice, int sizeKind, engine::Node* background);

    // Places the house and its marker from the lot's cell on the current board and shows the
    // picture for the size kind.
    void setTileId(int sizeKind);
    // Shows the picture of the type, size and level when the atlas has it, caches its pixels
    // for the touch test and keeps the hotel guests' markers on the roof.
    void updateTexture();
    // Owner seat (-1 for none): the ground marker takes the owner's colour; a first domain
    // (301-303, 0 for none) puts the owner's domain marker on the house.
    void setSeat(int seat, int domain = 0);
    // The domain marker goes with any building.
    void setHouseType(int type);
    // Levels as the server gives them. Quiet: straight to the level, no effect. Otherwise a
    // level equal to the current one bounces (up, then back), one above goes up, two or more
    // above go up and a second later to that level, any lower one goes one level down.
    // Outside 0-5: ignored.
    void setHouseLev(int level, bool quiet);
    // The level at once, no steps (a swap card trades whole houses). Outside 0-5: ignored.
    void placeLevel(int level);
    // Built houses below level 5 only.
    void levelUp();
    // From level 1 the lot is empty again.
    void levelDown();
    // Back to an empty lot; `unowned` also gives up the owner's colour and domain.
    void floorHouse(bool unowned);
    // The ownership effect in the middle of the lot.
    void onHouse();
    // The street is closed / open again.
    void shutdown();
    void reopen();
    void doublePrice();
    // A hotel guest's marker with its rounds on the roof; quitting with rounds < 1 removes it.
    void stayHotel(int seat, int rounds);
    void quitHotel(int seat, int rounds);
    // The marker of `seat`'s stay, or null.
    engine::Sprite* stayMarker(int seat) const;
    static std::string stayMarkerFrame(int seat);

    // The info card when the touch falls on an opaque pixel of the house. Claims every touch
    // (without swallowing it: the board below still scrolls).
    bool onTouchBegan(engine::Touch* touch);
    // The card for a point in the house's node space; false when none shows.
    bool showCardAt(engine::Vec2 local);

    int housePos() const { return m_housePos; }
    int owner() const { return m_owner; }
    int sizeKind() const { return m_sizeKind; }
    int type() const { return m_type; }
    int level() const { return m_level; }
    int price() const { return m_price; }
    void setPrice(int price) { m_price = price; }
    engine::Sprite* groundMarker() const { return m_marker.get(); }
    engine::Sprite* domainMarker() const;
    const std::string& pictureName() const { return m_picture; }
    // "empty_2x2_lev0.png", "normal_1x1_lev3.png", ...
    static std::string pictureOf(int type, int sizeKind, int level);
    // "item_301_200.png"
    static std::string domainFrame(int domain, int sizeKind);
    // Middle of the picture and of its top edge, in the house's node space.
    engine::Vec2 centre() const;
    engine::Vec2 roofMiddle() const;

    std::string describe() const override;

    CHouse();

  protected:
    ~CHouse() override;

  private:
    // An effect of `kind` started as the house's child at `at`.
    void playEffect(int kind, engine::Vec2 at, const char* name = nullptr);
    void placeDomain();

    int m_housePos = -1;
    engine::RefPtr<engine::Sprite> m_marker;
    int m_owner = -1;
    int m_sizeKind = 100;
    int m_type = TYPE_EMPTY;
    int m_level = 0;
    int m_price = 0;
    std::string m_picture;
};
