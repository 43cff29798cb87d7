// The notifier window of the interface: a small modal window titled
// "Confirm.." with a message and a row of buttons. It opens with its
// default button under the pointer, takes all input until it is answered,
// plays a sound by severity and writes the index of the pressed button
// into its answer value; a negative answer opens it again. A fatal notice
// ends the program once it is answered, or when it is destroyed while
// shown.
#pragma once

#include "ui/NT_Window.h"
#include "ui/UI_Value.h"

#include <memory>
#include <vector>

class SI_Button;
class SI_ButtonStrip;
class UI_Label;
class UI_Look;

enum SI_Severity {
    SI_SEVERITY_MESSAGE = 0,
    SI_SEVERITY_WARNING = 1,
    SI_SEVERITY_ERROR = 2,
    SI_SEVERITY_FATAL = 3
};

class SI_Confirm : public NT_Window {
public:
    // answer may be null: the window's own value (holding the text) then
    // takes the answer when it opens.
    SI_Confirm(UI_Value *answer, const char *text, int severity);
    ~SI_Confirm() override;
    const char *className() const override { return "SI_Confirm"; }

    void setMessage(const char *text);
    void setMessageFormatted(const char *format, ...)
        __attribute__((format(printf, 2, 3)));
    const char *getMessage() const;
    // A push button at the right end of the row; answers isDefault.
    int addButton(const char *label, int isDefault);
    void addToggle(const char *label, UI_Value *value);
    // Stores the severity; a notice that shows gets the grey background
    // back on its window and its toggles.
    void setSeverity(int severity);
    int getSeverity() const { return mySeverity; }
    // Binds the answer value (the window leaves the old one).
    void setAnswerValue(UI_Value *answer);
    UI_Value *getAnswerValue() const { return myAnswer; }
    int getButtonCount() const;
    SI_Button *getButton(int i) const;
    SI_Button *getDefaultButton() const { return myDefault; }
    int isModal() const { return myModal; }

    void doOpen() override;
    void doClose() override;
    // The notifier's margins, the message in the notifier font on the
    // list-title colour, sizes computed afresh while it is closed.
    void layout(RE_OGLRender *r) override;
    // A value bound to the window becomes its answer value; the window
    // keeps no bound value of its own.
    void setValue(UI_Value *v) override;
    void keyPressed(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    // The notice takes down its own parts (a dialog that built it destroys
    // it as a tree): its destructor lets go of them in order.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    // Where a window of w × h pixels goes so that the anchor (window
    // pixels) lies under the pointer (screen pixels, y upward unless
    // yDown): never past the left and bottom edges and at least 5 pixels
    // inside the right and top ones.
    static void placeUnderPointer(int pointerX, int pointerY, int anchorX,
                                  int anchorY, int w, int h, int screenW,
                                  int screenH, int yDown, int &x, int &y);
    static void setGreyBackground(UI_Look *look);
    // How a fatal notice ends the program: start-up installs the
    // program's exit (SIinstall), tests a recorder; null is the program's
    // exit as well.
    static void setExitHook(void (*hook)(int status));
    static void (*getExitHook())(int status);

private:
    void onAnswer(UI_Event *event);
    void releaseDefault(UI_Event *event);
    void ensureMessage();
    void capMessageWidth(RE_OGLRender *r);

    std::unique_ptr<UI_Value> myOwn;
    UI_Value *myAnswer = nullptr;
    SI_Button *myDefault = nullptr;
    SI_ButtonStrip *myStrip = nullptr;
    UI_Feel *myRow = nullptr;
    std::unique_ptr<UI_Label> myLabel;
    UI_Feel *myMessageFeel = nullptr;
    UI_Feel *myExtrasBox = nullptr;
    // The toggles of the extras box (the box owns them).
    std::vector<SI_Button *> myExtras;
    std::vector<SI_Button *> myButtons;
    std::unique_ptr<UI_Look> myWindowLook;
    int mySeverity;
    int myModal = 0;
    int myManagerTimer = 0;
};
