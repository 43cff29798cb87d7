// The feel that carries a help text: it watches the pointer while it hovers
// and owns the program's single help popup, a label feel attached to the
// gadget whose help is on display.
#pragma once

#include "ui/UI_Feel.h"

#include <string>

class UI_Label;

class UI_HelpFeel : public UI_Feel
{
public:
    UI_HelpFeel(UI_Look *look = nullptr, float width = -1, float height = -1,
                int layoutType = UI_LAYOUT_FREE, float margin = 0,
                float spacing = 0);
    ~UI_HelpFeel() override;

    const char *className() const override { return "UI_HelpFeel"; }
    void objectDeleted(UI_Object *gone) override;
    void beginLocate(UI_Event *event) override;
    void locate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    int drawsPlainly() const override;

    virtual const char *setHelp(const char *text);
    // The help for a pointer position; gadgets with parts answer per part.
    virtual const char *getHelp(const UI_DeviceState &state);
    // 1 when help is on and getHelp answers a text for the state.
    virtual int hasHelp(const UI_DeviceState &state);
    float getHelpDelay() const { return myHelpDelay; }
    int isHelpShown() const { return myHelpShown; }

    void showHelp();
    void hideHelp(int startRecent);
    void erasePopup(UI_Feel *popup);
    static void cancelHelp();
    static void setHelpEnabled(int on);
    // The help feels of the help state, for tests and the window.
    static UI_HelpFeel *getShownFeel();
    static UI_HelpFeel *getRecentFeel();
    static UI_Feel *getPopupFeel();
    static const UI_DeviceState &getLastPointerState();
    // Forgets the help state (the popup stays for the program's life).
    static void resetState();

protected:
    // 0 while showHelp redraws this feel at once: its draw shows only the
    // help popup then.
    int drawsLookNow() const;
    // For gadgets that draw themselves: while showHelp redraws this feel
    // at once, draws only the help popup and answers 1 (the gadget draws
    // nothing else); otherwise answers 0.
    int drawHelpPopupOnly(RE_OGLRender *r, int x, int y);
    // The children, the help popup among them while it is on display (the
    // popup is disabled between drawings so that it never takes events).
    void drawChildrenWithHelp(RE_OGLRender *r, int x, int y);

private:
    void recentExpired(UI_Event *);

    float myHelpDelay;
    std::string myHelp;
    bool myHasHelp;
    // Whether this feel's popup is on display. Kept apart from the feel
    // flags: their bit 0x2000 already means "pickable without a pressed
    // button" to the pick drawing.
    bool myHelpShown;
};
