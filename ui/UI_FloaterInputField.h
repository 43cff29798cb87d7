// An input field that reads as plain text until it is clicked: only then
// does it show the field's background and edit like a normal field; when
// the keyboard leaves it, it looks like a label again. It fits its size to
// its text whenever its value changes, and writes with the button font.
#pragma once

#include "ui/UI_InputField.h"

class UI_FloaterInputField : public UI_InputField
{
public:
    // The smallest text width in pixels.
    static const int theMinTextWidth = 40;

    UI_FloaterInputField(UI_Look *look, float width = -1, float height = -1);

    const char *className() const override { return "UI_FloaterInputField"; }
    void beginPress(UI_Event *event) override;
    void keyboardFocusLost(UI_Feel *next) override;
    void valueChanged(int reason) override;
    // A size set from outside is kept when the text changes.
    void setSize(float w, float h) override;
    RE_OGLFont *getFont(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void draw(RE_OGLRender *r, int x, int y) override;

    // The width in pixels the text asks for, before the padding.
    int fittedTextWidth(RE_OGLRender *r);

private:
    float myGivenW = -1, myGivenH = -1;
    bool myRefitting = false;
};
