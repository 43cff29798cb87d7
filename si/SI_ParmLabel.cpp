/*
 * Turns presses on a parameter's label into a toggle of the bound mode value, the parameter's
 * menu, a value editor, keyframe jumps or modifier requests. beginPress chooses a click mode, the
 * drag methods act by that mode, and loseFocus carries out the result and resets the press state.
 * Toggles are written to the bound value, while jumps and modifier clicks go to the owner as codes
 * in the menu value. The menu button, the editor and the jump symbol are shared by the labels: a
 * label borrows the button or editor by making it its child, and its destructor lets go of one it
 * still holds.
 */
#include "si/SI_ParmLabel.h"

#include "si/SI_Parts.h"
#include "si/SI_ParmField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_SymbolLook.h"
#include "ui/UI_Vector.h"
#include "ui/UI_XCF.h"

#include <memory>

namespace {

const char theJumpHelp[] = "LMB: Previous Keyframe\nRMB: Next Keyframe";

// Gives the bare slot, which may be empty. The destructor and resetShared look here rather than
// through getMenuButton, so that tearing down does not create a button.
std::unique_ptr<UI_MenuButton> &labelMenuButton()
{
    static std::unique_ptr<UI_MenuButton> theButton;
    return theButton;
}

std::unique_ptr<UI_XCF> &labelEditor()
{
    static std::unique_ptr<UI_XCF> theEditor;
    return theEditor;
}

std::unique_ptr<UI_SymbolLook> &labelJumpLook()
{
    static std::unique_ptr<UI_SymbolLook> theLook;
    return theLook;
}

// The keyframe-jump symbol every label draws: no fill of its own, the
// play bar's colours (black where the resources lack them).
UI_SymbolLook *jumpLook()
{
    std::unique_ptr<UI_SymbolLook> &slot = labelJumpLook();
    if (!slot)
    {
        slot.reset(new UI_SymbolLook("tmjump", UI_BORDER_NONE));
        slot->setFlag(UI_LOOK_BACKGROUND, 0);
        slot->setBackground(UI_Looks::getMiscColor("PlayBarOffColor", nullptr));
        slot->setSymbolColor(UI_Looks::getMiscColor("PlayBarOnColor", nullptr));
    }
    return slot.get();
}

} // namespace

UI_MenuButton *SI_ParmLabel::getMenuButton()
{
    return SIsharedMenuButton(labelMenuButton());
}

UI_XCF *SI_ParmLabel::getEditor()
{
    std::unique_ptr<UI_XCF> &slot = labelEditor();
    if (!slot)
        slot.reset(new UI_XCF());
    return slot.get();
}

// The editor lets go of its value before it is destroyed. Empty slots stay empty, since the slots
// are read directly and not through the getters that fill them.
void SI_ParmLabel::resetShared()
{
    SIresetSharedPart(labelMenuButton());
    if (labelEditor())
        labelEditor()->setValue(nullptr);
    SIresetSharedPart(labelEditor());
    labelJumpLook().reset();
}

SI_ParmLabel::SI_ParmLabel(UI_Look *look, float width, float height)
    : UI_HelpFeel(look, width, height), myJumpHelp(theJumpHelp)
{
    // The window reports leaving and re-entering instead of drags.
    myFlags.set(UI_INPUT_CROSSING, 1);
}

SI_ParmLabel::~SI_ParmLabel()
{
    // The shared parts outlive this label, so one that is still its child is unbound and removed
    // here; otherwise it would keep a parent that no longer exists. A part held by another label
    // is left alone.
    UI_MenuButton *b = labelMenuButton().get();
    if (b && b->getParentFeel() == this)
    {
        b->setValue(nullptr);
        removeChild(b);
    }
    UI_XCF *editor = labelEditor().get();
    if (editor && editor->getParentFeel() == this)
    {
        editor->setValue(nullptr);
        removeChild(editor);
    }
    if (myMenu)
        myMenu->removeDependent(this);
}

void SI_ParmLabel::handleEvent(UI_Event *event)
{
    // The menu value is followed for its deletion only.
    if (event->type == UI_VALUE_CHANGE && event->value &&
        event->value != getValue())
        return;
    UI_HelpFeel::handleEvent(event);
}

void SI_ParmLabel::objectDeleted(UI_Object *gone)
{
    UI_HelpFeel::objectDeleted(gone);
    // Without this, the destructor and setMenuValue would call removeDependent on a deleted value.
    if (gone == myMenu)
        myMenu = nullptr;
}

void SI_ParmLabel::setMenuValue(UI_Value *v)
{
    if (myMenu)
        myMenu->removeDependent(this);
    // A value that is not a menu becomes null here, and the label then has no menu, no jump area
    // and no way to send requests.
    myMenu = dynamic_cast<UI_MenuValue *>(v);
    if (myMenu)
        myMenu->addDependent(this);
}

// Every non-zero mode counts as on, so -1 and 2 light the label just as 1 does.
int SI_ParmLabel::modeIsOn() const
{
    return getValue() && getValue()->getInt() != 0;
}

int SI_ParmLabel::hasJumpArea() const
{
    // Hidden while a field of the parameter has the menu's word.
    return myMenu && myMenu->getExtraWord() == 0 &&
           myMenu->getEntryCount() >= 2 && myMenu->isEntryEnabled(0);
}

// The strip is a quarter of the height wide and ends 3 pixels before the right edge. A label 100
// wide and 24 high gives q = 6 and a start at 91.
int SI_ParmLabel::jumpAreaStart()
{
    const int q = getHeight() / 4;
    return getWidth() - q - 3;
}

// Only x is compared, so the strip takes the full height of the label and includes the 3 pixels to
// the right of the symbol.
int SI_ParmLabel::isInJumpArea(int localX)
{
    return hasJumpArea() && localX >= jumpAreaStart();
}

void SI_ParmLabel::localPointer(const UI_Event *event, int &x, int &y)
{
    x = event->state.x;
    y = event->state.y;
    windowToLocal(x, y);
}

// The pointer state carries window coordinates, so it is wrapped in an event for localPointer to
// convert. Outside the jump strip the answer is null.
const char *SI_ParmLabel::getHelp(const UI_DeviceState &state)
{
    UI_Event e;
    e.state = state;
    int x, y;
    localPointer(&e, x, y);
    return isInJumpArea(x) ? myJumpHelp : nullptr;
}

void SI_ParmLabel::setLookPressed(int on)
{
    if (UI_Look *l = getLook())
        l->setFlag(SI_LABEL_LOOK_PRESSED, on);
}

void SI_ParmLabel::valueChanged(int)
{
    // While a menu, an editor, a jump or a modifier press is under way, the label keeps the lit
    // state the press gave it; the end of the press reads the mode again.
    if (myClickMode == SI_LABEL_NONE)
        setOn(modeIsOn());
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void SI_ParmLabel::openMenu(UI_Event *event)
{
    if (!myMenu)
        return;
    // With crossing reports off the label receives drags, which dragMoved passes on to the menu
    // button.
    myFlags.set(UI_INPUT_CROSSING, 0);
    UI_MenuButton *b = getMenuButton();
    SIattachMenuButton(this, b, myMenu);
    // Zero marks the label as the one asking; a field puts its bound value in this word instead.
    myMenu->setExtraWord(0);
    setOn(1);
    setLookPressed(1);
    appendChild(b);
    myClickMode = SI_LABEL_MENU;
    b->beginPress(event);
}

void SI_ParmLabel::menuClosed()
{
    if (myClickMode != SI_LABEL_MENU)
        return;
    SIreleaseMenuButton(this, getMenuButton());
    myFlags.set(UI_INPUT_CROSSING, 1);
    setOn(modeIsOn());
    setLookPressed(0);
    myClickMode = SI_LABEL_NONE;
}

void SI_ParmLabel::openEditor(UI_Event *event)
{
    if (!myVector)
        return;
    UI_XCF *x = getEditor();
    // The one editor may still be the child of another label, so it is detached before it is set
    // up here.
    SIdetachPart(x);
    const int integer = myFieldType == UI_INPUT_INTEGER;
    x->setKind(integer ? UI_XCF_INTEGER_ARRAY : UI_XCF_FLOAT_ARRAY);
    x->setValue(myVector);
    x->setSize(0, 0);
    // The position below is worked out from the unit width and height, so the size has to be
    // settled first.
    x->defaultSize(getRenderer());
    // Centred on the pointer across; the pointer a sixth (integers) or
    // half (floats) of the way up from the lower edge.
    const float ppu = float(UIpixelsPerUnit(getRenderer()));
    int px, py;
    localPointer(event, px, py);
    const float w = x->getUnitWidth(), h = x->getUnitHeight();
    // Pixels are divided by ppu to get units. With ppu 100, a pointer at (150, 60) and an integer
    // editor 2 wide and 0.6 high, the position is 1.5 - 1 = 0.5 across and 0.6 - 0.1 = 0.5 up.
    x->setPosition(float(px) / ppu - w / 2,
                   float(py) / ppu - h * (integer ? 1.0f / 6 : 0.5f));
    myFlags.set(UI_INPUT_CROSSING, 0);
    setOn(1);
    setLookPressed(1);
    // Set before the mode is changed below, so that a notice reaching valueChanged does not switch
    // the label's light off while the editor is up.
    myClickMode = SI_LABEL_EDITOR;
    // The parameter shows its values while the editor is up.
    UI_Value *mode = getValue();
    // Taken before the mode is zeroed, for editorClosed to put back. It holds 0 or 1, so a mode of
    // 2 comes back as 1.
    mySavedOn = uint8_t(modeIsOn());
    if (mode && mode->getInt() != 0)
    {
        mode->setValue(0);
        mode->changed(this, 1, &event->state);
    }
    appendChild(x);
    x->beginPress(event);
}

void SI_ParmLabel::editorClosed()
{
    if (myClickMode != SI_LABEL_EDITOR)
        return;
    UI_XCF *x = getEditor();
    if (x->getParentFeel() == this)
        removeChild(x);
    // The shared editor must not stay bound to this label's vector after it closes.
    x->setValue(nullptr);
    myFlags.set(UI_INPUT_CROSSING, 1);
    setLookPressed(0);
    // Cleared before the mode is restored, so that valueChanged follows the mode again.
    myClickMode = SI_LABEL_NONE;
    UI_Value *mode = getValue();
    if (mode && mode->getInt() != int(mySavedOn))
    {
        mode->setValue(int(mySavedOn));
        mode->changed(this, 1);
    }
    setOn(modeIsOn());
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void SI_ParmLabel::beginPress(UI_Event *event)
{
    mySavedOn = uint8_t(isOn());
    myClickMode = SI_LABEL_NONE;
    myDragging = 0;
    myFlags.set(UI_FEEL_INSIDE, 0);
    UI_HelpFeel::beginPress(event);
    const UI_DeviceState &s = event->state;
    int x, y;
    localPointer(event, x, y);
    // The strip is tested before the buttons, so a right press on it jumps instead of opening the
    // menu. A press that includes the left button asks for the previous key, any other for the
    // next.
    myInJump = uint8_t(isInJumpArea(x));
    if (myInJump)
    {
        myPressedInside = 1;
        myClickMode = (s.buttons & UI_BUTTON_LEFT) ? SI_LABEL_JUMP_LEFT
                                                   : SI_LABEL_JUMP_OTHER;
    }
    else if (s.buttons & UI_BUTTON_MIDDLE)
    {
        // With Shift a request; alone the value editor.
        if (s.modifiers & UI_MOD_SHIFT)
        {
            myClickMode = SI_LABEL_SHIFT_MIDDLE;
            setLookPressed(1);
        }
        else
            openEditor(event);
    }
    else if (s.buttons & UI_BUTTON_RIGHT)
        openMenu(event);
    else if (!(s.modifiers & (UI_MOD_ALT | UI_MOD_SHIFT | UI_MOD_CTRL)))
    {
        // A preview of the toggle.
        myPressedInside = 1;
        // Only the display flips here; the mode value is written in loseFocus, so leaving the
        // label can still take the toggle back.
        setOn(!isOn());
    }
    else
    {
        myClickMode = (s.modifiers & UI_MOD_ALT)    ? SI_LABEL_ALT
                      : (s.modifiers & UI_MOD_CTRL) ? SI_LABEL_CTRL
                                                    : SI_LABEL_SHIFT;
        setLookPressed(1);
    }
    requestRedraw(UI_REDRAW_NOW, 1);
}

void SI_ParmLabel::dragMoved(UI_Event *event)
{
    if (myClickMode == SI_LABEL_EDITOR)
    {
        getEditor()->dragMoved(event);
        return;
    }
    if (myClickMode == SI_LABEL_MENU)
    {
        getMenuButton()->dragMoved(event);
        return;
    }
    // Jump and modifier presses never turn into a drag; only a press without a click mode does,
    // once the pointer is outside the label's bounds.
    if (myClickMode != SI_LABEL_NONE)
        return;
    if (myDragging)
    {
        dragDropMove(event);
        return;
    }
    int x, y;
    localPointer(event, x, y);
    if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight())
    {
        myDragging = 1;
        dragDropStart(event);
    }
}

void SI_ParmLabel::dragLeft(UI_Event *)
{
    if (myClickMode == SI_LABEL_EDITOR || myClickMode == SI_LABEL_MENU ||
        myDragging)
        return;
    // Takes the preview back, and dragEntered flips it again. A jump press has no preview to undo,
    // but clearing myPressedInside below cancels its request as well.
    if (!myInJump)
        setOn(!isOn());
    myPressedInside = 0;
    requestRedraw(UI_REDRAW_NOW, 1);
}

void SI_ParmLabel::dragEntered(UI_Event *)
{
    if (myClickMode == SI_LABEL_EDITOR || myClickMode == SI_LABEL_MENU ||
        myDragging)
        return;
    if (!myInJump)
        setOn(!isOn());
    myPressedInside = 1;
    requestRedraw(UI_REDRAW_NOW, 1);
}

void SI_ParmLabel::sendMenuRequest(int code, UI_Event *event)
{
    if (!myMenu)
        return;
    // The word is cleared before the notice goes out, so that the owner does not take the request
    // for one from a field whose value was left there.
    myMenu->setExtraWord(0);
    myMenu->setValue(code);
    myMenu->changed(this, 1, &event->state);
}

void SI_ParmLabel::loseFocus(UI_Event *event)
{
    myFlags.set(UI_FEEL_INSIDE, myPressedInside != 0);
    switch (myClickMode)
    {
    case SI_LABEL_EDITOR:
        // The editor lives while the button is held.
        getEditor()->loseFocus(event);
        editorClosed();
        break;
    case SI_LABEL_MENU:
    {
        UI_MenuButton *b = getMenuButton();
        b->loseFocus(event);
        if (!b->getOpenMenu())
            menuClosed();
        break;
    }
    case SI_LABEL_SHIFT:
    case SI_LABEL_SHIFT_MIDDLE:
    case SI_LABEL_ALT:
    case SI_LABEL_CTRL:
    {
        // The owner hears which click it was through the modifier word.
        UI_Event e = *event;
        e.state.modifiers = myClickMode == SI_LABEL_ALT    ? UI_MOD_ALT
                            : myClickMode == SI_LABEL_CTRL ? UI_MOD_CTRL
                                                           : UI_MOD_SHIFT;
        if (myClickMode == SI_LABEL_SHIFT_MIDDLE)
            e.state.buttons = UI_BUTTON_MIDDLE;
        sendMenuRequest(SI_PARM_REQ_TOGGLE, &e);
        setOn(modeIsOn());
        setLookPressed(0);
        break;
    }
    case SI_LABEL_JUMP_OTHER:
    case SI_LABEL_JUMP_LEFT:
        setOn(modeIsOn());
        if (myPressedInside)
            sendMenuRequest(myClickMode == SI_LABEL_JUMP_OTHER
                                ? SI_PARM_REQ_NEXT_KEY
                                : SI_PARM_REQ_PREVIOUS_KEY,
                            event);
        break;
    default:
        // The mode value's int against the state shown (0 or 1), so that
        // a mode of -1 or 2 shown lit is written as 1.
        if (myPressedInside && !myDragging && getValue() &&
            getValue()->getInt() != isOn())
        {
            // A plain click on mode 0 previews 1; 0 differs from 1, so 1 is written and announced.
            getValue()->setValue(isOn());
            getValue()->changed(this, 1, &event->state);
        }
        break;
    }
    if (myDragging)
        dragDropEnd(event);
    if (getFocus() == this)
        setFocus(this, 0);
    myPressedInside = myClickMode = myDragging = myInJump = 0;
    requestRedraw(UI_REDRAW_NOW, 1);
}

void SI_ParmLabel::draw(RE_OGLRender *r, int x, int y)
{
    UI_HelpFeel::draw(r, x, y);
    if (!r || !hasJumpArea())
        return;
    // The jump button: the label's state, pressed only while a press that
    // began on the button stays on it.
    UI_SymbolLook *symbol = jumpLook();
    // The look is shared, so each label copies its own flags in before rendering; otherwise the
    // symbol would show the state of the label drawn last.
    symbol->state = myFlags;
    symbol->state.set(UI_FEEL_ARMED, myInJump && myPressedInside);
    const int q = getHeight() / 4;
    // A label 24 high draws the symbol 6 wide and 18 high, with 3 pixels free above and below.
    symbol->render(r, x + jumpAreaStart(), y + 3, q, getHeight() - 6,
                   nullptr);
}

int SI_ParmLabel::dropTest(UI_DragSource *source)
{
    if (int answer = UI_HelpFeel::dropTest(source))
        return answer;
    // The handler also serves the fields, so the index is set to -1 again on each lookup. A
    // missing or non-pointer value gives no handler, and the answer is 0.
    SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, -1);
    return h ? h->testDrop(source) : 0;
}

int SI_ParmLabel::dropAccept(UI_DragSource *source, const char *kind)
{
    // Here the handler goes first, unlike in dropTest; if it refuses, the base class may still
    // take the drop.
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, -1))
        if (h->acceptDrop(source, kind))
            return 1;
    return UI_HelpFeel::dropAccept(source, kind);
}

void SI_ParmLabel::dropChoices(UI_DragSource *source,
                               std::vector<UI_DropChoice> &out)
{
    // Both sets of choices are offered: the handler is given the same list after the base class
    // has filled in its own.
    UI_HelpFeel::dropChoices(source, out);
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, -1))
        h->dropChoices(source, out);
}

void *SI_ParmLabel::getDragData(const char *kind, int index)
{
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, -1))
        if (void *data = h->getDragData(kind, index))
            return data;
    return UI_HelpFeel::getDragData(kind, index);
}

int SI_ParmLabel::canDrop(const char *type, void *data)
{
    // A 0 from the handler means it has no answer, and the base class decides.
    if (SI_ParmDragDrop *h = SIparmDragDrop(myDragDrop, -1))
        if (int answer = h->canDrop(type, data))
            return answer;
    return UI_HelpFeel::canDrop(type, data);
}
