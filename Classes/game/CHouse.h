#pragma once

#include <string>

#include "engine/Sprite.h"

// The house on one valid lot of the board, from the empty lot to a level-5 hotel. Its ground
// marker (the lot's ownership colour) lies in the board's background layer, under every road
// object, while the house itself stands in one of the two house layers.
class CHouse : public engine::Sprite {
  public:
    enum { TYPE_EMPTY = 0, TYPE_NORMAL = 1, TYPE_CHAIN = 2, TYPE_HOTEL = 3 };
    static constexpr int kMaxLevel = 5;

    // A house for lot `housePos`; its ground marker goes into `background`.
    static CHouse* create(int housePos, int eprice, int sizeKind, engine::Node* background);

    // Places the house and its marker from the lot's cell on the current board and shows the
    // picture for the size kind.
    void setTileId(int sizeKind);
    // Shows the picture of the type, size and level when the atlas has it.
    void updateTexture();
    // Owner seat (-1 for none): the ground marker takes the owner's colour.
    void setSeat(int seat);
    void setHouseType(int type);
    // 0-5; other values are logged and ignored.
    void setLevel(int level);

    int housePos() const { return m_housePos; }
    int owner() const { return m_owner; }
    int sizeKind() const { return m_sizeKind; }
    int type() const { return m_type; }
    int level() const { return m_level; }
    int price() const { return m_price; }
    void setPrice(int price) { m_price = price; }
    engine::Sprite* groundMarker() const { return m_marker.get(); }
    const std::string& pictureName() const { return m_picture; }
    // "empty_2x2_lev0.png", "normal_1x1_lev3.png", ...
    static std::string pictureOf(int type, int sizeKind, int level);

    std::string describe() const override;

    CHouse();

  protected:
    ~CHouse() override;

  private:
    int m_housePos = -1;
    engine::RefPtr<engine::Sprite> m_marker;
    int m_owner = -1;
    int m_sizeKind = 100;
    int m_type = TYPE_EMPTY;
    int m_level = 0;
    int m_price = 0;
    std::string m_picture;
};
