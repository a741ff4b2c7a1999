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
class ClippingNode : public Node {
  public:
    static ClippingNode* create(Node* stencil = nullptr);

    void setStencil(Node* stencil);
    Node* stencil() const { return m_stencil.get(); }
    void setInverted(bool on) { m_inverted = on; }
    bool inverted() const { return m_inverted; }
    void setAlphaThreshold(float t) { m_threshold = t; }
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

    RefPtr<Node> m_stencil;
    bool m_inverted = false;
    float m_threshold = 1.0f;
    SDL_Texture* m_layers[3] = {nullptr, nullptr, nullptr};  // content, stencil, result
    SDL_Renderer* m_owner = nullptr;
    int m_w = 0;
    int m_h = 0;
};

}  // namespace engine::ui
