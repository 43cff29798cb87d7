/*
 * Builds a parameter gadget from a label and a row of component fields, and passes the values it
 * is given down to those parts. A value bound to SI_Parm goes through valueChanged to the row,
 * which splits a vector into components for its fields and dials. Label, row and jack are tied
 * together by SI_Parm's mode value, while the row keeps a mode of its own that it copies outward;
 * watches on both decide when the slider or the jack is shown. The label and row exist from
 * construction but are attached in the first layout, so the enable value has to be set before
 * that.
 */
#include "si/SI_Parm.h"

#include "si/SI_Button.h"
#include "si/SI_Jacks.h"
#include "si/SI_Look.h"
#include "si/SI_ParmField.h"
#include "si/SI_ParmLabel.h"
#include "si/SI_Parts.h"
#include "ui/UI_Button.h"
#include "ui/UI_ColorRect.h"
#include "ui/UI_Looks.h"
#include "ui/UI_ParmLabelLook.h"
#include "ui/UI_PolarJack.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"

#include <cstring>

namespace {

// Also the size the swatch returns to when an expanded field collapses.
const float theSwatchWidth = 0.5f;
const float theSwatchHeight = 0.22f;
const float theParmSpacing = 0.03f;
const int theParmLayout = UI_LAYOUT_HORIZONTAL | UI_LAYOUT_FAR;      // 34
const int theEnabledLayout = UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER; // 18
const int theRowLayout = UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM;    // 10
static_assert(theParmLayout == 34 && theEnabledLayout == 18 &&
                  theRowLayout == 10,
              "the parameter layouts are the dialog language's codes");

// The direction and narrow label kinds get a plain row: SI_Parm itself adds the jack and picks the
// label width.
int rowStyleOf(int kind)
{
    switch (kind)
    {
    case SI_PARM_ANGLES:
        return SI_ROW_ANGLES;
    case SI_PARM_REVERSED:
        return SI_ROW_REVERSED;
    case SI_PARM_COLOR:
        return SI_ROW_COLOR;
    default:
        return SI_ROW_PLAIN;
    }
}

} // namespace

// --- the component row -----------------------------------------------------

SI_ParmVector::SI_ParmVector(int count, int style, float width, float height)
    : UI_Feel(UIgetLook(10, nullptr), width, height, theRowLayout, 0, 0),
      myMode(-1), myCount(int16_t(count < 1 ? 1 : count)),
      myReversed(style == SI_ROW_REVERSED),
      myModeWatch([this](UI_Event *e) { modeChanged(e); }),
      myParmModeWatch([this](UI_Event *e) { parmModeChanged(e); },
                      [this]() { myParmMode = nullptr; }),
      myStateWatch(nullptr, [this]() { setStateValue(nullptr); }),
      myExpressionWatch(nullptr, [this]() { setExpressionValue(nullptr); })
{
    if (style == SI_ROW_COLOR)
    {
        myColorArea.reset(new UI_Feel(nullptr, theSwatchWidth,
                                      theSwatchHeight));
        myColorArea->flags().set(UI_FEEL_REDRAW_ON_CHANGE, 1);
        // A push button without text in the colour rectangle look, whose
        // colour comes from the bound vector.
        mySwatch.reset(new SI_Button(nullptr, theSwatchWidth, theSwatchHeight,
                                     UI_BUTTON_PUSH, SI_LOOK_COLOR_RECT));
        mySwatchLook = dynamic_cast<UI_ColorRect *>(mySwatch->getLabelLook());
        myColorArea->appendChild(mySwatch.get());
    }
    myFields.resize(size_t(myCount));
    for (int k = myCount - 1; k >= 0; k--)
    {
        SI_ParmField *f = new SI_ParmField(UIgetLook(9, nullptr), 0, 0);
        // In a reversed row of three, field 0 gets index 2 and field 2 gets index 0.
        f->setIndex(componentOf(k));
        if (myCount > 1)
            f->setRow(this);
        myFields[size_t(k)].reset(f);
    }
    // An angle row has a dial after each field.
    if (style == SI_ROW_ANGLES)
        for (int k = 0; k < myCount; k++)
            myJacks.emplace_back(new SI_AngleJack());
    // Only a single component has a slider. It is created here but stays unattached until
    // showSlider adds it to the row.
    if (myCount == 1)
    {
        mySlider.reset(new UI_Slider(UIgetLook(4, nullptr), 0, 0, true));
        mySlider->thumbLook = UIgetLook(5, nullptr);
        mySlider->setThumbSize(0.02f);
    }
    // Field 0 alone is given the row's mode value; modeChanged reacts when that value changes.
    myModeWatch.watch(&myMode);
    myFields[0]->setRowModeValue(&myMode);
    // Nine components wrap after three, to read as 3 by 3; other counts wrap after four, so 16
    // plain fields make 4 by 4.
    setPerLine(myCount == 9 ? 3 : 4);
}

// Parts are detached while they all still exist, then freed, so the row holds no deleted child.
// The borrowed look pointer is cleared before the swatch button that owns the look, and the swatch
// goes before the area that contains it.
SI_ParmVector::~SI_ParmVector()
{
    for (auto &f : myFields)
        SIdetachPart(f.get());
    for (auto &j : myJacks)
        SIdetachPart(j.get());
    SIdetachPart(mySlider.get());
    SIdetachPart(myColorArea.get());
    myFields.clear();
    myJacks.clear();
    mySlider.reset();
    mySwatchLook = nullptr;
    mySwatch.reset();
    myColorArea.reset();
}

// Maps a position in the row to a vector component: with three reversed fields, 0, 1, 2 become 2,
// 1, 0. Fields, dials, expressions and states must all use this mapping, or a field would show one
// component and edit the expression of another.
int SI_ParmVector::componentOf(int k) const
{
    return myReversed ? myCount - 1 - k : k;
}

void SI_ParmVector::setFieldType(int type)
{
    for (auto &f : myFields)
        f->setFieldType(type);
}

// The range reaches the slider alone; in a row of several components the call has no effect.
void SI_ParmVector::setRange(float lo, float hi)
{
    if (mySlider)
        mySlider->setRange(lo, hi);
}

// The vector is borrowed. Setting the same one again is skipped, but null always runs through,
// because the watch's second callback passes null here to clear the pointer and every field's
// expression.
void SI_ParmVector::setExpressionValue(UI_Vector *v)
{
    if (v == myExpression && v)
        return;
    myExpression = v;
    myExpressionWatch.watch(v);
    for (int k = 0; k < myCount; k++)
        myFields[size_t(k)]->setExpressionValue(
            v ? v->getComponent(componentOf(k)) : nullptr);
}

// Follows the same rules as setExpressionValue: borrowed, repeats skipped, null clears all fields.
void SI_ParmVector::setStateValue(UI_Vector *v)
{
    if (v == myState && v)
        return;
    myState = v;
    myStateWatch.watch(v);
    for (int k = 0; k < myCount; k++)
        myFields[size_t(k)]->setStateValue(
            v ? v->getComponent(componentOf(k)) : nullptr);
}

// A value that is not a UI_MenuValue reaches the fields as null.
void SI_ParmVector::setMenuValue(UI_Value *v)
{
    for (auto &f : myFields)
        f->setMenuValue(dynamic_cast<UI_MenuValue *>(v));
}

void SI_ParmVector::setDragDropValue(UI_Value *v)
{
    for (auto &f : myFields)
        f->setDragDropValue(v);
}

void SI_ParmVector::setColorValue(UI_Value *v)
{
    if (mySwatch)
        mySwatch->setValue(v);
}

// The value is borrowed; the watch's second callback sets the pointer back to null, and
// modeChanged tests it before use.
void SI_ParmVector::setParmModeValue(UI_Value *v)
{
    myParmMode = v;
    myParmModeWatch.watch(v);
}

int SI_ParmVector::isEditing() const
{
    for (const auto &f : myFields)
        if (f->getKeyboardFocus() == f.get())
            return 1;
    return 0;
}

int SI_ParmVector::isSliderShown() const
{
    return mySlider && mySlider->getParentFeel() == this;
}

// Acts on reason 4 with a value present and spreads that value over the parts. The row then drops
// its own value, so getValue is null afterwards and a further call without a new value ends at the
// first test.
void SI_ParmVector::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (reason != 4 || !v)
        return;
    UI_Vector *vec = v->isVector() ? static_cast<UI_Vector *>(v) : nullptr;
    if (myColorArea)
    {
        myColorArea->setValue(v);
        if (mySwatchLook)
            mySwatchLook->setValue(v);
    }
    // A vector gives each field its component. A plain value goes whole to field 0, and the other
    // fields are cleared.
    for (int k = 0; k < myCount; k++)
        myFields[size_t(k)]->setValue(
            vec ? vec->getComponent(componentOf(k)) : (k == 0 ? v : nullptr));
    for (size_t k = 0; k < myJacks.size(); k++)
        myJacks[k]->setValue(vec ? vec->getComponent(componentOf(int(k)))
                                 : (k == 0 ? v : nullptr));
    if (mySlider)
        mySlider->setValue(vec ? vec->getComponent(0) : v);
    // The parts hold the value; the row does not.
    UI_Feel::setValue(nullptr);
}

// on must be exactly 0 or 1, since it is compared with isSliderShown, which answers 0 or 1.
// Another non-zero number would attach a slider that is already attached.
void SI_ParmVector::showSlider(int on)
{
    if (!mySlider || isSliderShown() == on)
        return;
    SI_ParmField *f0 = myFields[0].get();
    if (on)
    {
        appendChild(mySlider.get());
        mySlider->setStretch(getStretchX(), getStretchY());
        // While the slider is shown it takes the horizontal stretch and the field gives its own
        // up; hiding the slider hands it back.
        f0->setStretch(0, getStretchY());
    }
    else
    {
        removeChild(mySlider.get());
        f0->setStretch(getStretchX(), getStretchY());
    }
}

// Carries the row's mode out to the parameter's mode value, then adjusts the slider and the
// layout. A change whose source is the row itself is ignored.
void SI_ParmVector::modeChanged(UI_Event *event)
{
    if (event->source == this)
        return;
    const int mode = myMode.getInt();
    // The copy is announced with the row as its source, which parmModeChanged ignores; otherwise
    // it would be taken for a toggle by the label. An equal mode is not announced again.
    if (myParmMode && myParmMode->getInt() != mode)
    {
        myParmMode->setValue(mode);
        myParmMode->changed(this);
    }
    // Modes below 1, including the initial -1, show the slider, and 1 or above hides it. It stays
    // as it is while a field is being edited, and before the first layout, which makes the same
    // choice itself.
    if (mySlider && !isEditing() && getChildCount() > 0)
        showSlider(mode < 1);
    setLayoutValid(0);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE, 1);
}

// Changes made by the row or one of its fields are already known here and are dropped. What
// remains came from outside the row.
void SI_ParmVector::parmModeChanged(UI_Event *event)
{
    if (event->source == this)
        return;
    for (const auto &f : myFields)
        if (event->source == f.get())
            return;
    // The label toggled the parameter: the owner decides through field 0.
    myFields[0]->sendStateRequest(SI_PARM_REQ_TOGGLE);
}

// Gives one field the area of the whole row, or puts it back. At most one field is expanded at a
// time, which is why a single saved rectangle is enough.
void SI_ParmVector::expandField(SI_ParmField *field, int on)
{
    if (on)
    {
        if (myExpanded == field)
            return;
        // The earlier field must collapse before the rectangle is saved below, as collapsing it
        // reads that same rectangle.
        if (myExpanded)
            expandField(myExpanded, 0);
        for (const auto &f : myFields)
            if (f.get() != field)
                f->setOpen(0);
        mySavedRect[0] = field->getUnitX();
        mySavedRect[1] = field->getUnitY();
        mySavedRect[2] = field->getUnitWidth();
        mySavedRect[3] = field->getUnitHeight();
        // The release of the press that expanded the field is measured
        // where the field was.
        UI_InputField::setReleaseOffset(-field->getX(), -field->getY());
        field->setPosition(0, 0);
        field->setSize(getUnitWidth(), getUnitHeight());
        if (myColorArea)
        {
            // The swatch is shrunk rather than removed, so the order of the children is kept for
            // the collapse.
            myColorArea->setSize(0.001f, 0.001f);
            mySwatch->setSize(0.001f, 0.001f);
        }
        myExpanded = field;
    }
    else
    {
        // Collapsing a field that is not the expanded one does nothing, so a repeated call cannot
        // apply an outdated rectangle.
        if (myExpanded != field)
            return;
        // The other fields take the row's own state: if the row was closed meanwhile, they stay
        // closed.
        for (const auto &f : myFields)
            if (f.get() != field)
                f->setOpen(isOpen());
        field->setPosition(mySavedRect[0], mySavedRect[1]);
        field->setSize(mySavedRect[2], mySavedRect[3]);
        if (myColorArea)
        {
            myColorArea->setSize(theSwatchWidth, theSwatchHeight);
            mySwatch->setSize(theSwatchWidth, theSwatchHeight);
        }
        myExpanded = nullptr;
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE, 1);
    }
}

void SI_ParmVector::layout(RE_OGLRender *r)
{
    if (getChildCount() == 0)
    {
        // Two pixels between the parts; a row laid out without a renderer
        // takes a fixed 0.02 UI units.
        setMargins(getMargin(), r ? 2.0f / float(UIpixelsPerUnit(r)) : 0.02f);
        if (myColorArea)
            appendChild(myColorArea.get());
        // The order of attachment is the order on screen: swatch, then each field followed by its
        // dial in angle rows, and the slider last.
        for (size_t k = 0; k < myFields.size(); k++)
        {
            SI_ParmField *f = myFields[k].get();
            f->setStretch(getStretchX(), getStretchY());
            appendChild(f);
            if (k < myJacks.size())
                appendChild(myJacks[k].get());
        }
        if (mySlider && myMode.getInt() < 1)
            showSlider(1);
    }
    UI_Feel::layout(r);
}

// --- the parameter gadget --------------------------------------------------

SI_Parm::SI_Parm(int count, const char *label, int kind, float width,
                 float height)
    : UI_Feel(UIgetLook(10, nullptr), width, height, theParmLayout, 0, 0),
      myMode(0), myModeWatch([this](UI_Event *e) { modeChanged(e); }),
      myCount(count < 1 ? 1 : count), myKind(kind)
{
    // An empty label counts as none: no look is made and the label part is narrower.
    const bool hasText = label && *label;
    if (hasText)
    {
        UI_Text *look = new UI_ParmLabelLook(label, UI_JUSTIFY_LEFT);
        look->setBackground(UI_Looks::getColor(UI_BACKGROUND_COLOR));
        look->setNoWrap(1);
        myLabelLook.reset(look);
    }
    const float labelWidth =
        !hasText ? 0.5f : (kind == SI_PARM_NARROW_LABEL ? 1.0f : 1.5f);
    myLabel.reset(new SI_ParmLabel(myLabelLook.get(), labelWidth, 0));
    // Label and row share this one mode value, so a change made by the label reaches the row's
    // parmModeChanged.
    myLabel->setValue(&myMode);
    myRow.reset(new SI_ParmVector(myCount, rowStyleOf(kind), 0, 0));
    myRow->setParmModeValue(&myMode);
    // Only a direction parameter watches the mode here, because modeChanged does nothing but add
    // or remove the jack.
    if (kind == SI_PARM_DIRECTION)
    {
        myJack.reset(new UI_PolarJack(UIgetLook(30, nullptr), -1, -1, nullptr));
        myModeWatch.watch(&myMode);
    }
    setMargins(0, theParmSpacing);
}

int SI_Parm::isJackShown() const
{
    return myJack && myJack->getParentFeel() != nullptr;
}

void SI_Parm::modeChanged(UI_Event *)
{
    if (!myJack || getChildCount() == 0 || myRow->isEditing())
        return;
    // With an enable toggle the parts live in the inner row, so the jack has to be added there.
    // Removal asks the jack for its actual parent.
    UI_Feel *holder = myEnableRow ? myEnableRow.get() : this;
    const int show = myMode.getInt() == 0;
    if (show && !isJackShown())
        holder->appendChild(myJack.get());
    else if (!show && isJackShown())
        myJack->getParentFeel()->removeChild(myJack.get());
    setLayoutValid(0);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE, 1);
}

SI_Parm::~SI_Parm()
{
    // Parts that were never made are null in this list.
    for (UI_Feel *f : {static_cast<UI_Feel *>(myJack.get()),
                       static_cast<UI_Feel *>(myToggle.get()),
                       myEnableRow.get(),
                       static_cast<UI_Feel *>(myLabel.get()),
                       static_cast<UI_Feel *>(myRow.get())})
        SIdetachPart(f);
    // The look belongs to this gadget, not to the label, so the label must release it before it is
    // freed.
    myLabel->setLook(nullptr);
    myLabelLook.reset();
    myToggle.reset();
    myEnableRow.reset();
    myJack.reset();
    myLabel.reset();
    myRow.reset();
}

void SI_Parm::setFieldType(int type)
{
    myRow->setFieldType(type);
    myLabel->setFieldType(type);
}

void SI_Parm::setRange(float lo, float hi) { myRow->setRange(lo, hi); }

// A value that is not a vector arrives as null and clears the expressions; setStateValue treats
// states the same way.
void SI_Parm::setExpressionValue(UI_Value *v)
{
    myRow->setExpressionValue(dynamic_cast<UI_Vector *>(v));
}

void SI_Parm::setStateValue(UI_Value *v)
{
    myRow->setStateValue(dynamic_cast<UI_Vector *>(v));
}

void SI_Parm::setMenuValue(UI_Value *v)
{
    myLabel->setMenuValue(v);
    myRow->setMenuValue(v);
}

void SI_Parm::setDragDropValue(UI_Value *v)
{
    myRow->setDragDropValue(v);
    myLabel->setDragDropValue(v);
}

void SI_Parm::setColorValue(UI_Value *v) { myRow->setColorValue(v); }

// Binds the new value to the row, jack and label. Once the enable row exists it holds the value in
// the gadget's place; before the first layout the value stays here and layout moves it.
void SI_Parm::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (reason != 4 || !v)
        return;
    myRow->setValue(v);
    if (myJack)
        myJack->setValue(v);
    myLabel->setVectorValue(v);
    if (myEnableRow)
    {
        myEnableRow->setValue(v);
        UI_Feel::setValue(nullptr);
    }
}

void SI_Parm::layout(RE_OGLRender *r)
{
    if (getChildCount() == 0)
    {
        if (myLabelLook)
            myLabelLook->setJustify((getLayoutType() & UI_LAYOUT_VERTICAL)
                                        ? UI_JUSTIFY_LEFT | UI_JUSTIFY_BOTTOM
                                        : UI_JUSTIFY_LEFT);
        UI_Feel *holder = this;
        if (myEnable)
        {
            UI_Look *look = UIgetLook(56, nullptr);
            if (UI_Text *t = dynamic_cast<UI_Text *>(look))
                t->setMargins(0, 0.02f);
            myToggle.reset(new UI_Button(look, UI_BUTTON_TOGGLE, -1, -1));
            myToggle->setValue(myEnable);
            // Laid out at once because its width is needed below to size the label.
            myToggle->layout(r);
            appendChild(myToggle.get());
            // The inner row inherits the gadget's layout and spacing, so both must be read before
            // the calls below replace them with those for toggle and inner row.
            myEnableRow.reset(new UI_Feel(nullptr, -1, -1, getLayoutType(),
                                          0, getSpacing()));
            myEnableRow->setStretch(1, 0);
            setLayoutType(theEnabledLayout);
            setMargins(0, 0);
            appendChild(myEnableRow.get());
            float toggleWidth = myToggle->getUnitWidth();
            // The label gives up the toggle's width, so toggle and label together take 1.5: a
            // toggle 0.2 wide leaves 1.3. A width that is not positive counts as 0.
            float labelWidth = 1.5f - (toggleWidth > 0 ? toggleWidth : 0);
            myLabel->setSize(labelWidth, myLabel->getUnitHeight());
            if (UI_Value *v = getValue())
            {
                myEnableRow->setValue(v);
                UI_Feel::setValue(nullptr);
            }
            holder = myEnableRow.get();
        }
        holder->appendChild(myLabel.get());
        // Set before the row's first layout, which copies the row's stretch to its fields.
        myRow->setStretch(1, 1);
        holder->appendChild(myRow.get());
        // The same rule as in modeChanged, which does nothing until children are attached, so the
        // starting mode is applied here.
        if (myJack && myMode.getInt() == 0)
            holder->appendChild(myJack.get());
        setLayoutValid(0);
    }
    UI_Feel::layout(r);
}
