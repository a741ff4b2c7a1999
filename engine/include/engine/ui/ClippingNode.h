#pragma once

#include "engine/Node.h"

struct SDL_Texture;
struct SDL_Renderer;

namespace engine::ui {

// Shows its children only where its stencil draws (or, inverted, only where it does not).
// The stencil is a node of its own, drawn in the clipping node's space but never shown. A
// stencil pixel counts when its alpha is above the threshold times 255; a threshold of 1 (the
// default) counts every pixel the stencil draws at all. With no stencil nothing shows, or,
// inverted, everything does.
//
// The masked picture is made with the frame read back (software blits keep no usable alpha), so
// it is kept and shown again until the stencil, the content, the node's place on screen or
// the clip around it change (while changes are tracked; otherwise it is made every frame).
class ClippingNode : public Node {
  public:
    static ClippingNode* create(Node* stencil = nullptr);

    void setStencil(Node* stencil);
    Node* stencil() const { return m_stencil.get(); }
    void setInverted(bool on) {
        if (on != m_inverted) markChanged();
        m_inverted = on;
    }
    bool inverted() const { return m_inverted; }
    void setAlphaThreshold(float t) {
        if (t != m_threshold) markChanged();
        m_threshold = t;
    }
    float alphaThreshold() const { return m_threshold; }

    void visit(Renderer& renderer, const Transform& parentWorld, float parentAlpha) override;
    void onEnter() override;
    void onExit() override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    ClippingNode() = default;

  protected:
    ~ClippingNode() override;

  private:
    bool ensureLayers(SDL_Renderer* sdl, int w, int h);
    void dropLayers();
    void changesSettled() override;
    // What the kept picture was made for.
    struct Made {
        Transform world;
        float alpha = 0;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool clipped = false;
        Rect clip;
        bool operator==(const Made& o) const {
            return world == o.world && alpha == o.alpha && x0 == o.x0 && y0 == o.y0 && x1 == o.x1 &&
                   y1 == o.y1 && clipped == o.clipped && (!clipped || clip == o.clip);
        }
    };

    RefPtr<Node> m_stencil;
    bool m_inverted = false;
    float m_threshold = 1.0f;
    SDL_Texture* m_layers[3] = {nullptr, nullptr, nullptr};  // content, stencil, result
    SDL_Renderer* m_owner = nullptr;
    int m_w = 0;
    int m_h = 0;
    bool m_kept = false;      // the result layer holds a picture for m_made
    bool m_shownNow = false;  // drawn since the last settled frame
    Made m_made;
};

}  // namespace engine::ui
