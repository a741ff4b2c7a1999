/*
 * A touchable widget that shows one of three pictures, for normal, pressed and disabled, with an
 * optional text title centred on it. The title is created on first use and is not added as a child
 * here, so prepareDraw(), drawnRect() and draw() each pass on to it. Whatever changes the size has
 * to call placeTitle() again, or the title would stay at the old centre.
 */
#include "engine/ui/Button.h"

#include "engine/Renderer.h"

namespace engine::ui {

Button* Button::create(const std::string& normal, const std::string& pressed,
                       const std::string& disabled, Res res) {
    Button* b = make<Button>();
    b->setPictures(normal, pressed, disabled, res);
    return b;
}

Button::Button() {
    setTouchEnabled(true);
}

void Button::setPictures(const std::string& normal, const std::string& pressed,
                         const std::string& disabled, Res res) {
    m_normal.load(normal, res);
    m_pressed.load(pressed, res);
    m_disabled.load(disabled, res);
    markChanged();
    setNaturalSize(m_normal.size());
    placeTitle();
}

// Names the state, not the picture: draw() may use the normal picture for all three.
std::string Button::showing() const {
    if (!enabled()) return "disabled";
    if (highlighted()) return "pressed";
    return "normal";
}

void Button::setTitle(const std::string& text, int fontSize, const Rgb& color) {
    Text* t = title();
    t->setFontSize(fontSize);
    t->setColor(color);
    t->setString(text);
}

Text* Button::title() {
    if (!m_title) {
        m_title = Text::create("", 20);
        m_title->setDrawHost(this);
        placeTitle();
    }
    return m_title.get();
}

std::string Button::titleString() const {
    return m_title ? m_title->string() : std::string();
}

void Button::placeTitle() {
    if (!m_title) return;
    m_title->setAnchor(0.5f, 0.5f);
    m_title->setPosition(contentSize().width / 2, contentSize().height / 2);
}

void Button::setContentSize(const Size& s) {
    Widget::setContentSize(s);
    placeTitle();
}

void Button::prepareDraw() {
    if (m_title) m_title->prepareDraw();
}

Rect Button::drawnRect() const {
    Rect r = contentRect();
    // The title may be larger than the button. On a button 100 wide, a centred title 140 wide
    // reaches from x -20 to 120, and the area has to cover that.
    if (m_title) r = r.united(m_title->nodeToParentTransform().box(m_title->drawnRect()));
    return r;
}

void Button::draw(Renderer& renderer, const Transform& world, float alpha) {
    Rgba c = drawColor(alpha);
    const FramePicture* pic = &m_normal;
    // Disabled is tested first and wins over highlighted. Without a disabled picture the normal
    // one is drawn in the same colour.
    if (!enabled()) {
        if (!m_disabled.empty()) pic = &m_disabled;
    } else if (highlighted()) {
        if (!m_pressed.empty()) {
            pic = &m_pressed;
        } else {
            // With no pressed picture, the normal one is darkened to show the press: a channel of
            // 200 becomes 160, while alpha stays.
            c = Rgba(static_cast<uint8_t>(c.r * 0.8f), static_cast<uint8_t>(c.g * 0.8f),
                     static_cast<uint8_t>(c.b * 0.8f), c.a);
        }
    }
    pic->draw(renderer, world, contentRect(), c);
    if (m_title) m_title->visit(renderer, world, alpha);
}

std::string Button::describe() const {
    std::string d = "Button " + m_normal.name() + " [" + showing() + "]";
    if (m_title && !m_title->string().empty()) d += " \"" + m_title->string() + "\"";
    if (!enabled()) d += " disabled";
    if (!bright()) d += " dim";
    return d;
}

}  // namespace engine::ui
