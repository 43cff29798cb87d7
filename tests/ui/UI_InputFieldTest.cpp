#include "ui/UI_InputField.h"
#include "render/RE_OGLFont.h"
#include "ui/UI_Look.h"
#include "util/UT_Color.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Value.h"
#include "ui/UI_XCF.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class UI_InputFieldTest : public UI_GadgetFixture
{
protected:
    std::unique_ptr<UI_InputField> field(int type, UI_Value *v)
    {
        std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 8, 2));
        f->setFieldType(type);
        f->doOpen();
        f->setValue(v);
        return f;
    }
    // Types the keys: letters as KEYBOARD events; '\b' Backspace, '\x7f'
    // Delete; 'H' and 'E' after '~' Home and End; '^' makes the next key
    // a Ctrl key.
    static void type(UI_InputField &f, const std::string &keys)
    {
        int ctrl = 0, special = 0;
        for (char c : keys)
        {
            if (c == '^' && !ctrl)
            {
                ctrl = 1;
                continue;
            }
            if (c == '~' && !special)
            {
                special = 1;
                continue;
            }
            UI_Event e;
            if (special)
            {
                e.type = UI_KEYOTHER;
                e.state.value = c == 'H' ? UI_KEY_HOME : UI_KEY_END;
            }
            else
            {
                e.type = UI_KEYBOARD;
                e.state.value = (unsigned char)c;
                e.state.modifiers = ctrl ? UI_MOD_CTRL : 0;
            }
            f.keyPressed(&e);
            ctrl = special = 0;
        }
    }
    static void click(UI_InputField &f, int buttons)
    {
        UI_Event e;
        e.type = UI_BUTTON;
        e.state.buttons = uint16_t(buttons);
        f.beginPress(&e);
        f.loseFocus(&e);
    }
};

} // namespace

TEST_F(UI_InputFieldTest, ShowsTheValueInItsFormat)
{
    // Fixed forms from a Python transcription of the formatting rule
    // (tests/ui/data/value_gadgets_reference.py, the fraction's digits
    // from the float's shortest decimal form); free forms are "%g".
    struct Case
    {
        int type, digits, decimals;
        float value;
        const char *want;
    };
    const Case cases[] = {
        {UI_INPUT_FLOAT, -1, 0, 0.1f, "0.1"},
        {UI_INPUT_FLOAT, -1, 0, 1e8f, "1e+08"},
        {UI_INPUT_FLOAT, -1, 0, 12, "12"},
        {UI_INPUT_FLOAT, 4, 2, 0.5f, "    .50"},
        {UI_INPUT_FLOAT, 4, 2, -3.25f, "-  3.25"},
        {UI_INPUT_FLOAT, 4, 2, 3.25f, "   3.25"},
        {UI_INPUT_FLOAT, 3, 2, 0.5f, "   .50"},
        {UI_INPUT_FLOAT, 4, 0, 100, " 100"},
        {UI_INPUT_FLOAT, 3, 0, 0, "  0"},
        {UI_INPUT_FLOAT, 3, 2, -0.25f, "-  .25"},
        // The decimals are those of the number the float stands for, not
        // floor(10^decimals x fraction) of its binary value: 1.15f is
        // 1.14999998, whose fraction times 100 floors to 14 even in single
        // precision, so that rule would show "1.14" for a value typed as
        // 1.15 and write 1.14 back at the next commit of the field.
        {UI_INPUT_FLOAT, 3, 2, 1.15f, "  1.15"},
        {UI_INPUT_FLOAT, 3, 2, 0.7f, "   .70"},
        {UI_INPUT_FLOAT, 3, 2, 0.29f, "   .29"},
        {UI_INPUT_FLOAT, 3, 2, 0.01f, "   .01"},
        {UI_INPUT_FLOAT, 4, 2, 12.01f, "  12.01"},
        {UI_INPUT_FLOAT, 4, 2, -0.7f, "-   .70"},
        // Decimals beyond those shown are cut, not rounded.
        {UI_INPUT_FLOAT, 3, 2, 0.256f, "   .25"},
        {UI_INPUT_FLOAT, 3, 2, 1.005f, "  1.00"},
        {UI_INPUT_FLOAT, 3, 2, 0.99999994f, "   .99"},
        {UI_INPUT_FLOAT, 4, 1, 2.3f, "   2.3"},
        {UI_INPUT_FLOAT, 3, 2, 0.699f, "   .69"},
        {UI_INPUT_FLOAT, 5, 3, 1000.1f, " 1000.100"},
        {UI_INPUT_INTEGER, -1, 0, 12, "12"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.digits << "/"
                                        << c.decimals);
        UI_Value v(c.value);
        if (c.type == UI_INPUT_INTEGER)
            v.setValue(int(c.value));
        std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 8, 2));
        f->setFieldType(c.type);
        f->digits = c.digits;
        f->decimals = c.decimals;
        f->doOpen();
        f->setValue(&v);
        EXPECT_STREQ(f->getText(), c.want);
    }

    // A closed field shows the value when it opens.
    UI_Value t("late");
    std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 8, 2));
    f->setValue(&t);
    EXPECT_STREQ(f->getText(), "");
    f->doOpen();
    EXPECT_STREQ(f->getText(), "late");
}

TEST_F(UI_InputFieldTest, TypingEditsTheTextNotTheValue)
{
    struct Case
    {
        const char *name;
        int type;
        int strict;
        const char *start;
        const char *keys;
        const char *text;
        int warned;
    };
    const Case cases[] = {
        {"strict float", UI_INPUT_FLOAT, 1, "0", "1x2", "12", 1},
        {"loose float", UI_INPUT_FLOAT, 0, "0", "1x2", "1x2", 0},
        {"integer refuses a point", UI_INPUT_INTEGER, 1, "0", "1.5", "15", 1},
        {"text", UI_INPUT_TEXT, 1, "ab", "x y", "x y", 0},
        // Bytes above 127 are the bytes of a UTF-8 character, text to be
        // inserted; the C locale's isprint would refuse them and make every
        // accented letter a warning sound.
        {"UTF-8 bytes are text", UI_INPUT_TEXT, 1, "ab", "\xc3\xa9", "\xc3\xa9", 0},
        {"Backspace at the start", UI_INPUT_TEXT, 1, "abc", "~H\b", "bc", 0},
        {"Delete at the end", UI_INPUT_TEXT, 1, "abc", "~E\x7f", "ab", 0},
        {"Backspace in the middle", UI_INPUT_TEXT, 1, "abc", "~E\b\b", "a",
         0},
        {"Ctrl+Z recalls", UI_INPUT_TEXT, 1, "3", "5^z", "3", 0},
        {"Ctrl+Z twice", UI_INPUT_TEXT, 1, "3", "5^z^z", "3", 0},
        {"cut and paste", UI_INPUT_TEXT, 1, "ab", "^x^v^v", "abab", 0},
        // Bytes above 127 are the bytes of a UTF-8 character and go in as
        // text: refused as unprintable in the C locale, they would drop
        // the accented letters of a typed or pasted name.
        {"UTF-8 bytes", UI_INPUT_TEXT, 1, "", "caf\xc3\xa9", "caf\xc3\xa9", 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v(c.start);
        if (c.type != UI_INPUT_TEXT)
            v.setValue(0.0f);
        UI_ChangeRecorder watcher;
        v.addDependent(&watcher);
        auto f = field(c.type, &v);
        f->strictFilter = c.strict;
        f->keyboardFocusGained(); // selects all
        f->flags().set(UI_INPUT_WARN, 0);
        type(*f, c.keys);
        EXPECT_STREQ(f->getText(), c.text);
        EXPECT_EQ(f->flags().isSet(UI_INPUT_WARN), c.warned);
        queue->processEvents(0);
        EXPECT_TRUE(watcher.phases.empty());
        v.removeDependent(&watcher);
    }
}

TEST_F(UI_InputFieldTest, TheValueChangesOnlyWhenFocusLeaves)
{
    for (const char *key : {"\r", "\n", "\x1b"}) // Escape commits too
    {
        SCOPED_TRACE(int(key[0]));
        UI_Value v(3.0f);
        UI_ChangeRecorder watcher;
        v.addDependent(&watcher);
        auto f = field(UI_INPUT_FLOAT, &v);
        f->keyboardFocusGained();
        type(*f, "7.5");
        EXPECT_EQ(v.getFloat(), 3.0f);
        // Without a window the field is told directly that focus left.
        type(*f, key);
        f->keyboardFocusLost(nullptr);
        EXPECT_EQ(v.getFloat(), 7.5f);
        queue->processEvents(0);
        EXPECT_EQ(watcher.phases.size(), 1u);
        EXPECT_EQ(queue->getTextEntryCount(), 0);
        // An unedited text is not written again.
        f->keyboardFocusGained();
        f->keyboardFocusLost(nullptr);
        queue->processEvents(0);
        EXPECT_EQ(watcher.phases.size(), 1u);
        v.removeDependent(&watcher);
    }

    // A value that clamps shows the clamped number after the commit.
    UI_ScrollValue r(1, 1, 0, 10);
    r.setValue(5);
    auto g = field(UI_INPUT_INTEGER, &r);
    g->keyboardFocusGained();
    type(*g, "99");
    g->keyboardFocusLost(nullptr);
    EXPECT_EQ(r.getInt(), 10);
    EXPECT_STREQ(g->getText(), "10");
}

// A delete key is an edit even in an empty field: the text counts as
// edited and the field writes it back, announced once, when focus leaves.
TEST_F(UI_InputFieldTest, ADeleteKeyInAnEmptyFieldIsAnEdit)
{
    for (const char *key : {"\b", "\x7f"})
    {
        SCOPED_TRACE(int(key[0]));
        UI_Value v("");
        UI_ChangeRecorder watcher;
        v.addDependent(&watcher);
        auto f = field(UI_INPUT_TEXT, &v);
        f->keyboardFocusGained();
        type(*f, key);
        EXPECT_STREQ(f->getText(), "");
        EXPECT_TRUE(f->flags().isSet(UI_INPUT_DIRTY));
        f->keyboardFocusLost(nullptr);
        queue->processEvents(0);
        EXPECT_EQ(watcher.phases.size(), 1u);
        EXPECT_FALSE(f->flags().isSet(UI_INPUT_DIRTY));
        v.removeDependent(&watcher);
    }
}

// The number is read from the start of the text; a text that is that
// number keeps its form, one with more after it shows the value it gave.
// Showing the value only when it clamped the number would leave ".7.9" on
// show over a value of 0.7: the field would display a number it does not
// hold.
TEST_F(UI_InputFieldTest, ATextThatIsNotWhollyANumberShowsItsValue)
{
    struct Case
    {
        int type;
        const char *typed;
        float value;
        const char *shown;
    } cases[] = {
        {UI_INPUT_FLOAT, ".7.9", 0.7f, "0.7"},
        {UI_INPUT_FLOAT, "1.50", 1.5f, "1.50"},
        {UI_INPUT_FLOAT, "2e1", 20.0f, "2e1"},
        {UI_INPUT_FLOAT, "-.5-", -0.5f, "-0.5"},
        {UI_INPUT_INTEGER, "3-4", 3.0f, "3"},
        {UI_INPUT_INTEGER, "007", 7.0f, "007"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.typed);
        UI_Value v(c.type == UI_INPUT_FLOAT ? UI_Value(9.0f) : UI_Value(9));
        auto f = field(c.type, &v);
        f->keyboardFocusGained();
        type(*f, c.typed);
        ASSERT_STREQ(f->getText(), c.typed);
        f->keyboardFocusLost(nullptr);
        EXPECT_EQ(v.getFloat(), c.value);
        EXPECT_STREQ(f->getText(), c.shown);
    }
}

TEST_F(UI_InputFieldTest, RightClicksSwapWithThePreviousValue)
{
    UI_Value v(3.0f);
    auto f = field(UI_INPUT_FLOAT, &v);
    f->keyboardFocusGained();
    type(*f, "5");
    f->keyboardFocusLost(nullptr);
    ASSERT_EQ(v.getFloat(), 5.0f);
    const float want[] = {3, 5, 3};
    for (float w : want)
    {
        click(*f, UI_BUTTON_RIGHT);
        queue->processEvents(0);
        EXPECT_EQ(v.getFloat(), w);
    }
    // A right press dragged off and released outside changes nothing.
    UI_Event e;
    e.type = UI_BUTTON;
    e.state.buttons = UI_BUTTON_RIGHT;
    f->beginPress(&e);
    f->dragLeft(&e);
    f->loseFocus(&e);
    EXPECT_EQ(v.getFloat(), 3.0f);
}

TEST_F(UI_InputFieldTest, MapsAndPastedBytes)
{
    UI_Value v("");
    auto f = field(UI_INPUT_TEXT, &v);
    f->setIdentifierMap();
    f->keyboardFocusGained();
    type(*f, "a b-1");
    EXPECT_STREQ(f->getText(), "a_b_1");
    f->setNoBlankMap();
    type(*f, " \v");
    EXPECT_STREQ(f->getText(), "a_b_1__");

    // Arbitrary bytes pasted into a float field keep only a number's
    // characters; an empty cut buffer warns.
    UI_Value n(0.0f);
    auto g = field(UI_INPUT_FLOAT, &n);
    g->keyboardFocusGained();
    UI_InputField::getCutBuffer()->setValue(std::string("\x01-2\xff.5e\x80z").c_str());
    UI_Event e;
    g->paste(e);
    EXPECT_STREQ(g->getText(), "-2.5e");
    UI_InputField::getCutBuffer()->setValue("");
    g->flags().set(UI_INPUT_WARN, 0);
    g->paste(e);
    EXPECT_TRUE(g->flags().isSet(UI_INPUT_WARN));
}

TEST_F(UI_InputFieldTest, AutoScrollIsFasterFartherOut)
{
    const std::pair<int, int> cases[] = {
        {0, 200}, {7, 200}, {8, 100}, {16, 66}, {143, 11}, {144, 10},
        {5000, 10}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(UI_InputField::scrollDelay(c.first), c.second);
    }
}

namespace {

// A feel whose drag part offers one text.
class FieldTextOffer : public UI_Feel
{
public:
    std::string text;
    void *getDragData(const char *kind, int index) override
    {
        if (!kind || std::string(kind) != "text" || index != 0)
            return nullptr;
        return const_cast<char *>(text.c_str());
    }
};

// Answers every drop question with its own answers and counts them.
class RecordingDelegate : public UI_DropDelegate
{
public:
    int accepts = 0, tests = 0, choiceCalls = 0;
    std::string lastKind;
    int dropAccept(UI_DragSource *, const char *kind) override
    {
        accepts++;
        lastKind = kind ? kind : "";
        return 7;
    }
    int dropTest(UI_DragSource *) override
    {
        tests++;
        return 5;
    }
    void dropChoices(UI_DragSource *, std::vector<UI_DropChoice> &c) override
    {
        choiceCalls++;
        c.push_back({"node", "Node", nullptr});
    }
};

} // namespace

// Without a delegate a dropped text becomes the field's text and value;
// with one, every drop question is the delegate's and the field keeps its
// text; clearing the delegate brings the field's own handling back.
TEST_F(UI_InputFieldTest, ADropDelegateAnswersInTheFieldsPlace)
{
    UI_Value v("old");
    auto f = field(UI_INPUT_TEXT, &v);
    FieldTextOffer offer;
    offer.text = "dropped";

    RecordingDelegate d;
    f->setDropDelegate(&d);
    EXPECT_EQ(f->getDropDelegate(), &d);
    EXPECT_EQ(f->dropTest(&offer.dragSource()), 5);
    EXPECT_EQ(f->dropAccept(&offer.dragSource(), "text"), 7);
    std::vector<UI_DropChoice> choices;
    f->dropChoices(&offer.dragSource(), choices);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].kind, "node");
    EXPECT_EQ(d.tests, 1);
    EXPECT_EQ(d.accepts, 1);
    EXPECT_EQ(d.lastKind, "text");
    EXPECT_EQ(d.choiceCalls, 1);
    EXPECT_STREQ(v.getString(), "old");
    EXPECT_STREQ(f->getText(), "old");

    f->setDropDelegate(nullptr);
    EXPECT_EQ(f->dropTest(&offer.dragSource()), 1);
    EXPECT_EQ(f->dropAccept(&offer.dragSource(), "text"), 1);
    EXPECT_STREQ(v.getString(), "dropped");
    choices.clear();
    f->dropChoices(&offer.dragSource(), choices);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].kind, "text");
}

// Asking whether a field can provide text makes no text: a drop test of a
// field over another leaves the cut buffer alone, and only the drop itself
// copies the dragged text through it.
TEST_F(UI_InputFieldTest, CanProvideTextWithoutCopyingIt)
{
    UI_Value from("dragged"), to("old");
    auto a = field(UI_INPUT_TEXT, &from);
    auto b = field(UI_INPUT_TEXT, &to);
    a->setText("dragged");
    a->selectAll();
    UI_InputField::getCutBuffer()->setValue("kept");

    UI_DragSource &source = a->dragSource();
    const struct {
        const char *type;
        int can;
    } cases[] = {{"text", 1}, {"Text", 0}, {"op_path", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type ? c.type : "null");
        EXPECT_EQ(source.canDropType(c.type), c.can);
    }
    UI_Feel plain;
    EXPECT_EQ(plain.dragSource().canDropType("text"), 0);

    EXPECT_EQ(b->dropTest(&source), 1);
    EXPECT_STREQ(UI_InputField::getCutBuffer()->getString(), "kept");
    EXPECT_EQ(b->dropAccept(&source, "text"), 1);
    EXPECT_STREQ(to.getString(), "dragged");
    EXPECT_STREQ(UI_InputField::getCutBuffer()->getString(), "dragged");
}

// With a system clipboard the fields copy to it as well as to their cut
// buffer, owned by their window, and paste from it: a text another
// program copied reaches a field, and what a field copies reaches them.
TEST_F(UI_InputFieldTest, CopyAndPasteGoThroughTheSystemClipboard)
{
    UI_ClipboardGenerator generator;
    queue->addGenerator(&generator);
    UI_NativeTop top(42);
    UI_Value v("hello world");
    std::unique_ptr<UI_InputField> f(new UI_InputField(nullptr, 8, 2));
    top.appendChild(f.get());
    f->doOpen();
    f->setValue(&v);
    f->keyboardFocusGained(); // selects all

    // Nothing selected copies the whole text; a selection copies itself.
    type(*f, "~H^c");
    EXPECT_STREQ(generator.clipboard.getText(), "hello world");
    EXPECT_STREQ(UI_InputField::getCutBuffer()->getString(), "hello world");
    EXPECT_EQ(generator.clipboard.lastOwner, 42);
    f->selectAll();
    type(*f, "^x");
    EXPECT_STREQ(generator.clipboard.getText(), "hello world");
    EXPECT_STREQ(f->getText(), "");

    // Another program's text is pasted, not the fields' cut buffer.
    generator.clipboard.setText("from outside", 7);
    type(*f, "^v");
    EXPECT_STREQ(f->getText(), "from outside");
    EXPECT_STREQ(UI_InputField::getCutBuffer()->getString(), "hello world");

    // An empty clipboard warns and leaves the text, whatever the cut
    // buffer holds.
    generator.clipboard.clear();
    f->flags().set(UI_INPUT_WARN, 0);
    type(*f, "^v");
    EXPECT_STREQ(f->getText(), "from outside");
    EXPECT_TRUE(f->flags().isSet(UI_INPUT_WARN));
    f->keyboardFocusLost(nullptr);
    top.removeChild(f.get());
    queue->removeGenerator(&generator);
}

// A field whose whole text is selected keeps it selected when its value
// changes, also when that text was empty.
TEST_F(UI_InputFieldTest, AWholeSelectionSurvivesANewValue)
{
    UI_Value v("");
    auto f = field(UI_INPUT_TEXT, &v);
    f->keyboardFocusGained(); // selects the empty text
    ASSERT_EQ(f->getAnchor(), 0);
    ASSERT_EQ(f->getCursor(), 0);
    v.setValue("abc");
    f->valueChanged(1);
    EXPECT_EQ(f->getAnchor(), 0);
    EXPECT_EQ(f->getCursor(), 3);
    // A cursor inside the text is no whole selection.
    type(*f, "~E");
    UI_Event left(UI_ARROW_KEY, f.get(), f.get());
    left.state.value = 3;
    f->keyPressed(&left);
    v.setValue("abcdef");
    f->valueChanged(1);
    EXPECT_EQ(f->getAnchor(), 2);
    EXPECT_EQ(f->getCursor(), 2);
    f->keyboardFocusLost(nullptr);
}

// A left click leaves the cursor alone in the text and starts the
// double-click time; a second click within it selects the whole text. A
// click after that time ran out places the cursor again.
TEST_F(UI_InputFieldTest, ADoubleClickSelectsTheWholeText)
{
    UI_Value v("hello");
    auto f = field(UI_INPUT_TEXT, &v);
    click(*f, UI_BUTTON_LEFT);
    EXPECT_EQ(f->getAnchor(), f->getCursor());
    EXPECT_EQ(manager->getTimerCount(), 1);
    click(*f, UI_BUTTON_LEFT);
    EXPECT_EQ(f->getAnchor(), 0);
    EXPECT_EQ(f->getCursor(), 5);

    click(*f, UI_BUTTON_LEFT); // inside the selection: no cursor placed
    f->keyboardFocusLost(nullptr);
    UI_Event timeUp(UI_TIMER, f.get(), f.get());
    click(*f, UI_BUTTON_LEFT);
    f->handleEvent(&timeUp); // the double-click time runs out
    click(*f, UI_BUTTON_LEFT);
    EXPECT_EQ(f->getAnchor(), f->getCursor());
    f->keyboardFocusLost(nullptr);
}

// A middle press on a numeric field opens the shared ladder, bound to the
// field's value, around the pointer (in UI units): centred horizontally,
// and a sixth of its height off the pointer on an integer field, half of
// it on a float field; the release closes it and unbinds it. Without the
// ladder option a middle press opens nothing.
TEST_F(UI_InputFieldTest, AMiddlePressOpensTheLadderAroundThePointer)
{
    struct Case
    {
        int type;
        int kind;
        float heightPart;
    } cases[] = {{UI_INPUT_INTEGER, UI_XCF_INTEGER, 6.0f},
                 {UI_INPUT_FLOAT, UI_XCF_FLOAT, 2.0f}};
    static_assert(UI_XCF_INTEGER == 1 && UI_XCF_FLOAT == 0,
                  "ladder kinds as the field sets them");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        UI_Value whole(3), real(3.0f);
        UI_Value &v = c.type == UI_INPUT_INTEGER ? whole : real;
        auto f = field(c.type, &v);
        UI_Event e;
        e.type = UI_BUTTON;
        e.state.buttons = UI_BUTTON_MIDDLE;
        e.state.x = 40; // 4 units at 10 pixels a unit
        e.state.y = 10; // 1 unit
        // Placed by openLadder itself: the ladder's own press may move a
        // float ladder off a screen edge.
        f->openLadder(e);
        ASSERT_TRUE(f->isLadderOpen());
        UI_XCF *ladder = UI_InputField::getLadder();
        EXPECT_EQ(ladder->getParentFeel(), f.get());
        EXPECT_EQ(ladder->getKind(), c.kind);
        EXPECT_EQ(ladder->getValue(), &v);
        const float w = ladder->getUnitWidth(), h = ladder->getUnitHeight();
        ASSERT_GT(w, 0.0f);
        ASSERT_GT(h, 0.0f);
        EXPECT_FLOAT_EQ(ladder->getUnitX(), 4.0f - w / 2);
        EXPECT_FLOAT_EQ(ladder->getUnitY(), 1.0f - h / c.heightPart);
        EXPECT_TRUE(f->flags().isSet(UI_INPUT_EDITING));
        f->closeLadder();
        EXPECT_FALSE(f->isLadderOpen());
        EXPECT_EQ(ladder->getParentFeel(), nullptr);

        // The press opens it and hands it the drag; the release closes it.
        f->beginPress(&e);
        ASSERT_TRUE(f->isLadderOpen());
        EXPECT_EQ(ladder->getParentFeel(), f.get());
        f->loseFocus(&e);
        EXPECT_FALSE(f->isLadderOpen());
        EXPECT_EQ(ladder->getParentFeel(), nullptr);
        EXPECT_EQ(ladder->getValue(), nullptr);
        EXPECT_FALSE(f->flags().isSet(UI_INPUT_EDITING));

        f->fieldOptions &= ~uint32_t(UI_INPUT_MIDDLE_LADDER);
        f->beginPress(&e);
        EXPECT_FALSE(f->isLadderOpen());
        EXPECT_EQ(ladder->getParentFeel(), nullptr);
        f->loseFocus(&e);
    }
}

namespace {

// Counts its renderings.
class FieldCountingLook : public UI_Look
{
public:
    FieldCountingLook() : UI_Look(UT_Color(UT_Color::RGB, 0.5f, 0.5f, 0.5f)) {}
    void render(RE_OGLRender *, int, int, int, int, void *) override { renders++; }
    int renders = 0;
};

std::vector<std::string> theSoundsPlayed;
void recordSound(const char *path, float, float) { theSoundsPlayed.push_back(path); }

} // namespace

// A pending warning takes the next drawing: the "Oops" sound plays once,
// the warning is cleared and nothing is drawn; the drawing after it draws
// the field as usual, without a sound.
TEST_F(UI_InputFieldTest, AWarningTakesOneDrawingAndPlaysTheSound)
{
    FieldCountingLook look;
    UI_Value v("text");
    UI_InputField f(&look, 8, 2);
    f.doOpen();
    f.setValue(&v);
    f.drawFlags |= 0x1u;
    UI_Manager::SoundPlayer before = UI_Manager::getSoundPlayer();
    UI_Manager::setSoundPlayer(recordSound);
    theSoundsPlayed.clear();
    f.flags().set(UI_INPUT_WARN, 1);
    f.draw(nullptr, 0, 0);
    EXPECT_FALSE(f.flags().isSet(UI_INPUT_WARN));
    EXPECT_EQ(look.renders, 0);
    ASSERT_EQ(theSoundsPlayed.size(), 1u);
    EXPECT_NE(theSoundsPlayed[0].find("Oops"), std::string::npos) << theSoundsPlayed[0];
    f.draw(nullptr, 0, 0);
    EXPECT_EQ(look.renders, 1);
    EXPECT_EQ(theSoundsPlayed.size(), 1u);
    UI_Manager::setSoundPlayer(before);
}

namespace {

// A parent that keeps the keyboard focus as a window does: the feel that
// loses it is told before the one that gains it.
class KeyFocusHolder : public UI_FocusHolder
{
public:
    void setKeyboardFocus(UI_Feel *f, int on) override
    {
        UI_Feel *old = keyFocus;
        if (on)
        {
            if (f == old)
                return;
            keyFocus = f;
            if (old)
                old->keyboardFocusLost(f);
            if (f)
                f->keyboardFocusGained();
        }
        else if (old && (f == old || f == this))
        {
            keyFocus = nullptr;
            old->keyboardFocusLost(nullptr);
        }
    }
    UI_Feel *getKeyboardFocus() override { return keyFocus; }
    UI_Feel *keyFocus = nullptr;
};

} // namespace

// Tab commits the edit and hands the focus to the next field, Shift+Tab
// to the previous one; Escape commits like Enter and leaves no field
// with the focus.
TEST_F(UI_InputFieldTest, TabMovesTheFocusAndCommits)
{
    KeyFocusHolder window;
    window.doOpen();
    UI_Value va(1.0f), vb(2.0f), vc(3.0f);
    // Declared after the window, so each field leaves it before it closes.
    std::unique_ptr<UI_InputField> fields[3];
    UI_Value *values[3] = {&va, &vb, &vc};
    for (int i = 0; i < 3; i++)
    {
        fields[i].reset(new UI_InputField(nullptr, 8, 2));
        fields[i]->setFieldType(UI_INPUT_FLOAT);
        window.appendChild(fields[i].get());
        fields[i]->doOpen();
        fields[i]->setValue(values[i]);
    }
    auto key = [](UI_InputField &f, char c, int modifiers) {
        UI_Event e;
        e.type = UI_KEYBOARD;
        e.state.value = (unsigned char)c;
        e.state.modifiers = modifiers;
        f.keyPressed(&e);
    };
    window.setKeyboardFocus(fields[1].get(), 1);
    type(*fields[1], "7");
    key(*fields[1], '\t', 0);
    EXPECT_EQ(window.keyFocus, fields[2].get());
    EXPECT_EQ(vb.getFloat(), 7.0f);
    type(*fields[2], "8");
    key(*fields[2], '\t', UI_MOD_SHIFT);
    EXPECT_EQ(window.keyFocus, fields[1].get());
    EXPECT_EQ(vc.getFloat(), 8.0f);
    type(*fields[1], "9");
    key(*fields[1], '\x1b', 0);
    EXPECT_EQ(window.keyFocus, nullptr);
    EXPECT_EQ(vb.getFloat(), 9.0f);
    EXPECT_EQ(va.getFloat(), 1.0f);
    EXPECT_EQ(queue->getTextEntryCount(), 0);
    for (auto &f : fields)
        f->setValue(nullptr);
}

// Tab leaves a text field whatever its character map (a file name's map
// turns other blanks into "_"): the text is committed without a stray
// character and the next field, or with Shift the previous one, has the
// focus; Return leaves the field too.
TEST_F(UI_InputFieldTest, TabLeavesATextFieldWhateverItsMap)
{
    const struct
    {
        const char *name;
        void (UI_InputField::*map)();
    } cases[] = {
        {"no map", nullptr},
        {"no blanks", &UI_InputField::setNoBlankMap},
        {"identifier", &UI_InputField::setIdentifierMap},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        KeyFocusHolder window;
        window.doOpen();
        UI_Value va(""), vb("");
        std::unique_ptr<UI_InputField> a(new UI_InputField(nullptr, 8, 2));
        std::unique_ptr<UI_InputField> b(new UI_InputField(nullptr, 8, 2));
        for (auto *f : {a.get(), b.get()})
        {
            f->setFieldType(UI_INPUT_TEXT);
            if (c.map)
                (f->*c.map)();
            window.appendChild(f);
            f->doOpen();
        }
        a->setValue(&va);
        b->setValue(&vb);
        auto key = [](UI_InputField &f, char ch, int modifiers) {
            UI_Event e;
            e.type = UI_KEYBOARD;
            e.state.value = (unsigned char)ch;
            e.state.modifiers = modifiers;
            f.keyPressed(&e);
        };
        window.setKeyboardFocus(a.get(), 1);
        type(*a, "ab");
        key(*a, '\t', 0);
        EXPECT_EQ(window.keyFocus, b.get());
        EXPECT_STREQ(va.getString(), "ab");
        type(*b, "cd");
        key(*b, '\t', UI_MOD_SHIFT);
        EXPECT_EQ(window.keyFocus, a.get());
        EXPECT_STREQ(vb.getString(), "cd");
        // Coming back selects the text: typing replaces it.
        type(*a, "e");
        key(*a, '\r', 0);
        EXPECT_EQ(window.keyFocus, nullptr);
        EXPECT_STREQ(va.getString(), "e");
        a->setValue(nullptr);
        b->setValue(nullptr);
    }
}

// Home, End and the arrows move the cursor; with Shift the anchor stays,
// so the selection grows from it.
TEST_F(UI_InputFieldTest, CursorKeysMoveOrExtend)
{
    enum Key { HOME, END, LEFT, RIGHT };
    struct Step
    {
        Key key;
        int shift;
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        int anchor, cursor;
    };
    const Case cases[] = {
        {"Home", {{HOME, 0}}, 0, 0},
        {"End", {{END, 0}}, 4, 4},
        {"Home, Shift+End", {{HOME, 0}, {END, 1}}, 0, 4},
        {"End, Left, Shift+Home", {{END, 0}, {LEFT, 0}, {HOME, 1}}, 3, 0},
        {"End, Shift+Left", {{END, 0}, {LEFT, 1}}, 4, 3},
        {"Home, Right, Right", {{HOME, 0}, {RIGHT, 0}, {RIGHT, 0}}, 2, 2},
        {"Left stops at 0", {{HOME, 0}, {LEFT, 0}}, 0, 0},
        {"Right stops at the end", {{END, 0}, {RIGHT, 1}}, 4, 4},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Value v("abcd");
        auto f = field(UI_INPUT_TEXT, &v);
        f->keyboardFocusGained();
        for (const Step &s : c.steps)
        {
            UI_Event e;
            e.state.modifiers = s.shift ? UI_MOD_SHIFT : 0;
            if (s.key == HOME || s.key == END)
            {
                e.type = UI_KEYOTHER;
                e.state.value = s.key == HOME ? UI_KEY_HOME : UI_KEY_END;
            }
            else
            {
                e.type = UI_ARROW_KEY;
                e.state.value = s.key == LEFT ? 3 : 4;
            }
            f->keyPressed(&e);
        }
        EXPECT_EQ(f->getAnchor(), c.anchor);
        EXPECT_EQ(f->getCursor(), c.cursor);
        f->keyboardFocusLost(nullptr);
        f->setValue(nullptr);
    }
}

namespace {

// A font whose every character is the same number of pixels wide.
class FixedWidthFont : public RE_OGLFont
{
public:
    explicit FixedWidthFont(int w) : RE_OGLFont(nullptr, "fixed", 10), width(w) {}
    int getCharWidth(char) override { return width; }
    int width;
};

} // namespace

// Scrolling, centring and hit testing on a field 8 units (80 pixels, a
// text area of 76) wide, with characters of a fixed width; every answer
// worked by hand from the rules: reveal forward drops characters from the
// left until those before the cursor are narrower than the area, reveal
// backward adds characters before the cursor while they stay narrower,
// a click lands before the nearer half of a character, and centred text
// is shifted by half the room that the characters fitting in it leave.
TEST_F(UI_InputFieldTest, TextGeometryKeepsTheCursorInView)
{
    UI_Value v("abcdefghij");
    auto f = field(UI_INPUT_TEXT, &v);
    FixedWidthFont wide(30), narrow(10);
    f->setFont(&wide);
    f->keyboardFocusGained(); // whole text selected, cursor at the end
    // 30 x (10 - k) < 76 first at k = 8.
    EXPECT_EQ(f->getFirstVisible(), 8);
    auto arrow = [&](int value) {
        UI_Event e;
        e.type = UI_ARROW_KEY;
        e.state.value = value;
        f->keyPressed(&e);
    };
    arrow(3); // cursor 9, still in view
    EXPECT_EQ(f->getFirstVisible(), 8);
    arrow(3); // cursor 8 at the first visible: 30 + 30 < 76, 90 is not
    EXPECT_EQ(f->getCursor(), 8);
    EXPECT_EQ(f->getFirstVisible(), 7);
    f->keyboardFocusLost(nullptr);

    f->setFont(&narrow);
    // Taking the focus again reveals forward only: the scroll stays.
    f->keyboardFocusGained();
    EXPECT_EQ(f->getFirstVisible(), 7);
    UI_Event home, end;
    home.type = end.type = UI_KEYOTHER;
    home.state.value = UI_KEY_HOME;
    end.state.value = UI_KEY_END;
    f->keyPressed(&home);
    EXPECT_EQ(f->getFirstVisible(), 0);
    f->keyPressed(&end);
    EXPECT_EQ(f->getFirstVisible(), 3); // 10 x (10 - 3) = 70 < 76
    f->keyPressed(&home);
    const struct
    {
        int x, index;
    } clicks[] = {{0, 0}, {4, 0}, {5, 1}, {14, 1}, {15, 2}, {75, 8}, {500, 8}};
    for (const auto &c : clicks)
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(f->indexAt(c.x), c.index);
    }
    EXPECT_EQ(f->textOffset(), 0); // not centred
    f->fieldOptions |= UI_INPUT_CENTERED;
    EXPECT_EQ(f->textOffset(), (76 - 70) / 2);
    f->setText("abc");
    EXPECT_EQ(f->textOffset(), (76 - 30) / 2);
    EXPECT_EQ(f->indexAt(23 + 4), 0); // measured from the shifted text
    EXPECT_EQ(f->indexAt(23 + 6), 1);
    f->keyboardFocusLost(nullptr);
    f->setFont(nullptr);
    f->setValue(nullptr);
}
