#include "si/SI_ParmField.h"

#include "si/SI_ParmLabel.h"
#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_XCF.h"
#include "ui/UI_Text.h"
#include "tests/si/SI_ParmTestOwner.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Look.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_ParmLabelLook.h"
#include "ui/UI_Vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One field of a one-component parameter whose values the test owns, 10
// by 2 units (100 by 20 pixels).
class SI_ParmFieldTest : public UI_GadgetFixture
{
protected:
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        app.reset(new UI_SymbolTables("owner"));
        parm.reset(new SI_TestParm(*app, "p", 1));
        parm->val.getComponent(0)->setValue(1.5f);
        parm->expr.getComponent(0)->setValue("ch(\"tx\")");
    }
    void TearDown() override
    {
        field.reset();
        label.reset();
        parm.reset();
        app.reset();
        SI_ParmField::resetShared();
        SI_ParmLabel::resetShared();
        UI_GadgetFixture::TearDown();
    }
    SI_ParmField &makeField(int type, int menuEntries)
    {
        parm->menu.entries = menuEntries;
        field.reset(new SI_ParmField(nullptr, 10, 2));
        field->setFieldType(type);
        field->doOpen();
        field->setValue(parm->val.getComponent(0));
        field->setExpressionValue(parm->expr.getComponent(0));
        field->setStateValue(parm->state.getComponent(0));
        field->setMenuValue(&parm->menu);
        return *field;
    }
    void deliver()
    {
        for (int i = 0; i < 6; i++)
            queue->deliverPass();
    }
    static UI_Event press(int x, int buttons, int modifiers)
    {
        UI_Event e = pointer(UI_BUTTON, x, 10, buttons);
        e.state.modifiers = uint16_t(modifiers);
        return e;
    }

    std::unique_ptr<UI_SymbolTables> app;
    std::unique_ptr<SI_TestParm> parm;
    std::unique_ptr<SI_ParmField> field;
    std::unique_ptr<SI_ParmLabel> label;
};

} // namespace

TEST_F(SI_ParmFieldTest, StateWordsPickTheLookAndTheExpression)
{
    struct Case
    {
        int state;
        const char *resource; // null: the plain field look
        UT_Color colour;
        bool expression;
    };
    const Case cases[] = {
        {3, "LockedColor", UT_Color(UT_Color::RGB, 0.75f, 0.55f, 0.6f), false},
        {4, "PendingColor", UT_Color(UT_Color::RGB, 0.75f, 0, 0), false},
        {5, "IsKeyColor", UT_Color(UT_Color::RGB, 0, 0.55f, 0.25f), false},
        {6, "IsSoftKeyColor", UT_Color(UT_Color::RGB, 0, 0.25f, 0.55f), false},
        {7, "IsNotKeyColor", UT_Color(UT_Color::RGB, 0.9f, 0.9f, 0), false},
        {0x105, "IsKeyColor", UT_Color(UT_Color::RGB, 0, 0.55f, 0.25f), true},
        {0x100, nullptr, UT_Color(), true},
        {0, nullptr, UT_Color(), false},
        {8, nullptr, UT_Color(), false},
    };
    SI_ParmField &f = makeField(UI_INPUT_FLOAT, 2);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        parm->setState(0, c.state);
        deliver();
        f.draw(nullptr, 0, 0);
        UI_Look *look = f.getLook();
        ASSERT_NE(look, nullptr);
        if (c.resource)
        {
            EXPECT_EQ(look, SI_ParmField::getStateLook(c.state & 0xff));
            // An input look: its underbar in the state's colour on the
            // standard background, brightening under the pointer.
            EXPECT_STREQ(look->className(), "UI_InputLook");
            EXPECT_TRUE(look->getOptions() & UI_LOOK_LOCATE_BG);
            float r, g, b;
            look->getForeground().getRGB(&r, &g, &b);
            float er, eg, eb;
            c.colour.getRGB(&er, &eg, &eb);
            EXPECT_FLOAT_EQ(r, er);
            EXPECT_FLOAT_EQ(g, eg);
            EXPECT_FLOAT_EQ(b, eb);
        }
        else
            EXPECT_EQ(look, f.getNormalLook());
        EXPECT_EQ(f.isShowingExpression(), c.expression);
        EXPECT_EQ(f.getFieldType(), c.expression ? UI_INPUT_TEXT
                                                 : UI_INPUT_FLOAT);
        EXPECT_STREQ(f.getText(), c.expression ? "ch(\"tx\")" : "1.5");
        // A negative word is a request nobody answered yet: ignored.
        parm->state.getComponent(0)->setValue(-1);
        f.checkFieldType(-1);
        EXPECT_EQ(f.isShowingExpression(), c.expression);
    }
}

// A text field's type is already the one the expression wants, so it
// never switches to the expression value, whatever the state says; the
// row's mode value still follows the state.
TEST_F(SI_ParmFieldTest, ATextFieldNeverSwitchesToItsExpression)
{
    parm->val.getComponent(0)->setValue("plain");
    SI_ParmField &f = makeField(UI_INPUT_TEXT, 2);
    parm->setState(0, SI_PARM_EXPRESSION);
    deliver();
    EXPECT_FALSE(f.isShowingExpression());
    EXPECT_EQ(f.getValue(), parm->val.getComponent(0));
    EXPECT_STREQ(f.getText(), "plain");
    EXPECT_EQ(f.getFieldType(), UI_INPUT_TEXT);
    parm->setState(0, 0);
    deliver();
    EXPECT_FALSE(f.isShowingExpression());
    EXPECT_EQ(f.getValue(), parm->val.getComponent(0));
    EXPECT_STREQ(f.getText(), "plain");
}

// The owner's handler answers the two drag-source operations first, with
// its index word set to the component (the field) or -1 (the label); what
// it leaves, the gadget answers itself.
TEST_F(SI_ParmFieldTest, DragSourceOperationsAskTheOwnersHandlerFirst)
{
    struct Handler : SI_ParmDragDrop
    {
        int acceptDrop(UI_DragSource *, const char *) override { return 0; }
        int testDrop(UI_DragSource *) override { return 0; }
        void *getDragData(const char *kind, int item) override
        {
            indices.push_back(getIndex());
            return std::string(kind) == "parm" && item == 0 ? &data : nullptr;
        }
        int canDrop(const char *type, void *) override
        {
            indices.push_back(getIndex());
            return std::string(type) == "parm" ? 7 : 0;
        }
        int data = 0;
        std::vector<int> indices;
    } handler;
    UI_Value dragDrop(static_cast<void *>(&handler));
    SI_ParmField &f = makeField(UI_INPUT_FLOAT, 2);
    f.setIndex(0);
    f.setDragDropValue(&dragDrop);
    EXPECT_EQ(f.getDragData("parm", 0), &handler.data);
    EXPECT_EQ(f.canDrop("parm", nullptr), 7);
    EXPECT_EQ(f.getDragData("parm", 1), f.UI_InputField::getDragData("parm", 1));
    EXPECT_EQ(f.canDrop("other", nullptr), f.UI_InputField::canDrop("other", nullptr));
    EXPECT_FALSE(handler.indices.empty());
    for (int i : handler.indices)
        EXPECT_EQ(i, 0);

    label.reset(new SI_ParmLabel(nullptr, 4, 2));
    label->setDragDropValue(&dragDrop);
    handler.indices.clear();
    EXPECT_EQ(label->getDragData("parm", 0), &handler.data);
    EXPECT_EQ(label->canDrop("parm", nullptr), 7);
    EXPECT_EQ(handler.indices, (std::vector<int>{-1, -1}));
}

TEST_F(SI_ParmFieldTest, ModifierClicksBecomeRequests)
{
    struct Case
    {
        int buttons, modifiers;
        bool leaveFirst;
        int code; // 1: no request
    };
    const Case cases[] = {
        {UI_BUTTON_LEFT, UI_MOD_ALT, false, SI_PARM_REQ_ALT},
        {UI_BUTTON_LEFT, UI_MOD_CTRL, false, SI_PARM_REQ_CTRL},
        {UI_BUTTON_LEFT, UI_MOD_SHIFT, false, SI_PARM_REQ_SHIFT},
        {UI_BUTTON_MIDDLE, UI_MOD_SHIFT, false, SI_PARM_REQ_SHIFT_MIDDLE},
        {UI_BUTTON_MIDDLE | UI_BUTTON_LEFT, UI_MOD_SHIFT, false,
         SI_PARM_REQ_SHIFT},
        {UI_BUTTON_LEFT, UI_MOD_ALT, true, 1},
    };
    SI_ParmField &f = makeField(UI_INPUT_FLOAT, 2);
    parm->setState(0, SI_PARM_KEY);
    deliver();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " mods "
                                        << c.modifiers << " leave "
                                        << c.leaveFirst);
        parm->setState(0, SI_PARM_KEY);
        deliver();
        UI_Event e = press(20, c.buttons, c.modifiers);
        f.beginPress(&e);
        EXPECT_TRUE(f.flags().isSet(UI_FEEL_ARMED));
        if (c.leaveFirst)
            f.dragLeft(&e);
        f.loseFocus(&e);
        EXPECT_EQ(f.getClickMode(), SI_CLICK_NONE);
        EXPECT_FALSE(f.flags().isSet(UI_FEEL_ARMED));
        if (c.code == 1)
            EXPECT_TRUE(parm->request(0).empty());
        else
            EXPECT_EQ(parm->request(0),
                      (std::vector<int>{SI_PARM_KEY, c.code}));
    }
}

TEST_F(SI_ParmFieldTest, ARightPressHeldOpensTheMenu)
{
    SI_ParmField &f = makeField(UI_INPUT_FLOAT, 2);
    UI_MenuButton *button = SI_ParmField::getMenuButton();
    // One shared button for every field, at the pointer, its built menu
    // following the menu value it is bound to; the label has its own.
    auto *shared = dynamic_cast<SI_MenuButton *>(button);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getTrackValue(), 1);
    EXPECT_EQ(button->getPlacement(), UI_MENU_CURSOR);
    EXPECT_EQ(SI_ParmField::getMenuButton(), button);
    EXPECT_NE(SI_ParmLabel::getMenuButton(), button);
    EXPECT_EQ(dynamic_cast<SI_MenuButton *>(SI_ParmLabel::getMenuButton())->getTrackValue(), 1);

    // Released before the timer: no menu, no timer left, no highlight.
    UI_Event e = press(20, UI_BUTTON_RIGHT, 0);
    f.beginPress(&e);
    EXPECT_TRUE(f.isMenuPending());
    EXPECT_TRUE(f.flags().isSet(UI_FEEL_ARMED));
    EXPECT_EQ(manager->getTimerCount(), 1);
    f.loseFocus(&e);
    EXPECT_FALSE(f.isMenuPending());
    EXPECT_FALSE(f.flags().isSet(UI_FEEL_ARMED));
    EXPECT_EQ(manager->getTimerCount(), 0);
    EXPECT_EQ(button->getParentFeel(), nullptr);

    // The pointer leaves while the menu is pending: it never opens.
    f.beginPress(&e);
    f.dragLeft(&e);
    EXPECT_FALSE(f.isMenuPending());
    EXPECT_FALSE(f.flags().isSet(UI_FEEL_ARMED));
    EXPECT_EQ(manager->getTimerCount(), 0);
    f.menuTimerDue(nullptr);
    EXPECT_EQ(button->getParentFeel(), nullptr);
    f.loseFocus(&e);

    // Held: the press alone leaves the field highlighted, so the timer
    // (its handler called here) opens the menu over the field.
    f.beginPress(&e);
    f.menuTimerDue(nullptr);
    EXPECT_EQ(f.getClickMode(), SI_CLICK_MENU);
    EXPECT_EQ(button->getParentFeel(), &f);
    EXPECT_EQ(button->getValue(), &parm->menu);
    EXPECT_FLOAT_EQ(button->getUnitWidth(), 10.0f);
    f.loseFocus(&e);
    EXPECT_EQ(f.getClickMode(), SI_CLICK_NONE);
    EXPECT_EQ(button->getParentFeel(), nullptr);

    // Without a menu value the right button is the input field's alone.
    f.setMenuValue(nullptr);
    f.beginPress(&e);
    EXPECT_FALSE(f.isMenuPending());
    f.loseFocus(&e);
    EXPECT_EQ(button->getParentFeel(), nullptr);
}

TEST_F(SI_ParmFieldTest, ARefusedCharacterStartsAnExpression)
{
    for (int entries : {2, 1, 0})
    {
        SCOPED_TRACE(testing::Message() << entries << " menu entries");
        parm->setState(0, 0);
        parm->expr.getComponent(0)->setValue("");
        SI_ParmField &f = makeField(UI_INPUT_FLOAT, entries);
        if (entries == 0)
            f.setMenuValue(nullptr);
        deliver();
        UI_Event key;
        key.type = UI_KEYBOARD;
        f.setText("2");
        f.insertKey('x', key);
        if (entries >= 2)
        {
            EXPECT_EQ(parm->request(0), (std::vector<int>{0, -1}));
            // The text typed so far, the refused letter with it.
            EXPECT_STREQ(parm->expr.getComponent(0)->getString(), f.getText());
            EXPECT_NE(strchr(f.getText(), 'x'), nullptr);
            EXPECT_TRUE(f.isShowingExpression());
            EXPECT_EQ(f.getFieldType(), UI_INPUT_TEXT);
        }
        else
        {
            EXPECT_TRUE(parm->request(0).empty());
            EXPECT_STREQ(f.getText(), "2");
            EXPECT_FALSE(f.isShowingExpression());
        }
    }
}

TEST_F(SI_ParmFieldTest, AMiddleClickOnAnExpressionGoesBackToTheValue)
{
    SI_ParmField &f = makeField(UI_INPUT_FLOAT, 2);
    parm->setState(0, SI_PARM_EXPRESSION);
    deliver();
    ASSERT_TRUE(f.isShowingExpression());
    UI_ChangeRecorder requests;
    parm->state.getComponent(0)->addDependent(&requests);
    UI_Event e = press(20, UI_BUTTON_MIDDLE, 0);
    f.beginPress(&e);
    f.loseFocus(&e);
    deliver();
    // One toggle request only. The press already switches back and sends
    // it; the flag the release compares with is taken after that switch.
    // Taken before it (as the bare steps read), the release would find the
    // flag changed and send a second toggle that undoes the click.
    EXPECT_FALSE(f.isShowingExpression());
    EXPECT_EQ(f.getValue(), parm->val.getComponent(0));
    EXPECT_EQ(parm->request(0),
              (std::vector<int>{SI_PARM_EXPRESSION, SI_PARM_REQ_TOGGLE}));
    EXPECT_EQ(requests.phases.size(), 1u);
    parm->state.getComponent(0)->removeDependent(&requests);
}

TEST_F(SI_ParmFieldTest, TheLabelsJumpButtonAndClicks)
{
    label.reset(new SI_ParmLabel(nullptr, 10, 2));
    UI_Value mode(0);
    label->setValue(&mode);
    label->setMenuValue(&parm->menu);
    label->doOpen();
    // 100 by 20 pixels: q = 5, the area starts at 100 - 5 - 3.
    EXPECT_TRUE(label->hasJumpArea());
    EXPECT_EQ(label->jumpAreaStart(), 92);
    UI_DeviceState at;
    at.x = 95;
    EXPECT_NE(label->getHelp(at), nullptr);
    at.x = 50;
    EXPECT_EQ(label->getHelp(at), nullptr);

    struct Case
    {
        int x, buttons, modifiers;
        bool leave;
        int menuInt;       // what the menu value holds after, 99: untouched
        int wantModifiers; // of the announcement
        int wantButtons;
        int mode;
    };
    const Case cases[] = {
        {95, UI_BUTTON_LEFT, 0, false, SI_PARM_REQ_PREVIOUS_KEY, 0,
         UI_BUTTON_LEFT, 0},
        {95, UI_BUTTON_RIGHT, 0, false, SI_PARM_REQ_NEXT_KEY, 0,
         UI_BUTTON_RIGHT, 0},
        {95, UI_BUTTON_LEFT, 0, true, 99, 0, 0, 0},
        {50, UI_BUTTON_LEFT, UI_MOD_ALT, false, SI_PARM_REQ_TOGGLE, UI_MOD_ALT,
         UI_BUTTON_LEFT, 0},
        {50, UI_BUTTON_MIDDLE, UI_MOD_SHIFT | UI_MOD_CTRL, false,
         SI_PARM_REQ_TOGGLE, UI_MOD_SHIFT, UI_BUTTON_MIDDLE, 0},
        {50, UI_BUTTON_LEFT, 0, false, 99, 0, 0, 1},
        {50, UI_BUTTON_LEFT, 0, true, 99, 0, 0, 1},
        {50, UI_BUTTON_LEFT, 0, false, 99, 0, 0, 0},
    };
    // Writes down the announcements of the menu value.
    struct Heard : UI_Object
    {
        void handleEvent(UI_Event *e) override
        {
            if (e->type == UI_VALUE_CHANGE)
                states.push_back(e->state);
        }
        std::vector<UI_DeviceState> states;
    } heard;
    parm->menu.addDependent(&heard);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " buttons "
                                        << c.buttons << " leave " << c.leave);
        parm->menu.setValue(99);
        heard.states.clear();
        UI_Event e = press(c.x, c.buttons, c.modifiers);
        label->beginPress(&e);
        if (c.leave)
            label->dragLeft(&e);
        label->loseFocus(&e);
        deliver();
        EXPECT_EQ(parm->menu.getInt(), c.menuInt);
        if (c.menuInt == 99)
            EXPECT_TRUE(heard.states.empty());
        else
        {
            ASSERT_EQ(heard.states.size(), 1u);
            EXPECT_EQ(heard.states[0].modifiers, c.wantModifiers);
            EXPECT_EQ(heard.states[0].buttons, c.wantButtons);
        }
        EXPECT_EQ(mode.getInt(), c.mode);
        EXPECT_EQ(label->flags().isSet(UI_FEEL_ARMED), c.mode != 0);
    }
    parm->menu.removeDependent(&heard);
    label->setValue(nullptr);
}

// The label writes back the mode value's int, not only whether it is
// nonzero: a plain click's release sets the mode value to the state shown
// (0 or 1) whenever its int differs, and a closing value editor gives the
// mode back the 0 or 1 it had when it opened whenever the int differs. A
// mode turned to 2 by its owner while the button is held is thus written
// as 1 (and announced) by either path. Worked from those rules by hand.
TEST_F(SI_ParmFieldTest, TheLabelWritesTheModeBackAsZeroOrOne)
{
    struct Case
    {
        int buttons;
        int during; // the owner's write while the button is held
        int want;
        size_t announcements;
    };
    const Case cases[] = {
        {UI_BUTTON_LEFT, 2, 1, 1},
        {UI_BUTTON_LEFT, 1, 1, 0},
        {UI_BUTTON_MIDDLE, 2, 1, 1},
        {UI_BUTTON_MIDDLE, 1, 1, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.buttons << " " << c.during);
        label.reset(new SI_ParmLabel(nullptr, 10, 2));
        UI_Value mode(1);
        struct Heard : UI_Object
        {
            void handleEvent(UI_Event *e) override
            {
                if (e->type == UI_VALUE_CHANGE && e->source != nullptr)
                    count++;
            }
            size_t count = 0;
        } heard;
        mode.addDependent(&heard);
        label->setValue(&mode);
        label->setVectorValue(&parm->val);
        label->doOpen();
        UI_Event e = press(50, c.buttons, 0);
        label->beginPress(&e);
        deliver();
        mode.setValue(c.during);
        mode.changed(nullptr, 1);
        deliver();
        heard.count = 0;
        label->loseFocus(&e);
        deliver();
        EXPECT_EQ(mode.getInt(), c.want);
        EXPECT_EQ(heard.count, c.announcements);
        mode.removeDependent(&heard);
        label->setValue(nullptr);
        label.reset();
    }
}

// A right press off the jump button puts the shared menu button over the
// label (its corner, its size), bound to the menu value with the word
// cleared, the label lit and its look pressed; the release with no menu
// held open takes the button back and the label returns to its mode. The
// next label's right press takes the button from the first.
TEST_F(SI_ParmFieldTest, TheLabelsRightButtonShowsTheMenuOverIt)
{
    UI_ParmLabelLook look("Pos", UI_JUSTIFY_LEFT);
    label.reset(new SI_ParmLabel(&look, 10, 2));
    UI_Value mode(0);
    label->setValue(&mode);
    label->setMenuValue(&parm->menu);
    label->doOpen();
    parm->menu.setExtraWord(7);
    UI_Event right = press(50, UI_BUTTON_RIGHT, 0);
    label->beginPress(&right);
    UI_MenuButton *b = SI_ParmLabel::getMenuButton();
    EXPECT_EQ(label->getClickMode(), SI_LABEL_MENU);
    EXPECT_EQ(b->getParentFeel(), label.get());
    EXPECT_EQ(b->getValue(), &parm->menu);
    EXPECT_EQ(b->getUnitX(), 0.0f);
    EXPECT_EQ(b->getUnitY(), 0.0f);
    EXPECT_EQ(b->getUnitWidth(), label->getUnitWidth());
    EXPECT_EQ(b->getUnitHeight(), label->getUnitHeight());
    EXPECT_EQ(parm->menu.getExtraWord(), 0);
    EXPECT_TRUE(label->flags().isSet(UI_FEEL_ARMED));
    EXPECT_TRUE((look.getOptions() & SI_LABEL_LOOK_PRESSED));
    EXPECT_FALSE(label->flags().isSet(UI_INPUT_CROSSING));

    // A second label takes the one button over.
    SI_ParmLabel other(nullptr, 10, 2);
    other.setValue(&mode);
    other.setMenuValue(&parm->menu);
    other.doOpen();
    other.beginPress(&right);
    EXPECT_EQ(b->getParentFeel(), &other);
    EXPECT_EQ(label->getChildCount(), 0);
    other.loseFocus(&right);
    EXPECT_EQ(b->getParentFeel(), nullptr);
    EXPECT_EQ(other.getClickMode(), SI_LABEL_NONE);

    // The first label's release and its late close change nothing more.
    label->loseFocus(&right);
    label->menuClosed();
    EXPECT_EQ(label->getClickMode(), SI_LABEL_NONE);
    EXPECT_FALSE(label->flags().isSet(UI_FEEL_ARMED));
    EXPECT_TRUE(label->flags().isSet(UI_INPUT_CROSSING));

    // Pressed again alone: the release takes the button back at once.
    label->beginPress(&right);
    ASSERT_EQ(b->getParentFeel(), label.get());
    label->loseFocus(&right);
    EXPECT_EQ(b->getParentFeel(), nullptr);
    EXPECT_EQ(b->getValue(), nullptr);
    EXPECT_EQ(label->getClickMode(), SI_LABEL_NONE);
    EXPECT_FALSE(label->flags().isSet(UI_FEEL_ARMED));
    EXPECT_FALSE((look.getOptions() & SI_LABEL_LOOK_PRESSED));
    EXPECT_TRUE(label->flags().isSet(UI_INPUT_CROSSING));
    EXPECT_EQ(mode.getInt(), 0);
    label->setValue(nullptr);
    label->setLook(nullptr);
    label.reset();
}

// The menu value's word says who asks: a field that opens the menu
// stores its bound value there, which hides the label's jump button; the
// label clears the word when it opens the menu and before each request.
TEST_F(SI_ParmFieldTest, TheMenuWordSaysWhichGadgetAsks)
{
    SI_ParmField &f = makeField(UI_INPUT_FLOAT, 2);
    label.reset(new SI_ParmLabel(nullptr, 10, 2));
    UI_Value mode(0);
    label->setValue(&mode);
    label->setMenuValue(&parm->menu);
    label->doOpen();
    ASSERT_EQ(parm->menu.getExtraWord(), 0);
    ASSERT_TRUE(label->hasJumpArea());

    UI_Event right = press(20, UI_BUTTON_RIGHT, 0);
    f.beginPress(&right);
    f.flags().set(UI_FEEL_ARMED, 1);
    f.menuTimerDue(nullptr);
    ASSERT_EQ(f.getClickMode(), SI_CLICK_MENU);
    EXPECT_EQ(parm->menu.getExtraWord(), intptr_t(parm->val.getComponent(0)));
    f.loseFocus(&right);
    EXPECT_FALSE(label->hasJumpArea());
    UI_DeviceState at;
    at.x = 95;
    EXPECT_EQ(label->getHelp(at), nullptr);

    // A request of the label: the word is 0 when the owner hears it.
    struct Heard : UI_Object
    {
        void handleEvent(UI_Event *e) override
        {
            if (e->type == UI_VALUE_CHANGE)
                words.push_back(menu->getExtraWord());
        }
        UI_MenuValue *menu = nullptr;
        std::vector<intptr_t> words;
    } heard;
    heard.menu = &parm->menu;
    parm->menu.addDependent(&heard);
    UI_Event alt = press(50, UI_BUTTON_LEFT, UI_MOD_ALT);
    label->beginPress(&alt);
    label->loseFocus(&alt);
    deliver();
    parm->menu.removeDependent(&heard);
    ASSERT_EQ(heard.words.size(), 1u);
    EXPECT_EQ(heard.words[0], 0);
    EXPECT_TRUE(label->hasJumpArea());

    // The label's own menu clears the word too, and its jump button stays.
    f.beginPress(&right);
    f.flags().set(UI_FEEL_ARMED, 1);
    f.menuTimerDue(nullptr);
    f.loseFocus(&right);
    ASSERT_NE(parm->menu.getExtraWord(), 0);
    UI_Event labelRight = press(50, UI_BUTTON_RIGHT, 0);
    label->beginPress(&labelRight);
    EXPECT_EQ(parm->menu.getExtraWord(), 0);
    EXPECT_TRUE(label->hasJumpArea());
    label->loseFocus(&labelRight);
    label->setValue(nullptr);
}

namespace {

// A parameter menu with its own labels and a disabled entry.
class NamedMenu : public UI_MenuValue
{
public:
    int getEntryCount() const override { return 3; }
    const char *getEntryLabel(int i) const override
    {
        static const char *const names[] = {"Delete Channels", "Lock", "Revert"};
        return names[i];
    }
    int isEntryEnabled(int i) const override { return i != 1; }
};

} // namespace

TEST_F(SI_ParmFieldTest, MenusListTheMenuValueAndSendTheChosenEntry)
{
    NamedMenu menu;
    UI_ChangeRecorder heard;
    menu.addDependent(&heard);
    SI_ParmField &f = makeField(UI_INPUT_FLOAT, 2);
    f.setMenuValue(&menu);
    label.reset(new SI_ParmLabel(nullptr, 10, 2));
    label->doOpen();
    label->setMenuValue(&menu);
    // The field's menu opens after the held press, the label's at once.
    const std::function<void(const UI_Event &)> open[2] = {
        [&](const UI_Event &e) {
            UI_Event p = e;
            f.beginPress(&p);
            f.menuTimerDue(nullptr);
        },
        [&](const UI_Event &e) {
            UI_Event p = e;
            label->beginPress(&p);
        }};
    UI_MenuButton *buttons[2] = {SI_ParmField::getMenuButton(),
                                 SI_ParmLabel::getMenuButton()};
    for (int which = 0; which < 2; which++)
    {
        SCOPED_TRACE(which);
        open[which](press(5, UI_BUTTON_RIGHT, 0));
        auto *b = dynamic_cast<SI_MenuButton *>(buttons[which]);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->getOpenMenu(), nullptr);
        UI_ButtonStrip *strip = b->getBuiltMenu();
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(strip->getChildCount(), 3);
        for (int i = 0; i < 3; i++)
        {
            auto *entry = dynamic_cast<SI_Button *>(strip->getChild(i));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->isEnabled(), i != 1);
            auto *text = dynamic_cast<UI_Text *>(entry->getLabelLook());
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text->getText(), menu.getEntryLabel(i));
        }
        // Choosing "Revert" hands its index to the owner's menu value.
        heard.phases.clear();
        dynamic_cast<SI_Button *>(strip->getChild(2))
            ->fire(UI_Value(1), UI_Event(), 1);
        deliver();
        EXPECT_EQ(menu.getInt(), 2);
        EXPECT_EQ(heard.phases, std::vector<int>{1});
        menu.setValue(0);
    }
    menu.removeDependent(&heard);
    f.setMenuValue(nullptr);
    label->setMenuValue(nullptr);
}

TEST_F(SI_ParmFieldTest, TheLabelsMiddleButtonEditsTheValues)
{
    struct Case
    {
        int fieldType;
        int kind;
        float fromBottom; // the pointer's place up the editor's height
    };
    const Case cases[] = {
        {UI_INPUT_FLOAT, UI_XCF_FLOAT_ARRAY, 0.5f},
        {UI_INPUT_INTEGER, UI_XCF_INTEGER_ARRAY, 1.0f / 6},
    };
    UI_Value mode(1); // the parameter shows expressions
    UI_FocusHolder window;
    window.setSize(100, 100);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.fieldType);
        label.reset(new SI_ParmLabel(nullptr, 10, 2));
        window.appendChild(label.get());
        label->setPosition(20, 40);
        label->setValue(&mode);
        label->setVectorValue(&parm->val);
        label->setFieldType(c.fieldType);
        label->doOpen();
        // Pixels: the label's corner is at (200, 400) at 10 a unit.
        UI_Event e = pointer(UI_BUTTON, 250, 410, UI_BUTTON_MIDDLE);
        label->beginPress(&e);
        UI_XCF *x = SI_ParmLabel::getEditor();
        EXPECT_EQ(label->getClickMode(), SI_LABEL_EDITOR);
        EXPECT_EQ(x->getParentFeel(), label.get());
        EXPECT_EQ(x->getValue(), &parm->val);
        EXPECT_EQ(x->getKind(), c.kind);
        EXPECT_EQ(mode.getInt(), 0); // values while the editor is up
        EXPECT_NEAR(x->getUnitX() + x->getUnitWidth() / 2, 5.0f, 1e-4);
        // Positions count up from the lower edge.
        EXPECT_NEAR(x->getUnitY() + x->getUnitHeight() * c.fromBottom, 1.0f,
                    1e-4);
        label->loseFocus(&e);
        EXPECT_EQ(x->getParentFeel(), nullptr);
        EXPECT_EQ(x->getValue(), nullptr);
        EXPECT_EQ(label->getClickMode(), SI_LABEL_NONE);
        EXPECT_EQ(mode.getInt(), 1);
        window.removeChild(label.get());
    }
}
