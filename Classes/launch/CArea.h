#pragma once

#include "engine/Layer.h"
#include "engine/Touch.h"

class Launch;

// The server-area chooser over the launch scene: the areas of the entry answer as buttons,
// three to a row. Choosing one sets it on the scene; a touch outside closes the chooser.
class CArea : public engine::ColorLayer {
  public:
    static constexpr const char* kName = "AREA_POPUP";
    static constexpr float kWidth = 512;
    static constexpr float kHeight = 256;

    static CArea* create(Launch* launch);

    bool init(Launch* launch);
    void loadArea(Launch* launch);
    bool onTouchBegan(engine::Touch* touch);

    CArea();

  private:
    void close();
};
