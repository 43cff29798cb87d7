#include "si/SI_Confirm.h"

#include "render/RE_OGLFont.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "ui/UI_ButtonStrip.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_Window.h"
#include "util/UT_Color.h"
#include "util/UT_Exit.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

const UT_Color theConfirmGrey5(UT_Color::RGB, 0.5f, 0.5f, 0.5f);
const UT_Color theConfirmGrey7(UT_Color::RGB, 0.7f, 0.7f, 0.7f);
const UT_Color theConfirmGrey8(UT_Color::RGB, 0.8f, 0.8f, 0.8f);
const UT_Color theConfirmBlack(UT_Color::RGB, 0, 0, 0);

// The narrowest a button of the notice may be, in UI units.
const float theLeastButtonWidth = 0.75f;

// Layout codes: vertical and horizontal containers.
const int theConfirmVertical = 1;
const int theConfirmHorizontal = 2;

void (*theConfirmExit)(int) = nullptr;

void confirmExit(int status)
{
    if (theConfirmExit)
        theConfirmExit(status);
    else
        UTexit(status);
}

} // namespace

SI_Confirm::SI_Confirm(UI_Value *answer, const char *text, int severity)
    : NT_Window("Confirm.."), myOwn(new UI_Value(text ? text : "")),
      mySeverity(severity)
{
    setLayoutType(theConfirmVertical);
    setAnswerValue(answer);
}

SI_Confirm::~SI_Confirm()
{
    if (isOpen()) {
        // Destroying a shown notice closes it; a fatal one unanswered still
        // ends the program, with the code of a fatal end.
        myModal = 0;
        if (UI_Manager *m = getManager())
            m->pushGrab(this, 0);
        NT_Window::doClose();
        if (mySeverity == SI_SEVERITY_FATAL)
            confirmExit(1);
    }
    if (myManagerTimer)
        if (UI_Manager *m = getManager())
            m->removeTimer(this);
    if (myAnswer)
        myAnswer->removeInterest(this);
    for (SI_Button *b : myButtons)
        b->setValue(nullptr);
    setLook(nullptr);
    if (myExtrasBox)
        myExtrasBox->destroy();
    if (myRow)
        myRow->destroy();
    if (myMessageFeel)
        myMessageFeel->destroy();
}

void SI_Confirm::setGreyBackground(UI_Look *look)
{
    if (look)
        look->setBackground(theConfirmGrey5);
}

void SI_Confirm::setExitHook(void (*hook)(int)) { theConfirmExit = hook; }
void (*SI_Confirm::getExitHook())(int) { return theConfirmExit; }

// Message and buttons ---------------------------------------------------------------

void SI_Confirm::ensureMessage()
{
    if (!myLabel)
        setMessage(myOwn->getString());
}

void SI_Confirm::setMessage(const char *text)
{
    if (myLabel) {
        myLabel->setText(text ? text : "");
        return;
    }
    myLabel.reset(new UI_Label(text ? text : "", 4));
    myLabel->setBorderStyle(1);
    myLabel->setBackground(theConfirmGrey7);
    myLabel->setMargins(0.1f, 0.1f);
    myMessageFeel = new UI_Feel(myLabel.get());
    // The message comes first, above the buttons.
    if (getChildCount() > 0) {
        UI_Feel *first = getChild(0);
        replaceChild(first, myMessageFeel, 1);
        appendChild(first);
    } else {
        appendChild(myMessageFeel);
    }
}

void SI_Confirm::setMessageFormatted(const char *format, ...)
{
    char buffer[8192] = "";
    if (format) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(buffer, sizeof(buffer), format, ap);
        va_end(ap);
    }
    setMessage(buffer);
    if (isOpen()) {
        myMessageFeel->setSize(0, 0);
        setSize(0, 0);
        layout(getRenderer());
    }
}

const char *SI_Confirm::getMessage() const
{
    return myLabel ? myLabel->getFixedText() : myOwn->getString();
}

int SI_Confirm::addButton(const char *label, int isDefault)
{
    ensureMessage();
    SI_Button *b = new SI_Button(label, UI_BUTTON_PUSH, isDefault ? 53 : 54,
                                 0.05f, 0.05f);
    // A short label still gives a button wide enough to hit.
    if (RE_OGLRender *r = getRenderer()) {
        b->defaultSize(r);
        if (b->getUnitWidth() < theLeastButtonWidth)
            b->setSize(theLeastButtonWidth, b->getUnitHeight());
    }
    if (!myStrip) {
        // The empty feel takes the room the message leaves along the row,
        // so the buttons sit at the right.
        UI_Feel *gap = new UI_Feel();
        gap->setLayoutType(theConfirmHorizontal);
        gap->setStretch(1, 0);
        myStrip = new SI_ButtonStrip(UI_STRIP_PLAIN, theConfirmHorizontal);
        myStrip->setLook(nullptr);
        myStrip->setMargins(0, myStrip->getSpacing());
        myRow = new UI_Feel();
        myRow->setLayoutType(theConfirmHorizontal);
        myRow->setStretch(1, 0);
        myRow->appendChild(gap);
        myRow->appendChild(myStrip);
        // The row goes above the extras box when there is one.
        if (myExtrasBox) {
            replaceChild(myExtrasBox, myRow, 1);
            appendChild(myExtrasBox);
        } else {
            appendChild(myRow);
        }
    }
    // Pressing writes the button's index into the answer.
    b->setAssignedValue(new UI_Value(int(myButtons.size())));
    myButtons.push_back(b);
    myStrip->appendChild(b);
    if (myAnswer)
        b->setValue(myAnswer);
    if (isDefault)
        myDefault = b;
    return isDefault;
}

void SI_Confirm::addToggle(const char *label, UI_Value *value)
{
    SI_Button *t = new SI_Button(label, UI_BUTTON_TOGGLE, 56, 0.0f, 0.0f);
    t->setValue(value);
    setGreyBackground(t->getLabelLook());
    myExtras.push_back(t);
    if (!myExtrasBox) {
        myExtrasBox = new UI_Feel();
        myExtrasBox->setLayoutType(theConfirmVertical);
        appendChild(myExtrasBox);
    }
    myExtrasBox->appendChild(t);
}

void SI_Confirm::setSeverity(int severity)
{
    mySeverity = severity;
    if (!isOpen())
        return;
    setGreyBackground(getLook());
    for (SI_Button *t : myExtras)
        setGreyBackground(t->getLabelLook());
}

int SI_Confirm::getButtonCount() const { return int(myButtons.size()); }

SI_Button *SI_Confirm::getButton(int i) const
{
    return i >= 0 && i < int(myButtons.size()) ? myButtons[size_t(i)]
                                               : nullptr;
}

void SI_Confirm::setAnswerValue(UI_Value *answer)
{
    if (myAnswer == answer)
        return;
    if (myAnswer)
        myAnswer->removeInterest(this);
    myAnswer = answer;
    if (myAnswer)
        myAnswer->addInterest(
            this, static_cast<UI_EventMethod>(&SI_Confirm::onAnswer));
    for (SI_Button *b : myButtons)
        b->setValue(myAnswer);
}

void SI_Confirm::setValue(UI_Value *v)
{
    NT_Window::setValue(nullptr);
    setAnswerValue(v);
}

void SI_Confirm::layout(RE_OGLRender *r)
{
    if (getMargin() == 0)
        setMargins(0.2f, 0.1f);
    ensureMessage();
    // The notifier font of the resources, through the look factory that
    // every look takes its resource fonts from.
    if (RE_OGLFont *font = UI_Looks::getFont("NotifierFont", "NotifierFontSize"))
        myLabel->setFont(font);
    myLabel->setBackground(UI_Looks::getColor("ListTitleColor"));
    if (!isOpen()) {
        myMessageFeel->setSize(0, 0);
        setSize(0, 0);
        if (r)
            capMessageWidth(r);
    }
    NT_Window::layout(r);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE);
}

// The message's preferred width grows until no word of it has to be
// split, up to the screen's width: a long path or name would make the box
// as wide as the screen and push its buttons off it. Past half the screen
// the message takes the whole units of that half, as tall as its lines
// wrapped there; the text look splits a word too long for the width where
// it draws, as it does here.
void SI_Confirm::capMessageWidth(RE_OGLRender *r)
{
    const int ppu = UIpixelsPerUnit(r);
    float w = 0, h = 0;
    myLabel->getPreferredSize(r, &w, &h);
    const int mostUnits = ppu > 0 ? UIscreenWidth(r) / 2 / ppu : 0;
    if (mostUnits <= 0 || w <= float(mostUnits))
        return;
    const int border = UI_Look::getBorderWidth(myLabel->getBorderStyle());
    const int edgeX = 2 * (border + myLabel->getMarginX());
    const int edgeY = 2 * (border + myLabel->getMarginY());
    std::string text = myLabel->getText() ? myLabel->getText() : "";
    int lines = 1;
    myLabel->wrapText(text, mostUnits * ppu - edgeX, &lines);
    RE_OGLFont *font = myLabel->getFont();
    const int lineHeight = font ? font->getHeight() : 0;
    myMessageFeel->setSize(float(mostUnits),
                           float(lines * lineHeight + edgeY) / float(ppu));
}

void SI_Confirm::objectDeleted(UI_Object *gone)
{
    if (gone == myAnswer)
        myAnswer = nullptr;
    NT_Window::objectDeleted(gone);
}

// Opening, answering, closing ------------------------------------------------------

void SI_Confirm::placeUnderPointer(int px, int py, int ax, int ay, int w,
                                   int h, int screenW, int screenH, int yDown,
                                   int &x, int &y)
{
    x = px - ax;
    y = yDown ? py - ay : screenH - py - ay;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (x + w + 5 > screenW)
        x = screenW - (w + 5);
    if (y + h + 5 > screenH)
        y = screenH - (h + 5);
}

void SI_Confirm::doOpen()
{
    // Asked to open while open: the queue does so whenever another window
    // is drawn anew while this notice holds the input, so that a window
    // raised over it (the player's main window placed after a load) does
    // not hide a notice that takes every click. It only comes to the
    // front: placement, grab and sound belong to the first opening.
    if (isOpen()) {
        raise();
        return;
    }
    UI_Manager *m = getManager();
    RE_OGLRender *r = getRenderer();
    UI_DeviceState pointer;
    if (m)
        m->getDeviceState(pointer, 1);
    if (!getLook()) {
        myWindowLook.reset(new UI_Rectangle(theConfirmGrey8, theConfirmBlack));
        myWindowLook->setBorderStyle(1);
        setLook(myWindowLook.get());
    }
    if (!myAnswer)
        setAnswerValue(myOwn.get());
    if (!myStrip)
        addButton("Continue", 1);
    if (r)
        layout(r);
    updatePixelRect();
    int ax = getWidth() / 2, ay = getHeight() / 2;
    if (myDefault) {
        ax = myDefault->getX() + myDefault->getWidth() / 2 + myStrip->getX() +
             myRow->getX();
        ay = myDefault->getY() + myDefault->getHeight() / 2 +
             myStrip->getY() + myRow->getY();
    }
    if (r) {
        // The pointer is counted down from the screen's top; a window whose
        // y runs upward is placed up from the screen's bottom.
        const int yDown = !(getWindowFlags() & UI_WINDOW_Y_UP);
        int x, y;
        placeUnderPointer(pointer.x, pointer.y, ax, ay, getWidth(),
                          getHeight(), r->getScreenWidth(),
                          r->getScreenHeight(), yDown, x, y);
        const float ppu = float(UIpixelsPerUnit(r));
        if (ppu > 0)
            setPosition(float(x) / ppu, float(y) / ppu);
    }
    if (m)
        m->pushGrab(this, 1);
    myModal = 1;
    setGreyBackground(getLook());
    if (m) {
        static const char *const sounds[] = {"Notify", "Warning", "Error",
                                             "Fatal"};
        if (mySeverity >= 0 && mySeverity <= 3)
            m->playSoundNamed(sounds[mySeverity]);
    }
    NT_Window::doOpen();
    requestRedraw(UI_REDRAW_QUEUE);
}

void SI_Confirm::doClose()
{
    if (myModal)
        return;
    if (UI_Manager *m = getManager())
        m->pushGrab(this, 0);
    // Only a fatal notice that was shown ends the program: one answered
    // before it ever opened (a value set while a dialog is read) has told
    // the user nothing.
    const bool wasOpen = isOpen();
    NT_Window::doClose();
    if (wasOpen && mySeverity == SI_SEVERITY_FATAL)
        confirmExit(1);
}

void SI_Confirm::onAnswer(UI_Event *event)
{
    if (!myAnswer || (event && event->data == 4))
        return;
    if (myAnswer->getInt() >= 0) {
        myModal = 0;
        doClose();
    } else {
        const bool wasOpen = isOpen();
        doOpen();
        if (wasOpen)
            requestRedraw(UI_REDRAW_QUEUE);
    }
}

void SI_Confirm::keyPressed(UI_Event *event)
{
    // A typed key carries its character in the value (the key field holds
    // the key's number: Return is the Enter key).
    const int typed =
        event && event->type == UI_KEYBOARD ? event->state.value : 0;
    if (typed != 13 && typed != 10) {
        NT_Window::keyPressed(event);
        return;
    }
    if (!myDefault)
        return;
    // Pressed now at (1, 1) of the default button, released 100 ms later
    // at the same point, so that the press shows and the release fires it
    // as a click does.
    if (UI_Manager *m = getManager()) {
        UI_Manager::sendButtonAt(myDefault, UI_BUTTON_LEFT, 1, 1);
        m->addTimer(this, 100,
                    static_cast<UI_EventMethod>(&SI_Confirm::releaseDefault));
        myManagerTimer = 1;
    } else {
        // Without a manager there is no queue to carry the press: the
        // default button fires at once.
        UI_Event e;
        if (event)
            e = *event;
        const UI_Value pressed(1);
        myDefault->fire(pressed, e, 1);
    }
}

void SI_Confirm::releaseDefault(UI_Event *)
{
    myManagerTimer = 0;
    if (myDefault)
        UI_Manager::sendButtonAt(myDefault, 0, 1, 1);
}
