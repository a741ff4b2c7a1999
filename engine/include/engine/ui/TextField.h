#pragma once

#include "engine/TextInput.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A one-line (or, when multi-line, wrapping) text entry. Empty, it shows its placeholder in
// grey. The maximum length counts characters, not bytes (0 = no limit); typed text past it is
// dropped and a longer text set in code is cut. Password mode hides only what is shown: the
// getter returns the real text. A tap gives it the keyboard (the window's typed text and
// backspace come to it). Touch is on when created; it does not swallow.
class TextField : public Widget, public TextInput {
  public:
    static TextField* create(const std::string& placeholder = "", int fontSize = 20);

    void setString(const std::string& text);
    const std::string& string() const { return m_text; }
    void setPlaceholder(const std::string& text);
    const std::string& placeholder() const { return m_placeholder; }
    void setMaxLength(std::size_t chars);
    std::size_t maxLength() const { return m_maxLength; }
    void setPassword(bool on);
    bool password() const { return m_password; }
    void setFontSize(int size);
    int fontSize() const { return m_fontSize; }
    void setColor(const Rgb& c) override;
    void setPlaceholderColor(const Rgb& c);
    void setMultiLine(bool on);
    bool multiLine() const { return m_multiLine; }
    // The field's size (its touch area and where its text shows).
    void setBox(const Size& s) { setContentSize(s); }
    void setContentSize(const Size& s) override;
    using Node::setContentSize;

    // What the field shows now (placeholder, text, or one '*' per character).
    std::string displayed() const;
    bool focused() const;
    void focus();
    void blur();

    // Keyboard side.
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void setInputText(const std::string& utf8) override { setString(utf8); }
    std::string inputText() const override { return m_text; }

    void draw(Renderer& renderer, const Transform& world, float alpha) override;
    void prepareDraw() override;
    Rect drawnRect() const override;
    void onExit() override;
    std::string describe() const override;

  public:
    // Use create(); public only for make<>.
    TextField();

  protected:
    ~TextField() override;
    void releasedInside() override;

  private:
    void refresh();

    std::string m_text;
    std::string m_placeholder;
    std::size_t m_maxLength = 0;
    bool m_password = false;
    bool m_multiLine = false;
    int m_fontSize = 20;
    Rgb m_placeholderColor{166, 166, 166};
    RefPtr<Text> m_shown;
};

}  // namespace engine::ui
