#include "si/SI_ParmField.h"

#include "si/SI_Parts.h"
#include "si/SI_Parm.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"

#include <memory>
#include <string>

namespace {

// The state looks and the menu button all fields share.
struct FieldShared
{
    std::unique_ptr<UI_Look> looks[5];
    std::unique_ptr<UI_MenuButton> menuButton;
};

FieldShared &fieldShared()
{
    static FieldShared theShared;
    return theShared;
}

struct StateColour
{
    const char *resource;
    UT_Color fallback;
};

const StateColour theStateColours[5] = {
    {"LockedColor", UT_Color(UT_Color::RGB, 0.75f, 0.55f, 0.6f)},
    {"PendingColor", UT_Color(UT_Color::RGB, 0.75f, 0.0f, 0.0f)},
    {"IsKeyColor", UT_Color(UT_Color::RGB, 0.0f, 0.55f, 0.25f)},
    {"IsSoftKeyColor", UT_Color(UT_Color::RGB, 0.0f, 0.25f, 0.55f)},
    {"IsNotKeyColor", UT_Color(UT_Color::RGB, 0.9f, 0.9f, 0.0f)}};

} // namespace

SI_ParmDragDrop *SIparmDragDrop(UI_Value *v, int index)
{
    if (!v || v->getType() != UI_Value::POINTER)
        return nullptr;
    auto *h = static_cast<SI_ParmDragDrop *>(v->getPointer());
    if (h)
        h->setIndex(index);
    return h;
}

UI_Look *SI_ParmField::getStateLook(int state)
{
    int key = state & SI_PARM_KEY_MASK;
    if (state < 0 || key < SI_PARM_LOCKED || key > SI_PARM_NOT_KEY)
        return nullptr;
    std::unique_ptr<UI_Look> &slot = fieldShared().looks[key - SI_PARM_LOCKED];
    if (!slot)
    {
        const StateColour &c = theStateColours[key - SI_PARM_LOCKED];
        // The input look with the state's colour as its underbar.
        UI_InputLook *look = new UI_InputLook(
            UI_Looks::getColor(UI_BACKGROUND_COLOR),
            UI_Looks::getMiscColor(c.resource, &c.fallback));
        look->setFlag(UI_LOOK_LOCATE_BG, 1);
        slot.reset(look);
    }
    return slot.get();
}

UI_MenuButton *SI_ParmField::getMenuButton()
{
    return SIsharedMenuButton(fieldShared().menuButton);
}

void SI_ParmField::resetShared()
{
    FieldShared &s = fieldShared();
    SIresetSharedPart(s.menuButton);
    for (auto &l : s.looks)
        l.reset();
}

SI_ParmField::SI_ParmField(UI_Look *look, float width, float height)
    : UI_InputField(look, width, height),
      myNormalLook(look ? look : UIgetLook(9, nullptr))
{
    // Any character goes in until a menu says the owner may turn the
    // component into an expression.
    strictFilter = 1;
    getMenuButton();
}

SI_ParmField::~SI_ParmField()
{
    if (UI_Manager *m = getManager())
        if (myMenuPending)
            m->removeTimer(this);
    UI_MenuButton *b = fieldShared().menuButton.get();
    if (b && b->getParentFeel() == this)
    {
        b->setValue(nullptr);
        removeChild(b);
    }
    for (UI_Value *v : {myState, myExpression, mySaved, myDragDrop,
                        static_cast<UI_Value *>(myMenu)})
        if (v && v != getValue())
            v->removeDependent(this);
}

void SI_ParmField::objectDeleted(UI_Object *gone)
{
    UI_InputField::objectDeleted(gone);
    if (gone == myState)
        myState = nullptr;
    if (gone == myMenu)
        myMenu = nullptr;
    if (gone == myExpression)
        myExpression = nullptr;
    if (gone == mySaved)
        mySaved = nullptr;
    if (gone == myDragDrop)
        myDragDrop = nullptr;
    if (gone == myRowMode)
        myRowMode = nullptr;
}

// The field hears about the values it keeps but is not bound to through
// their deletion notice only: it depends on them without being their
// feel (a change of one reaches it as a VALUE_CHANGE whose value is not
// its own, which valueChanged below filters out).
static void siParmFollow(UI_Object *self, UI_Value *old, UI_Value *now,
                     UI_Value *bound)
{
    if (old == now)
        return;
    if (old && old != bound)
        old->removeDependent(self);
    if (now && !now->hasDependent(self))
        now->addDependent(self);
}

void SI_ParmField::setStateValue(UI_Value *v)
{
    siParmFollow(this, myState, v, getValue());
    myState = v;
    checkFieldType(v ? v->getInt() : 0);
}

void SI_ParmField::setMenuValue(UI_MenuValue *v)
{
    siParmFollow(this, myMenu, v, getValue());
    myMenu = v;
    // A menu of two entries or more lets the owner take a refused
    // character as the start of an expression.
    strictFilter = v && v->getEntryCount() >= 2 ? 0 : 1;
}

void SI_ParmField::setExpressionValue(UI_Value *v)
{
    if (v == myExpression)
        return;
    siParmFollow(this, myExpression, v, getValue());
    UI_Value *old = myExpression;
    myExpression = v;
    if (isShowingExpression() && v && getValue() == old)
    {
        UI_Object::cancelEvents(UI_VALUE_CHANGE, this);
        while (v->hasDependent(this))
            v->removeDependent(this);
        UI_InputField::setValue(v);
    }
}

int SI_ParmField::currentState() const
{
    if (!myState)
        return 0;
    // A request pair the owner has not answered yet counts as negative.
    if (myState->getType() == UI_Value::INT_ARRAY)
        return -1;
    return myState->getInt();
}

int SI_ParmField::stateWord() const
{
    if (!myState)
        return 0;
    if (myState->getType() == UI_Value::INT_ARRAY && myState->getCount() > 0)
    {
        int pair[2] = {0, 0};
        myState->getValues(pair, 2);
        return pair[0];
    }
    return myState->getInt();
}

void SI_ParmField::checkFieldType(int state)
{
    if (state < 0)
        return;
    if (!(myFlagBits & TYPE_SAVED))
    {
        mySavedType = getFieldType();
        myFlagBits |= TYPE_SAVED;
    }
    const int expr = (state & SI_PARM_EXPRESSION) != 0;
    // The field switches between its value and the expression only when
    // its type changes: a numeric field becomes a text field to show the
    // expression and goes back to its own type after it. A text field's
    // type is already the wanted one, so it never switches. Without an
    // expression value the field keeps its own type.
    const int wanted = expr && myExpression ? UI_INPUT_TEXT : mySavedType;
    if (getFieldType() != wanted)
    {
        setFieldType(wanted);
        switchToExpression(expr);
    }
    if (myRowMode && myRowMode->getInt() != expr)
    {
        myRowMode->setValue(expr);
        myRowMode->changed(this);
    }
}

void SI_ParmField::switchToExpression(int on)
{
    UI_Value *bound = getValue();
    if (!bound || !myExpression)
        return;
    // The value to come back to is the one bound while the value shows,
    // taken again each time rather than only the first time: an owner that
    // binds the field to another value in between must not have the field
    // switch back to the old one.
    if (!isShowingExpression() && bound != myExpression)
        mySaved = bound;
    if (!mySaved)
        return;
    UI_Value *target = on ? myExpression : mySaved;
    if (on)
        myFlagBits |= SHOWING_EXPR;
    else
        myFlagBits &= uint8_t(~SHOWING_EXPR);
    if (target != bound)
    {
        UI_Object::cancelEvents(UI_VALUE_CHANGE, this);
        // Both stay dependents: the other one still matters for deletion.
        UI_Value *other = bound;
        // Binding adds the field as a dependent once more.
        while (target->hasDependent(this))
            target->removeDependent(this);
        // The binding's own notice must not apply the old state again.
        mySwitching = 1;
        setValue(target);
        mySwitching = 0;
        if (other && !other->hasDependent(this))
            other->addDependent(this);
    }
}

void SI_ParmField::sendStateRequest(int code)
{
    if (!myState)
        return;
    const int pair[2] = {stateWord(), code};
    myState->setValues(pair, 2);
    myState->changed(this, 1);
}

void SI_ParmField::handleEvent(UI_Event *event)
{
    // Changes of the values the field keeps but is not bound to: only the
    // state matters; none of them is copied into the bound value.
    if (event->type == UI_VALUE_CHANGE && event->value &&
        event->value != getValue())
    {
        if (event->value == myState)
        {
            checkFieldType(currentState());
            if (isOpen())
                requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        }
        return;
    }
    UI_InputField::handleEvent(event);
}

void SI_ParmField::valueChanged(int reason)
{
    if (!mySwitching)
        checkFieldType(currentState());
    UI_InputField::valueChanged(reason);
}

void SI_ParmField::beginPress(UI_Event *event)
{
    const UI_DeviceState &s = event->state;
    if (s.modifiers & (UI_MOD_ALT | UI_MOD_SHIFT | UI_MOD_CTRL))
    {
        if (s.buttons & UI_BUTTON_RIGHT)
        {
            myClickMode = SI_CLICK_NONE;
            UI_InputField::beginPress(event);
            openMenu(event);
            return;
        }
        if (s.modifiers & UI_MOD_ALT)
            myClickMode = SI_CLICK_ALT;
        else if (s.modifiers & UI_MOD_SHIFT)
            myClickMode = s.buttons == UI_BUTTON_MIDDLE ? SI_CLICK_SHIFT_MIDDLE
                                                        : SI_CLICK_SHIFT;
        else
            myClickMode = SI_CLICK_CTRL;
        myFlags.set(UI_FEEL_ARMED | UI_INPUT_CROSSING, 1);
        setFocus(this, 1);
        requestRedraw(UI_REDRAW_NOW, 1);
        return;
    }
    if (s.buttons & UI_BUTTON_RIGHT)
    {
        myFlags.set(UI_INPUT_CROSSING, 1);
        if (myMenu)
        {
            myPressEvent = *event;
            myMenuPending = 1;
            if (UI_Manager *m = getManager())
                m->addTimer(this, theMenuDelayMs,
                            static_cast<UI_EventMethod>(
                                &SI_ParmField::menuTimerDue));
        }
        requestRedraw(UI_REDRAW_NOW, 1);
    }
    myClickMode = SI_CLICK_NONE;
    if (s.buttons & UI_BUTTON_MIDDLE)
    {
        if (isShowingExpression())
        {
            if (getKeyboardFocus() == this)
                setKeyboardFocus(this, 0);
            switchToExpression(0);
            sendStateRequest(SI_PARM_REQ_TOGGLE);
        }
        // Taken after the switch back: taken before it, the release would
        // find the flag changed and send the toggle a second time, undoing
        // the click.
        myMiddleExpr = isShowingExpression() ? SHOWING_EXPR : 0;
    }
    else
        myMiddleExpr = 0xff;
    UI_InputField::beginPress(event);
}

void SI_ParmField::menuTimerDue(UI_Event *)
{
    if (myMenuPending && myFlags.isSet(UI_FEEL_ARMED))
    {
        myMenuPending = 0;
        openMenu(&myPressEvent);
    }
    myMenuPending = 0;
}

void SI_ParmField::cancelMenu()
{
    if (!myMenuPending)
        return;
    myMenuPending = 0;
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
}

void SI_ParmField::openMenu(UI_Event *event)
{
    if (!myMenu)
        return;
    myFlags.set(UI_INPUT_CROSSING, 0);
    UI_MenuButton *b = getMenuButton();
    SIattachMenuButton(this, b, myMenu);
    // The owner learns from the menu's word which field asked.
    myMenu->setExtraWord(intptr_t(getValue()));
    myFlags.set(UI_FEEL_ARMED, 1);
    myClickMode = SI_CLICK_MENU;
    appendChild(b);
    b->beginPress(event);
    requestRedraw(UI_REDRAW_NOW, 1);
}

void SI_ParmField::menuClosed()
{
    if (myClickMode != SI_CLICK_MENU)
        return;
    SIreleaseMenuButton(this, getMenuButton());
    myFlags.set(UI_INPUT_CROSSING, 1);
    myClickMode = SI_CLICK_NONE;
    UI_Value *v = getValue();
    myFlags.set(UI_FEEL_ARMED, v && v->getInt() != 0);
}

void SI_ParmField::dragMoved(UI_Event *event)
{
    if (myClickMode == SI_CLICK_NONE)
        UI_InputField::dragMoved(event);
    else if (myClickMode == SI_CLICK_MENU)
        getMenuButton()->dragMoved(event);
}

void SI_ParmField::dragLeft(UI_Event *event)
{
    if (myClickMode != SI_CLICK_NONE)
    {
        myFlags.set(UI_FEEL_ARMED, 0);
        requestRedraw(UI_REDRAW_NOW, 1);
        return;
    }
    if (myMenuPending)
    {
        cancelMenu();
        myFlags.set(UI_FEEL_ARMED, 0);
        requestRedraw(UI_REDRAW_NOW, 1);
    }
    UI_InputField::dragLeft(event);
}

void SI_ParmField::dragEntered(UI_Event *event)
{
    if (myClickMode != SI_CLICK_NONE)
    {
        myFlags.set(UI_FEEL_ARMED, 1);
        requestRedraw(UI_REDRAW_NOW, 1);
        return;
    }
    UI_InputField::dragEntered(event);
}

void SI_ParmField::endClick()
{
    if (getKeyboardFocus() == this)
        setKeyboardFocus(this, 0);
    if (getFocus() == this)
        setFocus(this, 0);
    myFlags.set(UI_FEEL_ARMED | UI_INPUT_CROSSING, 0);
    requestRedraw(UI_REDRAW_NOW, 1);
}

void SI_ParmField::loseFocus(UI_Event *event)
{
    cancelMenu();
    switch (myClickMode)
    {
    case SI_CLICK_MENU:
    {
        UI_MenuButton *b = getMenuButton();
        b->loseFocus(event);
        // A menu button without a menu to hold open is done at once.
        if (!b->getOpenMenu())
            menuClosed();
        endClick();
        return;
    }
    case SI_CLICK_NONE:
    {
        UI_InputField::loseFocus(event);
        if (myMiddleExpr != 0xff)
        {
            const int now = isShowingExpression() ? SHOWING_EXPR : 0;
            if (now != myMiddleExpr)
            {
                if (!now)
                {
                    if (getKeyboardFocus() == this)
                        setKeyboardFocus(this, 0);
                    switchToExpression(0);
                }
                sendStateRequest(SI_PARM_REQ_TOGGLE);
            }
        }
        myMiddleExpr = 0xff;
        return;
    }
    default:
        break;
    }
    if (myFlags.isSet(UI_FEEL_ARMED) && myState)
    {
        static const int codes[] = {0, SI_PARM_REQ_ALT, SI_PARM_REQ_CTRL,
                                    SI_PARM_REQ_SHIFT,
                                    SI_PARM_REQ_SHIFT_MIDDLE};
        sendStateRequest(codes[myClickMode]);
    }
    myClickMode = SI_CLICK_NONE;
    endClick();
}

int SI_ParmField::insertKey(char c, const UI_Event &event)
{
    const int answer = UI_InputField::insertKey(c, event);
    if (answer == 0 && !isShowingExpression())
    {
        if (myState)
            sendStateRequest(SI_PARM_REQ_TOGGLE);
        if (myExpression && getValue())
        {
            // The text typed so far becomes the expression.
            std::string typed = getText();
            myExpression->setValue(typed.c_str());
            if (!(myFlagBits & TYPE_SAVED))
            {
                mySavedType = getFieldType();
                myFlagBits |= TYPE_SAVED;
            }
            setFieldType(UI_INPUT_TEXT);
            switchToExpression(1);
            setText(typed.c_str());
        }
        expand(1);
    }
    return answer;
}

void SI_ParmField::expand(int on)
{
    if (myRow)
        myRow->expandField(this, on);
}

void SI_ParmField::keyboardFocusGained()
{
    if (myRow && isShowingExpression())
        expand(1);
    UI_InputField::keyboardFocusGained();
}

void SI_ParmField::keyboardFocusLost(UI_Feel *next)
{
    if (myRow)
        expand(0);
    UI_InputField::keyboardFocusLost(next);
}

void SI_ParmField::draw(RE_OGLRender *r, int x, int y)
{
    const int state = currentState();
    checkFieldType(state);
    UI_Look *look = getStateLook(state);
    setLook(look ? look : myNormalLook);
    UI_InputField::draw(r, x, y);
}

int SI_ParmField::dropTest(UI_DragSource *source)
{
    if (int answer = UI_InputField::dropTest(source))
        return answer;
    SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, myIndex);
    return h ? h->testDrop(source) : 0;
}

int SI_ParmField::dropAccept(UI_DragSource *source, const char *kind)
{
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, myIndex))
        if (h->acceptDrop(source, kind))
            return 1;
    return UI_InputField::dropAccept(source, kind);
}

void SI_ParmField::dropChoices(UI_DragSource *source,
                               std::vector<UI_DropChoice> &out)
{
    UI_InputField::dropChoices(source, out);
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, myIndex))
        h->dropChoices(source, out);
}

// As a drag source the owner's handler answers first; the field answers
// what the handler leaves.
void *SI_ParmField::getDragData(const char *kind, int index)
{
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, myIndex))
        if (void *data = h->getDragData(kind, index))
            return data;
    return UI_InputField::getDragData(kind, index);
}

int SI_ParmField::canDrop(const char *type, void *data)
{
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, myIndex))
        if (int answer = h->canDrop(type, data))
            return answer;
    return UI_InputField::canDrop(type, data);
}
