/*
 * Joins a text display to its scroll bars through one scroll value per axis, given to the display
 * in the constructor and to the bar in build(), so neither knows of the other. The constructors
 * put the display into its row; the first layout() measures it and builds the bars around it. The
 * gadget holds the display by raw pointer, which Row clears when the display leaves, and the
 * destructor deletes the display only if the gadget made it.
 */
#include "si/SI_ScrolledText.h"

#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "si/SI_ScrollBar.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_TextDisplay.h"

namespace {

const int theScrolledPlainLook = 10;
const int theScrolledAttachData = 4;
const char *const theScrolledFontFace = "Courier";
const float theScrolledFontSize = 10.0f;

// The caller owns the result. Each axis needs its own, or the two directions would scroll
// together.
UI_ScrollValue *scrolledNewScrollValue()
{
    return new UI_ScrollValue(0.01f, 0.1f, 0.0f, 1.0f);
}

} // namespace

// A row of the gadget: it holds the display from the start, so that the
// gadget hears when the display leaves it (a display deleted from outside
// leaves its parent first).
class SI_ScrolledText::Row : public UI_Feel
{
public:
    Row(SI_ScrolledText *owner, float spacing)
        : UI_Feel(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL, 0, spacing), myOwner(owner)
    {
    }
    int removeChild(UI_Feel *c) override
    {
        const int removed = UI_Feel::removeChild(c);
        // Only the pointers are compared, so this holds even for a display in the middle of its
        // destruction. In the bar row the test never matches.
        if (c && c == myOwner->myDisplay)
            myOwner->myDisplay = nullptr;
        return removed;
    }

private:
    SI_ScrolledText *myOwner;
};

SI_ScrolledText::SI_ScrolledText(int lines)
    : UI_Feel(SIgetLook(theScrolledPlainLook, nullptr)), myVValue(scrolledNewScrollValue()),
      myHValue(scrolledNewScrollValue()), myRow(new Row(this, 0)),
      myDisplay(new UI_TextDisplay(getLook(), 0, lines, nullptr)),
      myTextFlags(SI_SCROLLEDTEXT_HORIZONTAL)
{
    myDisplay->setVerticalValue(myVValue.get());
    myDisplay->setHorizontalValue(myHValue.get());
    myRow->appendChild(myDisplay);
}

// Without horizontal, myHValue stays null and build() makes no second bar. A null display leaves
// the row empty, and the gadget still gets its vertical bar.
SI_ScrolledText::SI_ScrolledText(UI_TextDisplay *display, int horizontal)
    : myVValue(scrolledNewScrollValue()), myRow(new Row(this, 0)), myDisplay(display),
      myTextFlags(SI_SCROLLEDTEXT_HANDED_IN)
{
    if (horizontal)
    {
        myHValue.reset(scrolledNewScrollValue());
        myTextFlags |= SI_SCROLLEDTEXT_HORIZONTAL;
    }
    if (!myDisplay)
        return;
    if (!myDisplay->getLook())
        myDisplay->setLook(SIgetLook(theScrolledPlainLook, nullptr));
    myDisplay->setVerticalValue(myVValue.get());
    if (myHValue)
        myDisplay->setHorizontalValue(myHValue.get());
    // A display handed in may still sit in another parent, so it leaves that one before joining
    // the row.
    SIdetachPart(myDisplay);
    myRow->appendChild(myDisplay);
}

SI_ScrolledText::~SI_ScrolledText()
{
    // Everything is taken out of its parent before the members are destroyed, since the rows hold
    // plain pointers to parts owned here. The bar row is null unless a horizontal bar was built.
    for (UI_Feel *part : {static_cast<UI_Feel *>(myRow.get()),
                          static_cast<UI_Feel *>(myBarRow.get())})
        SIdetachPart(part);
    if (UI_TextDisplay *display = myDisplay)
    {
        // Cleared first, so that Row::removeChild finds nothing to do when the display is
        // detached. A display handed in outlives the gadget, so it must let go of the scroll
        // values that die here.
        myDisplay = nullptr;
        display->setVerticalValue(nullptr);
        display->setHorizontalValue(nullptr);
        SIdetachPart(display);
        if (!(myTextFlags & SI_SCROLLEDTEXT_HANDED_IN))
            delete display;
    }
    for (UI_Feel *part : {static_cast<UI_Feel *>(myVBar.get()),
                          static_cast<UI_Feel *>(myHBar.get()),
                          myCorner.get()})
        SIdetachPart(part);
    if (myVBar)
        myVBar->setValue(nullptr);
    if (myHBar)
        myHBar->setValue(nullptr);
}

void SI_ScrolledText::build(RE_OGLRender *r)
{
    const float m = getMargin(), s = getSpacing();
    float displayW = -1, displayH = 0;
    if (myDisplay)
    {
        if (!myDisplay->hasFont() && r)
            myDisplay->setFont(r->findFont(theScrolledFontFace, theScrolledFontSize));
        // The width left beside the vertical bar: a gadget 2 wide with margin 0.02 and spacing
        // 0.01 gives 2 - 0.15 - 0.04 - 0.01 = 1.80. With the width unset, the display sizes
        // itself.
        if (getUnitWidth() > 0)
            myDisplay->setSize(getUnitWidth() - theBarSize - 2 * m - s,
                               myDisplay->getUnitHeight());
        myDisplay->setStretch(getStretchX(), getStretchY());
        // Laid out ahead of the gadget's own layout because the bars take their lengths from the
        // measured size.
        myDisplay->layout(r);
        displayW = myDisplay->getUnitWidth();
        displayH = myDisplay->getUnitHeight();
    }
    myVBar.reset(new SI_ScrollBar(theBarSize, displayH, 0));
    myVBar->setValue(myVValue.get());
    myVBar->setStretch(0, getStretchY());
    myVBar->setLayoutType(UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM);
    myVBar->layout(r);
    if (myTextFlags & SI_SCROLLEDTEXT_HORIZONTAL)
    {
        myHBar.reset(new SI_ScrollBar(displayW, theBarSize, 1));
        myHBar->setValue(myHValue.get());
        myHBar->setStretch(getStretchX(), 0);
        myHBar->setLayoutType(UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM);
    }
    myRow->setMargins(0, s);
    myRow->setStretch(getStretchX(), getStretchY());
    // The display has been in the row since construction, so the bar comes after it.
    myRow->appendChild(myVBar.get());
    setLayoutType(UI_LAYOUT_VERTICAL);
    appendChild(myRow.get());
    if (myHBar)
    {
        myBarRow.reset(new Row(this, s));
        myBarRow->setStretch(getStretchX(), 0);
        myBarRow->appendChild(myHBar.get());
        // Fills the place below the vertical bar, so that the horizontal bar ends where the
        // display does.
        myCorner.reset(new UI_Feel(SIgetLook(theScrolledPlainLook, nullptr), theBarSize, theBarSize));
        myBarRow->appendChild(myCorner.get());
        appendChild(myBarRow.get());
    }
}

void SI_ScrolledText::layout(RE_OGLRender *r)
{
    // The vertical bar is made on every build, so it marks that the parts exist; a second build
    // would add the rows again.
    if (!myVBar)
        build(r);
    UI_Feel::layout(r);
}

void SI_ScrolledText::valueChanged(int data)
{
    UI_Value *v = getValue();
    if (data != theScrolledAttachData || !v)
    {
        UI_Feel::valueChanged(data);
        return;
    }
    // The display shows the text; the gadget lets the value go.
    if (myDisplay)
        myDisplay->setValue(v);
    UI_Feel::setValue(nullptr);
}
