// The text field of one component of a parameter. Its colour shows the
// component's key state, it edits the value or the expression text as the
// owner's state word says, turns modifier clicks into request codes for the
// owner, offers the parameter's menu on the right button and hands drag and
// drop to the owner's handler.
//
// The protocol with the owner of the named values ("%s.val", "%s.expr",
// "%s.state", "%s.pmenu", "%s.dragdrop"): the owner writes values,
// expression texts and state words; a field writes a request as the pair
// {state word, request code} into its state component and announces it.
#pragma once

#include "ui/UI_InputField.h"

#include <stdint.h>
#include <vector>

class SI_ParmVector;
class UI_Look;
class UI_MenuButton;
class UI_MenuValue;

// A component's state word: a request while negative, else the expression
// bit and the key state in the low byte.
enum SI_ParmStateBits : int
{
    SI_PARM_EXPRESSION = 0x100,
    SI_PARM_KEY_MASK = 0xff,
    SI_PARM_LOCKED = 3,
    SI_PARM_PENDING = 4,
    SI_PARM_KEY = 5,
    SI_PARM_SOFT_KEY = 6,
    SI_PARM_NOT_KEY = 7
};
static_assert(SI_PARM_EXPRESSION == 0x100 && SI_PARM_LOCKED == 3 &&
                  SI_PARM_NOT_KEY == 7,
              "parameter state words keep their stored values");

// Request codes written into the state (fields) or the menu value (label).
enum SI_ParmRequest : int
{
    SI_PARM_REQ_TOGGLE = -1,
    SI_PARM_REQ_CTRL = -2,
    SI_PARM_REQ_ALT = -3,
    SI_PARM_REQ_SHIFT = -4,
    SI_PARM_REQ_SHIFT_MIDDLE = -5,
    SI_PARM_REQ_PREVIOUS_KEY = 0,
    SI_PARM_REQ_NEXT_KEY = 1
};

// What a field does with the press it is handed.
enum SI_ParmClickMode : int16_t
{
    SI_CLICK_NONE = 0,
    SI_CLICK_ALT = 1,
    SI_CLICK_CTRL = 2,
    SI_CLICK_SHIFT = 3,
    SI_CLICK_SHIFT_MIDDLE = 4,
    SI_CLICK_MENU = 5
};

// The owner's drag-and-drop handler, held by a pointer value
// ("%s.dragdrop"). Before each call the gadget sets the index of the
// component involved (-1 for the parameter's label).
class SI_ParmDragDrop
{
public:
    virtual ~SI_ParmDragDrop() = default;
    void setIndex(int i) { myIndex = i; }
    int getIndex() const { return myIndex; }

    virtual int acceptDrop(UI_DragSource *source, const char *kind) = 0;
    virtual int testDrop(UI_DragSource *source) = 0;
    virtual void dropChoices(UI_DragSource *,
                             std::vector<UI_DropChoice> &)
    {
    }
    // The two drag-source operations: what the gadget offers of a kind
    // (item index), and whether it can offer data of a type. A null or 0
    // answer lets the gadget answer itself.
    virtual void *getDragData(const char *, int) { return nullptr; }
    virtual int canDrop(const char *, void *) { return 0; }

private:
    int myIndex = -1;
};

// The handler a drag-and-drop value holds, or null.
SI_ParmDragDrop *SIparmDragDrop(UI_Value *v, int index);

class SI_ParmField : public UI_InputField
{
public:
    static const int theMenuDelayMs = 500;

    SI_ParmField(UI_Look *look, float width, float height);
    ~SI_ParmField() override;

    const char *className() const override { return "SI_ParmField"; }
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void valueChanged(int reason) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    int dropAccept(UI_DragSource *source, const char *kind) override;
    int dropTest(UI_DragSource *source) override;
    void dropChoices(UI_DragSource *source,
                     std::vector<UI_DropChoice> &out) override;
    void *getDragData(const char *kind, int index) override;
    int canDrop(const char *type, void *data) override;
    void keyboardFocusGained() override;
    void keyboardFocusLost(UI_Feel *next) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    int insertKey(char c, const UI_Event &event) override;

    void setStateValue(UI_Value *v);
    void setMenuValue(UI_MenuValue *v);
    void setExpressionValue(UI_Value *v);
    void setDragDropValue(UI_Value *v) { myDragDrop = v; }
    // Field 0 of a row keeps the row's mode value up to date.
    void setRowModeValue(UI_Value *v) { myRowMode = v; }
    // Set only when the row has more than one field.
    void setRow(SI_ParmVector *row) { myRow = row; }
    void setIndex(int i) { myIndex = i; }
    int getIndex() const { return myIndex; }

    // Applies a state word: the field type and the bound value follow the
    // expression bit.
    void checkFieldType(int state);
    // Writes {current state, code} into the state value and announces it.
    void sendStateRequest(int code);
    // The delayed menu of a plain right press (the UI manager's timer).
    void menuTimerDue(UI_Event *);
    // The menu went away.
    void menuClosed();

    int isShowingExpression() const { return (myFlagBits & SHOWING_EXPR) != 0; }
    int getClickMode() const { return myClickMode; }
    int isMenuPending() const { return myMenuPending; }
    UI_Value *getStateValue() const { return myState; }
    UI_Value *getExpressionValue() const { return myExpression; }
    UI_Value *getSavedValue() const { return mySaved; }
    // The look of a key state (shared, made on first use); null for the
    // states drawn with the field's own look.
    static UI_Look *getStateLook(int state);
    // The look of the plain states: the field's own.
    UI_Look *getNormalLook() const { return myNormalLook; }
    // The button the fields show their menus through.
    static UI_MenuButton *getMenuButton();
    // Frees the shared looks and button (tests).
    static void resetShared();

private:
    enum : uint8_t
    {
        TYPE_SAVED = 0x1,
        SHOWING_EXPR = 0x2
    };
    // The state word to apply (negative while a request is pending) and
    // the state word a request carries.
    int currentState() const;
    int stateWord() const;
    void switchToExpression(int on);
    void openMenu(UI_Event *event);
    void cancelMenu();
    void endClick();
    void expand(int on);

    UI_Event myPressEvent;
    UI_Look *myNormalLook;
    UI_Value *myState = nullptr;
    UI_MenuValue *myMenu = nullptr;
    UI_Value *myRowMode = nullptr;
    UI_Value *myExpression = nullptr;
    UI_Value *mySaved = nullptr;
    UI_Value *myDragDrop = nullptr;
    SI_ParmVector *myRow = nullptr;
    int mySavedType = 0;
    int16_t myClickMode = SI_CLICK_NONE;
    uint8_t myFlagBits = 0;
    uint8_t myMiddleExpr = 0xff;
    uint8_t myMenuPending = 0;
    uint8_t mySwitching = 0;
    int myIndex = 0;
};
