#include "ui/UI_HelpFeel.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Text.h"

#include <memory>
#include <string.h>
#include <typeinfo>

namespace {

// Milliseconds help stays recent after its popup goes away, and the delay
// of a display while it is recent.
const int theRecentMs = 1000;
const int theQuickDisplayMs = 200;
// The render's draw buffer while a feel is redrawn at once into the back
// buffer of a double-buffered window.
const int theBackBufferOnly = 2;

// The display timer's target. The manager keeps one timer per target, and
// a feel's own timer is its recent period: a display armed on the feel
// that is still recent would replace that timer, and help would then stay
// recent for good once the pointer left before the display came.
class HelpDisplayClock : public UI_Object
{
public:
    void due(UI_Event *);
};

struct HelpState
{
    bool enabled = true;
    UI_DeviceState last;
    std::unique_ptr<UI_Label> label;
    std::unique_ptr<UI_Feel> popup;
    UI_HelpFeel *shown = nullptr;
    UI_HelpFeel *recent = nullptr;
    UI_HelpFeel *pending = nullptr;
    HelpDisplayClock clock;
    bool drawing = false;
};

HelpState &helpState()
{
    static HelpState s;
    return s;
}

UI_Manager *manager() { return UI_Object::getManager(); }

void stopTimer(UI_HelpFeel *f)
{
    if (f && manager())
        manager()->removeTimer(f);
}

// Drops the display timer of the pending feel.
void stopDisplay()
{
    if (manager())
        manager()->removeTimer(&helpState().clock);
}

void HelpDisplayClock::due(UI_Event *)
{
    if (UI_HelpFeel *f = helpState().pending)
        f->showHelp();
}

} // namespace

UI_HelpFeel::UI_HelpFeel(UI_Look *look, float width, float height,
                         int layoutType, float margin, float spacing)
    : UI_Feel(look, width, height, layoutType, margin, spacing),
      myHelpDelay(3.0f), myHasHelp(false), myHelpShown(false)
{
}

UI_HelpFeel::~UI_HelpFeel()
{
    HelpState &s = helpState();
    if (myHelpShown)
        hideHelp(0);
    if (s.recent == this)
    {
        stopTimer(this);
        s.recent = nullptr;
    }
    if (s.pending == this)
    {
        stopDisplay();
        s.pending = nullptr;
    }
    if (s.shown == this)
        s.shown = nullptr;
}

void UI_HelpFeel::objectDeleted(UI_Object *gone)
{
    HelpState &s = helpState();
    if (gone == s.shown)
        s.shown = nullptr;
    if (gone == s.pending)
    {
        stopDisplay();
        s.pending = nullptr;
    }
    if (gone == s.recent)
    {
        stopTimer(s.recent);
        s.recent = nullptr;
    }
    UI_Feel::objectDeleted(gone);
}

const char *UI_HelpFeel::setHelp(const char *text)
{
    myHasHelp = text != nullptr;
    myHelp = text ? text : "";
    myHelp.shrink_to_fit();
    return myHasHelp ? myHelp.c_str() : nullptr;
}

const char *UI_HelpFeel::getHelp(const UI_DeviceState &)
{
    return myHasHelp ? myHelp.c_str() : nullptr;
}

int UI_HelpFeel::hasHelp(const UI_DeviceState &state)
{
    return helpState().enabled && getHelp(state) != nullptr;
}

void UI_HelpFeel::setHelpEnabled(int on) { helpState().enabled = on != 0; }
UI_HelpFeel *UI_HelpFeel::getShownFeel() { return helpState().shown; }
UI_HelpFeel *UI_HelpFeel::getRecentFeel() { return helpState().recent; }
UI_Feel *UI_HelpFeel::getPopupFeel() { return helpState().popup.get(); }

const UI_DeviceState &UI_HelpFeel::getLastPointerState()
{
    return helpState().last;
}

// --- pointer handling

void UI_HelpFeel::beginLocate(UI_Event *event)
{
    UI_Feel::beginLocate(event);
    if (!hasHelp(event->state))
        return;
    HelpState &s = helpState();
    s.last = event->state;
    // The display waits for the help delay, or a moment while help is
    // recent (the pointer moves along a row of gadgets).
    UI_Manager *m = manager();
    if (m && !myHelpShown)
    {
        s.pending = this;
        int ms = s.recent ? theQuickDisplayMs : int(getHelpDelay() * 1000);
        m->addTimer(&s.clock, ms,
                    static_cast<UI_EventMethod>(&HelpDisplayClock::due));
    }
}

void UI_HelpFeel::locate(UI_Event *event)
{
    if (!hasHelp(event->state))
        return;
    HelpState &s = helpState();
    s.last = event->state;
    const char *text = getHelp(event->state);
    if (!myHelpShown)
        return;
    const char *showing = s.label ? s.label->getFixedText() : nullptr;
    if (!text || !showing || strcmp(text, showing) != 0)
        hideHelp(1);
}

void UI_HelpFeel::endLocate(UI_Event *event)
{
    HelpState &s = helpState();
    if (s.pending == this)
    {
        stopDisplay();
        s.pending = nullptr;
    }
    if (myHelpShown)
        hideHelp(1);
    UI_Feel::endLocate(event);
}

void UI_HelpFeel::beginPress(UI_Event *event)
{
    HelpState &s = helpState();
    if (s.recent)
    {
        stopTimer(s.recent);
        s.recent = nullptr;
    }
    UI_Feel::beginPress(event);
}

// --- the popup

void UI_HelpFeel::showHelp()
{
    HelpState &s = helpState();
    if (s.pending == this)
    {
        stopDisplay();
        s.pending = nullptr;
    }
    const char *text = getHelp(s.last);
    if (!text)
        return;
    if (s.recent)
    {
        stopTimer(s.recent);
        s.recent = nullptr;
    }
    if (s.shown && s.shown != this)
        s.shown->hideHelp(0);
    // The overlay shows another pop-up (a menu held open): the help waits
    // for the next rest of the pointer instead of taking its place.
    RE_OGLRender *r = getRenderer();
    if (r && r->isFullOverlayShown() && !myHelpShown)
        return;
    if (!s.label)
    {
        s.label.reset(new UI_Label(text, UI_JUSTIFY_LEFT));
        s.label->setPixelMargins(4, 2);
        s.label->setBackground(UT_Color(UT_Color::RGB, 0.7f, 0.7f, 0.7f));
        s.label->setBorderStyle(UI_BORDER_LINE);
    }
    else
        s.label->setText(text);
    if (!s.popup)
    {
        // Shown in the full-screen overlay, above the window's own
        // drawing: a live view beneath does not cover it, and it is not
        // cut at the window's edges.
        s.popup.reset(new UI_Feel(s.label.get(), 0, 0, 0, 0, 0));
        s.popup->setFullOverlay(1);
        s.popup->setOverlay(1);
        s.popup->enable(0);
    }
    UI_Feel *popup = s.popup.get();
    popup->setSize(0, 0);
    popup->setLayoutValid(0);
    popup->layout(r);
    int pw = popup->getWidth(), ph = popup->getHeight();
    int x = s.last.x + 8, y = s.last.y - ph - 8;
    globalToLocal(&x, &y, 0);
    localToGlobal(&x, &y, 1);
    int screenW = UIscreenWidth(r);
    if (x + pw >= screenW)
        x -= pw;
    if (x < 0)
        x = 2;
    if (y < 0)
        y = 1;
    globalToLocal(&x, &y, 1);
    float ppu = float(UIpixelsPerUnit(r));
    popup->setPosition(float(x) / ppu, float(y) / ppu);
    s.drawing = true;
    appendFloatingChild(popup);
    s.shown = this;
    myHelpShown = true;
    requestRedraw(UI_REDRAW_NOW, 1);
    s.drawing = false;
}

void UI_HelpFeel::hideHelp(int startRecent)
{
    HelpState &s = helpState();
    if (s.popup && s.popup->getParent() == this)
    {
        removeFloatingChild(s.popup.get());
        erasePopup(s.popup.get());
    }
    if (s.shown == this)
        s.shown = nullptr;
    myHelpShown = false;
    if (startRecent)
    {
        s.recent = this;
        if (UI_Manager *m = manager())
            m->addTimer(this, theRecentMs,
                        static_cast<UI_EventMethod>(
                            &UI_HelpFeel::recentExpired));
    }
}

// Puts back what lay under the popup and draws the feel again without it.
void UI_HelpFeel::erasePopup(UI_Feel *popup)
{
    RE_OGLRender *r = getRenderer();
    int x = 0, y = 0;
    if (r && isOpen() && beginDrawing(r, &x, &y))
    {
        r->pushOverlay(popup->flags().isSet(UI_FEEL_FULL_OVERLAY),
                       popup->flags().isSet(UI_FEEL_OVERLAY),
                       popup->flags().isSet(UI_FEEL_SAVE_BACKGROUND));
        r->eraseOverlayArea(short(x + popup->getX()), short(y + popup->getY()),
                            short(popup->getWidth()),
                            short(popup->getHeight()));
        r->popOverlay();
        endDrawing(r);
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_HelpFeel::recentExpired(UI_Event *)
{
    if (helpState().recent == this)
        helpState().recent = nullptr;
}

void UI_HelpFeel::cancelHelp()
{
    HelpState &s = helpState();
    if (s.shown)
    {
        UI_Event e;
        s.shown->endLocate(&e);
    }
    if (s.pending)
    {
        stopDisplay();
        s.pending = nullptr;
    }
}

void UI_HelpFeel::resetState()
{
    HelpState &s = helpState();
    if (s.shown)
        s.shown->hideHelp(0);
    s.enabled = true;
    s.last = UI_DeviceState();
    if (s.recent)
        stopTimer(s.recent);
    if (s.pending)
        stopDisplay();
    s.shown = s.recent = s.pending = nullptr;
    s.drawing = false;
}

int UI_HelpFeel::drawsLookNow() const
{
    HelpState &s = helpState();
    return !s.drawing || !s.popup || s.popup->getParent() != this;
}

int UI_HelpFeel::drawsPlainly() const
{
    return typeid(*this) == typeid(UI_HelpFeel) && drawsLookNow();
}

int UI_HelpFeel::drawHelpPopupOnly(RE_OGLRender *r, int x, int y)
{
    HelpState &s = helpState();
    UI_Feel *popup = s.popup.get();
    if (!s.drawing || !popup || popup->getParent() != this)
        return 0;
    if (r)
    {
        r->pushOverlay(popup->flags().isSet(UI_FEEL_FULL_OVERLAY),
                       popup->flags().isSet(UI_FEEL_OVERLAY),
                       popup->flags().isSet(UI_FEEL_SAVE_BACKGROUND));
        r->saveBackground(short(x + popup->getX()), short(y + popup->getY()),
                          short(popup->getWidth()), short(popup->getHeight()));
    }
    popup->enable(1);
    drawChildren(r, x, y);
    popup->enable(0);
    s.drawing = false;
    if (r)
    {
        // A synchronous redraw of a double-buffered window draws into the
        // back buffer and copies only this feel's rectangle to the front;
        // the popup reaches beyond it and is copied as well, or the screen
        // shows the saved background where its text is.
        if (!popup->flags().isSet(UI_FEEL_FULL_OVERLAY) &&
            (r->getBufferMode() & 2) &&
            r->getDrawBuffer() == theBackBufferOnly)
            r->copyToFront(short(x + popup->getX()), short(y + popup->getY()),
                           short(popup->getWidth()),
                           short(popup->getHeight()));
        r->popOverlay();
    }
    return 1;
}

void UI_HelpFeel::drawChildrenWithHelp(RE_OGLRender *r, int x, int y)
{
    UI_Feel *popup = helpState().popup.get();
    if (!myHelpShown || !popup || popup->getParent() != this)
    {
        drawChildren(r, x, y);
        return;
    }
    popup->enable(1);
    drawChildren(r, x, y);
    popup->enable(0);
}

void UI_HelpFeel::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    if (drawHelpPopupOnly(r, x, y))
        return;
    UI_Feel *popup = helpState().popup.get();
    if (myHelpShown && popup)
    {
        popup->enable(1);
        UI_Feel::draw(r, x, y);
        popup->enable(0);
    }
    else
        UI_Feel::draw(r, x, y);
}
