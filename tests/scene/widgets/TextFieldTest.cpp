/*
 * Checks that a text field keeps its real text, its displayed text and the keyboard focus in step.
 * Text gets in by three routes: the driver typing into a named node, setString(), and
 * insertText(), which is also how the director's input target receives it. Length limits and
 * backspace work on whole UTF-8 characters, so the samples mix characters of one to four bytes.
 */
#include <string>

#include "WidgetFixture.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Utf8.h"

using namespace engine;
using namespace engine::ui;

namespace {

class TextFieldTest : public WidgetTest {
  protected:
    // The driver finds the field by the name INPUT, so a scene should hold only one field made
    // here at a time.
    TextField* addField(const std::string& placeholder) {
        TextField* f = TextField::create(placeholder, 36);
        f->setBox(Size(420, 78));
        f->setPosition(400, 400);
        scene()->addChild(f, 0, std::string("INPUT"));
        return f;
    }
};

}  // namespace

TEST_F(TextFieldTest, ShowsThePlaceholderUntilThereIsText) {
    TextField* f = addField("user name");
    EXPECT_EQ(f->displayed(), "user name");
    EXPECT_EQ(f->string(), "");
    ASSERT_TRUE(m_driver.type("INPUT", "bob"));
    EXPECT_EQ(f->displayed(), "bob");
    f->setString("");
    EXPECT_EQ(f->displayed(), "user name");
}

TEST_F(TextFieldTest, PasswordModeHidesOnlyWhatIsShown) {
    TextField* f = addField("password");
    f->setPassword(true);
    ASSERT_TRUE(m_driver.type("INPUT", "s3cr\xC3\xA9t"));
    EXPECT_EQ(f->string(), "s3cr\xC3\xA9t");
    EXPECT_EQ(m_driver.textOf("INPUT"), "s3cr\xC3\xA9t");
    // The text has six characters in seven bytes, as the accented letter takes two, so a count of
    // bytes would show seven marks.
    EXPECT_EQ(f->displayed(), "******") << "one mark per character, not per byte";
}

TEST_F(TextFieldTest, MaxLengthCountsCharactersNotBytes) {
    struct Case {
        // A limit of 0 means no limit, as the last case shows. In the case of 18, seventeen dashes
        // and one three-byte sign make 20 bytes, so a cut at 18 bytes would split the sign.
        std::size_t max;
        std::string typed;
        std::string kept;
    } cases[] = {
        {3, "abcdef", "abc"},
        {3, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // 日本語です -> 日本語
        {4, "a\xC3\xA9\xF0\x9F\x8E\xB2zz", "a\xC3\xA9\xF0\x9F\x8E\xB2z"},  // a é 🎲 z
        {18, std::string(17, '-') + "\xE2\x82\xAC\xE2\x82\xAC",
         std::string(17, '-') + "\xE2\x82\xAC"},
        {0, std::string(100, 'x'), std::string(100, 'x')},
    };
    for (const Case& c : cases) {
        TextField* f = addField("");
        f->setMaxLength(c.max);
        ASSERT_TRUE(m_driver.type("INPUT", c.typed));
        EXPECT_EQ(f->string(), c.kept) << c.typed;
        // Emptied first, so that the result comes from setString() and not from the typing before
        // it.
        f->setString("");
        f->setString(c.typed);
        EXPECT_EQ(f->string(), c.kept) << "set in code: " << c.typed;
        // Typing one character at a time stops at the limit too.
        f->setString("");
        for (const std::string& ch : utf8Chars(c.typed))
            f->insertText(ch);
        EXPECT_EQ(f->string(), c.kept) << "typed one by one: " << c.typed;
        // The next pass adds another field with the same name, and typing by name must not reach
        // this one.
        f->removeFromParent();
    }
}

TEST_F(TextFieldTest, BackspaceRemovesAWholeCharacter) {
    TextField* f = addField("");
    f->setString("ab\xE6\x97\xA5");
    // One call removes all three bytes of the last character.
    f->deleteBackward();
    EXPECT_EQ(f->string(), "ab");
    f->deleteBackward();
    f->deleteBackward();
    // Two characters were left for three calls, so this one meets an empty text and must do
    // nothing.
    f->deleteBackward();
    EXPECT_EQ(f->string(), "");
}

TEST_F(TextFieldTest, ATapGivesItTheKeyboard) {
    TextField* a = addField("a");
    TextField* b = TextField::create("b", 36);
    b->setBox(Size(420, 78));
    b->setPosition(400, 200);
    scene()->addChild(b);
    m_driver.tap(Vec2{400, 400});
    EXPECT_TRUE(a->focused());
    EXPECT_EQ(director()->textInputTarget(), a);
    m_driver.tap(Vec2{400, 200});
    EXPECT_TRUE(b->focused());
    // Only one field is the input target at a time, so focusing the second one releases the first.
    EXPECT_FALSE(a->focused());
    director()->textInputTarget()->insertText("typed");
    EXPECT_EQ(b->string(), "typed");
    b->removeFromParent();
    EXPECT_EQ(director()->textInputTarget(), nullptr) << "a field that leaves lets go";
}

TEST_F(TextFieldTest, ASingleLineFieldKeepsOneLine) {
    TextField* f = addField("");
    f->insertText("first\nsecond");
    // The text is cut at the line break, and what follows is dropped rather than joined on.
    EXPECT_EQ(f->string(), "first");
    // The mode has to be set before the text, because a single-line field does not keep the second
    // line.
    f->setMultiLine(true);
    f->setString("first\nsecond");
    EXPECT_EQ(f->string(), "first\nsecond");
}
