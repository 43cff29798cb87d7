// The label at the left of a parameter gadget: it lights while the
// parameter shows expressions and toggles that mode when clicked, opens
// the parameter's menu on the right button, forwards modifier clicks to
// the owner through the menu value, and, when the owner's menu value asks
// for it, shows a keyframe-jump button at its right end (left click: the
// previous keyframe, right click: the next one).
#pragma once

#include "ui/UI_HelpFeel.h"

#include <stdint.h>

class UI_MenuButton;
class UI_MenuValue;
class UI_Vector;
class UI_XCF;

// What the label does with the press it was handed.
enum SI_LabelClickMode : uint8_t
{
    SI_LABEL_NONE = 0,
    SI_LABEL_EDITOR = 1,
    SI_LABEL_MENU = 2,
    SI_LABEL_SHIFT = 3,
    SI_LABEL_SHIFT_MIDDLE = 4,
    SI_LABEL_ALT = 5,
    SI_LABEL_CTRL = 6,
    SI_LABEL_JUMP_OTHER = 7,
    SI_LABEL_JUMP_LEFT = 8
};

// Set on a label's look while a click is held on it.
const int SI_LABEL_LOOK_PRESSED = 32;

class SI_ParmLabel : public UI_HelpFeel
{
public:
    SI_ParmLabel(UI_Look *look, float width, float height);
    ~SI_ParmLabel() override;

    const char *className() const override { return "SI_ParmLabel"; }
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
    void draw(RE_OGLRender *r, int x, int y) override;
    const char *getHelp(const UI_DeviceState &state) override;

    void setMenuValue(UI_Value *v);
    void setDragDropValue(UI_Value *v) { myDragDrop = v; }
    void setVectorValue(UI_Value *v) { myVector = v; }
    void setFieldType(int type) { myFieldType = type; }

    // 1 when the menu value asks for the keyframe-jump button.
    int hasJumpArea() const;
    // The first local pixel x of the jump area.
    int jumpAreaStart();
    int isInJumpArea(int localX);
    int getClickMode() const { return myClickMode; }
    // The menu went away.
    void menuClosed();
    // The value editor went away.
    void editorClosed();
    // The button the labels show their menus through.
    static UI_MenuButton *getMenuButton();
    // The value editor of the middle button, shared by the labels.
    static UI_XCF *getEditor();
    static void resetShared();

private:
    int isOn() const { return myFlags.isSet(UI_FEEL_ARMED); }
    void setOn(int on) { myFlags.set(UI_FEEL_ARMED, on); }
    int modeIsOn() const;
    void sendMenuRequest(int code, UI_Event *event);
    void setLookPressed(int on);
    void openMenu(UI_Event *event);
    void openEditor(UI_Event *event);
    void localPointer(const UI_Event *event, int &x, int &y);

    UI_Value *myVector = nullptr;
    UI_MenuValue *myMenu = nullptr;
    UI_Value *myDragDrop = nullptr;
    int myFieldType = 1;
    uint8_t myPressedInside = 0;
    uint8_t myClickMode = SI_LABEL_NONE;
    uint8_t myDragging = 0;
    uint8_t mySavedOn = 0;
    uint8_t myInJump = 0;
    const char *myJumpHelp;
};
