#include "ui/UI_FloaterInputField.h"

#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"

namespace {

// The look's background shows this much brighter while pressed.
const float thePressedBrightness = 1.2f;

} // namespace

UI_FloaterInputField::UI_FloaterInputField(UI_Look *look, float width,
                                           float height)
    : UI_InputField(look, width, height)
{
    drawFlags &= ~0x1u;
}

void UI_FloaterInputField::beginPress(UI_Event *event)
{
    drawFlags |= 0x1u;
    UI_InputField::beginPress(event);
}

void UI_FloaterInputField::keyboardFocusLost(UI_Feel *next)
{
    UI_InputField::keyboardFocusLost(next);
    requestRedraw(UI_REDRAW_NOW, 1);
    drawFlags &= ~0x1u;
}

void UI_FloaterInputField::valueChanged(int reason)
{
    UI_InputField::valueChanged(reason);
    // The text may have another width: the sizes nobody set are fitted
    // again.
    myRefitting = true;
    setSize(myGivenW > 0 ? myGivenW : 0, myGivenH > 0 ? myGivenH : 0);
    myFlags.set(UI_FEEL_LAYOUT_VALID, 0);
    layout(getRenderer());
    myRefitting = false;
}

void UI_FloaterInputField::setSize(float w, float h)
{
    if (!myRefitting)
    {
        myGivenW = w;
        myGivenH = h;
    }
    UI_InputField::setSize(w, h);
}

RE_OGLFont *UI_FloaterInputField::getFont(RE_OGLRender *r)
{
    // The field's one font: a font set on the field is kept, else the
    // button font is found once.
    if (!fontField() && r)
        setFont(findResourceFont(r, "ButtonFont", "ButtonFontSize"));
    return fontField();
}

int UI_FloaterInputField::fittedTextWidth(RE_OGLRender *r)
{
    const int ppu = UIpixelsPerUnit(r);
    RE_OGLFont *f = getFont(r);
    int w;
    if (getFieldType() == UI_INPUT_TEXT && getTextLength() > 0)
        w = f ? f->getStringWidth(getText()) : getTextLength() * ppu / 2;
    else if (getFieldType() == UI_INPUT_TEXT)
        w = UIroundPixels(float(ppu) * 0.5f);
    else
        w = f ? f->getStringWidth("-88.888") : 7 * ppu / 2;
    return w < theMinTextWidth ? theMinTextWidth : w;
}

void UI_FloaterInputField::defaultSize(RE_OGLRender *r)
{
    const float ppu = float(UIpixelsPerUnit(r));
    RE_OGLFont *f = getFont(r);
    int w = fittedTextWidth(r);
    int h = f ? f->getHeight() : int(ppu) / 4;
    float uw = getUnitWidth(), uh = getUnitHeight();
    if (uw <= 0 || uh <= 0)
    {
        bool was = myRefitting;
        myRefitting = true;
        setSize(uw > 0 ? uw : float(w + 4) / ppu,
                uh > 0 ? uh : float(h + 4) / ppu);
        myRefitting = was;
    }
    invalidatePixels();
}

void UI_FloaterInputField::draw(RE_OGLRender *r, int x, int y)
{
    // The help popup's own drawing: the field stays as it is under it.
    if (isOpen() && drawHelpPopupOnly(r, x, y))
        return;
    UI_Look *look = getLook();
    const int pressed = myFlags.isSet(UI_FEEL_ARMED);
    UT_Color saved;
    if (pressed && look)
    {
        saved = look->getBackground();
        UT_Color bright = saved;
        bright *= thePressedBrightness;
        look->setBackground(bright);
    }
    if (pressed)
        // Editing: the field's own drawing, with selection and cursor.
        UI_InputField::draw(r, x, y);
    else if (drawPreparation(r, x, y))
    {
        RE_OGLFont *font = getFont(r);
        if (r && font && getTextLength() > 0)
        {
            // Plain text in the look's foreground, like a label.
            r->setFont(font);
            r->setTextPosition(
                short(x + textOffset() + 3),
                short(y + (getHeight() - font->getHeight()) / 2 +
                      font->getDescent()));
            r->setColor(look ? look->getForeground() : UT_Color(), 1.0f);
            r->putString(getText());
        }
        drawLadderAndFinish(r, x, y);
    }
    if (pressed && look)
        look->setBackground(saved);
}
