// Drawing of feel trees, counted redraw requests and picking by the
// renderer's selection mode.
#include "ui/UI_Feel.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_Look.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Window.h"
#include "util/UT_FrameCounter.h"
#include "util/UT_PerfMonitor.h"

#include <typeinfo>
#include <vector>


namespace {

// Words of each of the two hit buffers of a pick search.
const int thePickBufferWords = 128;
// Draw buffers of the renderer.
const int theBackBuffer = 2;
const int theFrontAndBack = 3;
// Performance-monitor flags that ask for timed feels.
const int thePerfTimedFeels = 0x1 | 0x800;

// The rectangle a window's damage pass draws (x1, y1, x2, y2 inclusive);
// theDrawClipOn is 0 outside such a pass. Drawing runs on the main thread
// only.
int theDrawClip[4] = {0, 0, 0, 0};
int theDrawClipOn = 0;

// What feels draw over their children, held until the outermost draw of a
// pass ends and then drawn together: drawn at once, each would end the
// renderer's batch of the text drawn before it. The depth counts the draws
// running; drawing runs on the main thread only.
struct DrawOver
{
    UI_Feel *feel;
    int x, y;
};
std::vector<DrawOver> theDrawOvers;
int theDrawDepth = 0;

} // namespace

void UI_Feel::setDrawClip(const int *rect)
{
    theDrawClipOn = rect != nullptr;
    if (rect)
        for (int i = 0; i < 4; i++)
            theDrawClip[i] = rect[i];
}

int UI_Feel::getDrawClip(int rect[4])
{
    for (int i = 0; i < 4; i++)
        rect[i] = theDrawClip[i];
    return theDrawClipOn;
}

void UI_Feel::requestRedraw(int kind, int)
{
    switch (kind)
    {
    case UI_REDRAW_NOW:
    case UI_REDRAW_NOW_INPLACE:
    {
        // The record is handled at once with no request pending, so it
        // draws; the requests that waited are then added to those that the
        // draw itself made.
        int saved = getPendingRedraws();
        clearPendingRedraws();
        UI_Event e(kind == UI_REDRAW_NOW ? UI_REDRAW : UI_REDRAW_INPLACE,
                   this, this);
        handleEvent(&e);
        for (int i = 0; i < saved; i++)
            incPendingRedraws();
        break;
    }
    case UI_REDRAW_QUEUE_INPLACE:
        incPendingRedraws();
        sendEvent(UI_REDRAW_INPLACE, this, 0);
        break;
    case UI_REDRAW_QUEUE:
        incPendingRedraws();
        sendEvent(UI_REDRAW, this, 0);
        break;
    case UI_REDRAW_WINDOW:
    {
        UI_Feel *top = getTop();
        top->incPendingRedraws();
        UI_Event e(UI_REDRAW, top, this);
        sendEvent(&e, 0);
        break;
    }
    default:
        break;
    }
}

int UI_Feel::beginDrawing(RE_OGLRender *r, int *x, int *y)
{
    UI_Feel *p = getParentFeel();
    if (!p || !p->beginDrawing(r, x, y))
        return 0;
    *x += getX();
    *y += getY();
    return 1;
}

void UI_Feel::endDrawing(RE_OGLRender *r)
{
    if (UI_Feel *p = getParentFeel())
        p->endDrawing(r);
}

void UI_Feel::drawChild(RE_OGLRender *r, int x, int y, UI_Feel *child)
{
    if (child->isWindow())
        return;
    child->updatePixelRect();
    const int cx = x + child->myPixelX, cy = y + child->myPixelY;
    if (theDrawClipOn &&
        (cx > theDrawClip[2] || cy > theDrawClip[3] ||
         cx + child->myPixelW - 1 < theDrawClip[0] ||
         cy + child->myPixelH - 1 < theDrawClip[1]))
        return;
    child->draw(r, cx, cy);
}

void UI_Feel::drawChildren(RE_OGLRender *r, int x, int y)
{
    // The first child is drawn last and lies on top, as the hit test asks
    // the children in list order.
    for (int i = getChildCount() - 1; i >= 0; i--)
        drawChild(r, x, y, getChild(i));
}

int UI_Feel::drawsPlainly() const { return typeid(*this) == typeid(UI_Feel); }

void UI_Feel::gatherCover(int x, int y, const int own[4], UI_LookCover &cover,
                          int depth)
{
    // Each level of the tree between a feel and the looks that cover it
    // costs a walk of its children; deeper looks are left out.
    const int theCoverDepth = 4;
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        // Skipped as drawChild and draw skip them, or drawn elsewhere: in
        // a window of their own, in the overlay planes, by a draw of
        // their own.
        if (!c->isOpen() || c->isWindow() ||
            c->myFlags.isSet(UI_FEEL_OVERLAY) ||
            c->myFlags.isSet(UI_FEEL_FULL_OVERLAY) ||
            c->myFlags.isSet(UI_FEEL_SAVE_BACKGROUND))
            continue;
        const int plain = c->drawsPlainly();
        const int lookFirst = plain || c->drawsLookFirst();
        if (!lookFirst)
            continue;
        c->updatePixelRect();
        const int cx = x + c->myPixelX, cy = y + c->myPixelY;
        const int x2 = cx + c->myPixelW - 1, y2 = cy + c->myPixelH - 1;
        if ((theDrawClipOn &&
             (cx > theDrawClip[2] || cy > theDrawClip[3] ||
              x2 < theDrawClip[0] || y2 < theDrawClip[1])) ||
            cx > own[2] || cy > own[3] || x2 < own[0] || y2 < own[1])
            continue;
        int rect[4];
        if (c->myLook &&
            c->myLook->getOpaqueFill(cx, cy, c->myPixelW, c->myPixelH, rect))
        {
            if (cover.count == UI_LookCover::theMaxRects)
                return;
            for (int k = 0; k < 4; k++)
                cover.rects[cover.count][k] = rect[k];
            cover.count++;
        }
        else if (plain && depth < theCoverDepth)
            c->gatherCover(cx, cy, own, cover, depth + 1);
    }
}

void UI_Feel::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    theDrawDepth++;
    UT_PerfMonitor *perf = myPerfName.empty() ? nullptr : UTgetPerfMonitor();
    int timed = perf && (perf->getFlags() & thePerfTimedFeels) ==
                            thePerfTimedFeels;
    if (timed)
        perf->startEvent("custom", myPerfName.c_str(), nullptr, -1);
    // A feel nested deeper than the renderer's plane stack is not drawn,
    // nor are the feels inside it.
    const int planed = r ? r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                                          myFlags.isSet(UI_FEEL_OVERLAY),
                                          myFlags.isSet(UI_FEEL_SAVE_BACKGROUND))
                         : 1;
    updatePixelRect();
    if (myLook && planed)
    {
        myLook->state = myFlags;
        // What the children fill opaquely would hide the look's own fill:
        // the renderer is spared those pixels.
        UI_LookCover cover;
        int own[4];
        if (drawsPlainly() &&
            myLook->getOpaqueFill(x, y, myPixelW, myPixelH, own))
            gatherCover(x, y, own, cover, 0);
        myLook->setCover(cover.count ? &cover : nullptr);
        myLook->render(r, x, y, myPixelW, myPixelH, nullptr);
        myLook->setCover(nullptr);
    }
    if (planed)
    {
        drawChildren(r, x, y);
        drawOverChildren(r, x, y);
    }
    if (r)
        r->popOverlay();
    if (timed)
        perf->stopEvent(1);
    if (--theDrawDepth == 0 && !theDrawOvers.empty())
    {
        // Children come before their parents: an outer frame lies on top.
        // Drawn now, with no draw running, nothing is held again.
        for (size_t i = 0; i < theDrawOvers.size(); i++)
            theDrawOvers[i].feel->drawOverChildren(r, theDrawOvers[i].x,
                                                   theDrawOvers[i].y);
        theDrawOvers.clear();
    }
}

int UI_Feel::holdDrawOver(int x, int y)
{
    if (theDrawDepth <= 0)
        return 0;
    theDrawOvers.push_back({this, x, y});
    return 1;
}

// A feel drawn alone at (x, y) may have covered what its ancestors draw
// over their children; each ancestor up to the window draws it again, at
// its own origin.
void UI_Feel::drawAncestorsOver(RE_OGLRender *r, int x, int y)
{
    // A feel in the overlay planes covers nothing of its ancestors.
    if (myFlags.isSet(UI_FEEL_OVERLAY))
        return;
    UI_Feel *f = this;
    for (UI_Feel *p = getParentFeel(); p && !f->isWindow();
         f = p, p = p->getParentFeel())
    {
        x -= f->getX();
        y -= f->getY();
        p->drawOverChildren(r, x, y);
    }
}

// A swap leaves the back buffer undefined. Before a feel is redrawn alone
// into it, the back buffer takes the whole window's picture from the front
// again, so that the copy of the feel's area to the front carries nothing
// stale and the rest of the back buffer is ready for the next copy.
void UI_Feel::restoreBackAfterSwap(RE_OGLRender *r)
{
    if (!r->isBackUndefined())
        return;
    UI_Feel *w = this;
    while (w && !w->isWindow())
        w = w->getParentFeel();
    int x = 0, y = 0;
    if (!w || !w->beginDrawing(r, &x, &y))
        return;
    r->copyToBack(short(x), short(y), short(w->getWidth()),
                  short(w->getHeight()));
    r->setBackUndefined(0);
    w->endDrawing(r);
}

namespace {

// 1 when every open descendant of f lies inside box (x1, y1, x2, y2
// inclusive, in the pixels of f's parent moved by x, y) and none draws
// into the overlay planes or is a window. A feel whose children stray
// outside it (an open menu) is drawn alone after the rest of its window;
// a pass over the window would draw later siblings over the strays.
int childrenInside(UI_Feel *f, int x, int y, const int box[4])
{
    for (int i = 0; i < f->getChildCount(); i++)
    {
        UI_Feel *c = f->getChild(i);
        if (!c->isOpen())
            continue;
        const int cx = x + c->getX(), cy = y + c->getY();
        if (c->flags().isSet(UI_FEEL_OVERLAY) || c->getNativeWindow() ||
            cx < box[0] || cy < box[1] || cx + c->getWidth() - 1 > box[2] ||
            cy + c->getHeight() - 1 > box[3] ||
            !childrenInside(c, cx, cy, box))
            return 0;
    }
    return 1;
}

} // namespace

int UI_Feel::deferToWindow()
{
    UI_Queue *q = getQueue();
    if (!q || !q->defersDrawing() || isWindow() ||
        myFlags.isSet(UI_FEEL_OVERLAY) || myFlags.isSet(UI_FEEL_PICK_MODE))
        return 0;
    // The rectangle in the window's pixels, as beginDrawing places the
    // feel.
    int rect[4];
    UI_Window *window = getWindowRect(rect);
    // A window with a feel holding its focus (a press, a drag, an open
    // menu) draws feels alone, at once: what the focus feel drew last
    // stays on top.
    if (!window || !window->isOpen() || window->getFocus())
        return 0;
    const int x = rect[0], y = rect[1];
    int box[4] = {x, y, x + getWidth() - 1, y + getHeight() - 1};
    if (!childrenInside(this, x, y, box))
        return 0;
    // The window's pass reaches the feel only through ancestors that meet
    // its rectangle.
    int ox = getX(), oy = getY();
    for (UI_Feel *a = getParentFeel(); a != window; a = a->getParentFeel())
    {
        const int ax = x - ox, ay = y - oy;
        if (ax > box[2] || ay > box[3] || ax + a->getWidth() - 1 < box[0] ||
            ay + a->getHeight() - 1 < box[1])
            return 0;
        ox += a->getX();
        oy += a->getY();
    }
    window->addDamage(box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1);
    return 1;
}

int UI_Feel::windowRedrawQueued()
{
    if (isWindow() || myFlags.isSet(UI_FEEL_OVERLAY))
        return 0;
    UI_Feel *w = getParentFeel();
    while (w && !w->isWindow())
        w = w->getParentFeel();
    // The count says a whole redraw is owed; the queue must also hold its
    // record, as a dropped record leaves the count behind.
    if (!w || !w->isOpen() || w->getPendingRedraws() <= 0)
        return 0;
    UI_Queue *q = getQueue();
    return q && q->hasEvent(UI_REDRAW, w);
}

void UI_Feel::redrawNow()
{
    RE_OGLRender *r = getRenderer();
    int x = 0, y = 0;
    // A feel whose window is about to be drawn whole is not drawn alone
    // first (a panel being built draws each of its gadgets once).
    if (!isOpen() || windowRedrawQueued() || deferToWindow() ||
        !beginDrawing(r, &x, &y))
        return;
    UT_FrameScope frameDraw(UT_FRAME_DRAW, isWindow());
    if (r && (r->getBufferMode() & 2) && r->getDrawBuffer() == theFrontAndBack)
    {
        restoreBackAfterSwap(r);
        r->setDrawBuffer(theBackBuffer);
        draw(r, x, y);
        drawAncestorsOver(r, x, y);
        r->copyToFront(short(x), short(y), short(getWidth()),
                       short(getHeight()));
        r->setDrawBuffer(theFrontAndBack);
    }
    else
    {
        draw(r, x, y);
        drawAncestorsOver(r, x, y);
    }
    endDrawing(r);
}

void UI_Feel::redrawInPlace()
{
    RE_OGLRender *r = getRenderer();
    int x = 0, y = 0;
    if (!isOpen() || windowRedrawQueued() || deferToWindow() ||
        !beginDrawing(r, &x, &y))
        return;
    UT_FrameScope frameDraw(UT_FRAME_DRAW, isWindow());
    if (myFlags.isSet(UI_FEEL_PICK_MODE) && !myFlags.isSet(UI_FEEL_LOOK_PICKS))
    {
        // The owner's origin: this feel's origin less the positions of the
        // feel and of every ancestor below the owner.
        int ax = x - getX(), ay = y - getY();
        UI_Feel *a = getParentFeel();
        while (a && !a->myFlags.isSet(UI_FEEL_LOOK_PICKS))
        {
            ax -= a->getX();
            ay -= a->getY();
            a = a->getParentFeel();
        }
        if (a && a->myLook)
        {
            a->myLook->state = a->myFlags;
            a->myLook->redrawBackground(r, ax, ay, a->getWidth(),
                                        a->getHeight());
        }
        draw(r, x, y);
        endDrawing(r);
        return;
    }
    int doubled = r && (r->getBufferMode() & 2);
    int swaps = isWindow() && myFlags.isSet(UI_FEEL_SWAP_ON_REDRAW);
    if (doubled && !swaps && !myFlags.isSet(UI_FEEL_OVERLAY))
        restoreBackAfterSwap(r);
    int previous = doubled ? r->getDrawBuffer() : 0;
    if (doubled)
        r->setDrawBuffer(theBackBuffer);
    draw(r, x, y);
    drawAncestorsOver(r, x, y);
    if (doubled && !myFlags.isSet(UI_FEEL_OVERLAY))
    {
        if (swaps)
        {
            // The front buffer gets the picture the swap shows as well:
            // some drivers keep a front image of their own that a swap
            // leaves alone, yet partial copies land in it, background
            // saves read it and its flush shows all of it.
            r->copyToFront(short(x), short(y), short(getWidth()),
                           short(getHeight()));
            r->swapBuffers();
        }
        else if (isWindow())
            r->copyToFront(short(getX()), short(getY()), short(getWidth()),
                           short(getHeight()));
        else
            r->copyToFront(short(x), short(y), short(getWidth()),
                           short(getHeight()));
    }
    if (doubled)
        r->setDrawBuffer(previous);
    endDrawing(r);
}

// --- picking

void UI_Feel::drawForPick(RE_OGLRender *r, int x, int y, unsigned &name,
                          const UI_DeviceState *state)
{
    if (!isOpen() || !isEnabled())
        return;
    if (r)
        r->setPickName(name);
    if (myLook && (myFlags.isSet(UI_FEEL_PICK_NO_BUTTON) ||
                   (state && state->buttons)))
    {
        myLook->state = myFlags;
        myLook->drawPick(r, x, y, getWidth(), getHeight(), nullptr);
    }
    drawChildrenForPick(r, x, y, name, state);
}

void UI_Feel::drawChildrenForPick(RE_OGLRender *r, int x, int y,
                                  unsigned &name,
                                  const UI_DeviceState *state)
{
    for (int i = getChildCount() - 1; i >= 0; i--)
    {
        UI_Feel *c = getChild(i);
        if (c->isWindow())
            continue;
        name++;
        c->drawForPick(r, x + c->getX(), y + c->getY(), name, state);
    }
}

UI_Feel *UI_Feel::pickName(unsigned name, unsigned &counter)
{
    // Walks the order of drawForPick, skipping what it skips, so that the
    // counter meets every name that the pick pass gave out.
    if (!isOpen() || !isEnabled())
        return nullptr;
    if (myLook && counter == name)
        return this;
    for (int i = getChildCount() - 1; i >= 0; i--)
    {
        UI_Feel *c = getChild(i);
        if (c->isWindow())
            continue;
        counter++;
        if (UI_Feel *f = c->feelForPickName(name, counter))
            return f;
    }
    return nullptr;
}

UI_Feel *UI_Feel::feelForPickName(unsigned name, unsigned &counter)
{
    return pickName(name, counter);
}

int UI_Feel::beginPick(RE_OGLRender *r, unsigned *buffer, int words, int x,
                       int y, int side)
{
    if (myFlags.isSet(UI_FEEL_LOOK_PICKS) && myLook)
        return myLook->beginPick(r, buffer, words, x, y, side);
    UI_Feel *p = getParentFeel();
    return p ? p->beginPick(r, buffer, words, x, y, side) : 0;
}

int UI_Feel::endPick(RE_OGLRender *r, unsigned *buffer)
{
    if (myFlags.isSet(UI_FEEL_LOOK_PICKS) && myLook)
        return myLook->endPick(r, buffer);
    UI_Feel *p = getParentFeel();
    return p ? p->endPick(r, buffer) : 0;
}

UI_Feel *UI_Feel::pickFeel(const UI_DeviceState *state)
{
    RE_OGLRender *r = getRenderer();
    int ox = 0, oy = 0;
    if (!isOpen() || !isEnabled() || !beginDrawing(r, &ox, &oy))
        return this;
    const int size = myPickSize > 0 ? myPickSize : 1;
    int s = size;
    int lo = s <= 4 ? 1 : 3;
    int hi = s;
    unsigned buffers[2][thePickBufferWords];
    int current = 0, lastBuffer = -1, last = 0;
    int chosen = -1, chosenHits = 0;
    for (;;)
    {
        unsigned *buf = buffers[current];
        beginPick(r, buf, thePickBufferWords, state->x - s / 2 + ox,
                  state->y - s / 2 + oy, s);
        unsigned name = 1;
        drawForPick(r, ox, oy, name, state);
        int hits = endPick(r, buf);
        if (hits == 0)
        {
            if (s == size)
                break; // nothing under the widest box
            if (last == 1 || last == 2)
            {
                chosen = lastBuffer;
                chosenHits = last;
                break;
            }
            lo = s + 1;
        }
        else
        {
            hi = s - 1;
            if (hits > 0)
            {
                last = hits;
                lastBuffer = current;
                current = 1 - current;
                if (hits == 1)
                {
                    chosen = lastBuffer;
                    chosenHits = 1;
                    break;
                }
            }
        }
        s = (lo + hi) / 2;
        if (hi < lo)
        {
            // The search ends with the pass just made: one that hit gives
            // its own buffer (the last that hit); one that hit nothing, or
            // overflowed, leaves no feel chosen.
            if (hits > 0)
            {
                chosen = lastBuffer;
                chosenHits = hits;
            }
            break;
        }
    }
    endDrawing(r);
    if (chosen < 0 || chosenHits <= 0)
        return this;
    // The last record of the buffer: a name count, then that many names.
    const unsigned *rec = buffers[chosen];
    const unsigned *end = rec + thePickBufferWords;
    const unsigned *lastRec = nullptr;
    for (int i = 0; i < chosenHits && rec + 1 <= end; i++)
    {
        unsigned count = rec[0];
        if (count > unsigned(end - rec - 1))
            break;
        lastRec = rec;
        rec += 1 + count;
    }
    if (!lastRec || lastRec[0] == 0)
        return this;
    unsigned counter = 1;
    UI_Feel *f = feelForPickName(lastRec[1], counter);
    return f ? f : this;
}
