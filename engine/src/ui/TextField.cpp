/*
 * An editable text input that holds the real string and shows it through an inner Text. Changes to
 * the content or look go through refresh, which pushes string, colour, box and position to that
 * inner text and, unless a size was set explicitly, sizes the field to fit. A click gives the
 * field focus by making it the director's text input target, and leaving the scene gives the focus
 * up. The inner text is not added as a child here, so the field prepares and draws it itself.
 */
#include "engine/ui/TextField.h"

#include <SDL.h>

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/View.h"
#include "engine/ui/Utf8.h"

namespace engine::ui {

TextField* TextField::create(const std::string& placeholder, int fontSize) {
    TextField* f = make<TextField>();
    f->m_fontSize = fontSize;
    f->setPlaceholder(placeholder);
    return f;
}

TextField::TextField() {
    m_shown = Text::create("", m_fontSize);
    m_shown->setDrawHost(this);
    setTouchEnabled(true);
    setSwallow(false);
}

TextField::~TextField() {
    // The director would otherwise keep pointing at a destroyed field.
    if (Director* d = Director::instanceIfAlive())
        if (d->textInputTarget() == this) d->setTextInputTarget(nullptr);
}

void TextField::setString(const std::string& text) {
    std::string t = text;
    if (!m_multiLine) {
        // A single-line field keeps only the first line.
        std::size_t nl = t.find_first_of("\r\n");
        if (nl != std::string::npos) t.resize(nl);
    }
    // The limit counts characters, not bytes, and 0 means no limit.
    if (m_maxLength > 0 && utf8Length(t) > m_maxLength) t = utf8Prefix(t, m_maxLength);
    m_text = t;
    refresh();
}

void TextField::setPlaceholder(const std::string& text) {
    m_placeholder = text;
    refresh();
}

void TextField::setMaxLength(std::size_t chars) {
    m_maxLength = chars;
    // Assigning the string to itself lets setString do the cutting.
    if (m_maxLength > 0 && utf8Length(m_text) > m_maxLength) setString(m_text);
}

void TextField::setPassword(bool on) {
    m_password = on;
    refresh();
}

void TextField::setFontSize(int size) {
    m_fontSize = size;
    refresh();
}

void TextField::setColor(const Rgb& c) {
    Node::setColor(c);
    refresh();
}

void TextField::setPlaceholderColor(const Rgb& c) {
    m_placeholderColor = c;
    refresh();
}

void TextField::setMultiLine(bool on) {
    m_multiLine = on;
    refresh();
}

void TextField::setContentSize(const Size& s) {
    // The base call marks the size as custom, so refresh lays the text out in it instead of
    // replacing it.
    Widget::setContentSize(s);
    refresh();
}

// One star per character, not per byte: "né" is three bytes but gives "**". The placeholder is
// shown unmasked.
std::string TextField::displayed() const {
    if (m_text.empty()) return m_placeholder;
    if (m_password) return std::string(utf8Length(m_text), '*');
    return m_text;
}

void TextField::refresh() {
    m_shown->setFontSize(m_fontSize);
    m_shown->setString(displayed());
    m_shown->setColor(m_text.empty() ? m_placeholderColor : color());
    if (m_multiLine) {
        m_shown->setBox(contentSize());
        m_shown->setAnchor(0, 1);
        m_shown->setPosition(0, contentSize().height);
    } else {
        m_shown->setBox(Size());
        m_shown->setAnchor(0, 0.5f);
        m_shown->setPosition(0, contentSize().height / 2);
    }
    // The height comes from the font rather than the text, so a field with neither text nor
    // placeholder stays one line tall. The position is set again because the height it depends on
    // may just have changed.
    if (!customSize()) {
        Size n = m_shown->naturalSize();
        setNaturalSize(Size(n.width, m_shown->lineHeight()));
        m_shown->setPosition(0, contentSize().height / 2);
    }
}

bool TextField::focused() const {
    Director* d = Director::instanceIfAlive();
    return d && d->textInputTarget() == this;
}

void TextField::focus() {
    Director* d = Director::getInstance();
    d->setTextInputTarget(this);
    // SDL's text input is switched on just for a view with a window.
    if (d->view() && d->view()->windowed()) SDL_StartTextInput();
}

void TextField::blur() {
    Director* d = Director::getInstance();
    // A field without focus must not clear another field's, and onExit calls this whether or not
    // it had any.
    if (d->textInputTarget() != this) return;
    d->setTextInputTarget(nullptr);
    if (d->view() && d->view()->windowed()) SDL_StopTextInput();
}

// Reached from Widget::ended when a touch counts as a click.
void TextField::releasedInside() {
    focus();
}

void TextField::onExit() {
    blur();
    Widget::onExit();
}

// Text is appended at the end. A single-line field stops at the first line break and drops the
// rest. With a limit of 5 and 3 characters present, "abcd" adds "ab".
void TextField::insertText(const std::string& utf8) {
    std::string add;
    for (const std::string& ch : utf8Chars(utf8)) {
        if (!m_multiLine && (ch == "\n" || ch == "\r")) break;
        add += ch;
    }
    if (m_maxLength > 0) {
        std::size_t have = utf8Length(m_text);
        // Also keeps the unsigned subtraction below from wrapping around.
        if (have >= m_maxLength) return;
        add = utf8Prefix(add, m_maxLength - have);
    }
    m_text += add;
    refresh();
}

void TextField::deleteBackward() {
    if (m_text.empty()) return;
    m_text = utf8DropLast(m_text);
    refresh();
}

void TextField::prepareDraw() {
    m_shown->prepareDraw();
}

Rect TextField::drawnRect() const {
    // An explicit size clips the text to it.
    if (customSize()) return contentRect();
    // The inner text reports its rectangle in its own space; its transform brings it into the
    // field's.
    return contentRect().united(m_shown->nodeToParentTransform().box(m_shown->drawnRect()));
}

void TextField::draw(Renderer& renderer, const Transform& world, float alpha) {
    bool clip = customSize();
    if (clip) renderer.pushClip(worldRect(world));
    m_shown->visit(renderer, world, alpha);
    if (clip) renderer.popClip();
}

std::string TextField::describe() const {
    // Built from the displayed string, so a password appears as stars here too.
    std::string d = "TextField \"" + displayed() + "\"";
    if (m_password) d += " password";
    return d;
}

}  // namespace engine::ui
