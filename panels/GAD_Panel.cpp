#include "panels/GAD_Panel.h"

#include "panels/GAD_BeatItem.h"
#include "panels/GAD_ComponentItems.h"
#include "panels/GAD_FolderItem.h"
#include "panels/GAD_SegmentList.h"
#include "panels/GAD_TimeLine.h"
#include "panels/GAD_Transport.h"
#include "panels/GAD_ViewerItem.h"

#include "chop/CHOP_Node.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Item.h"
#include "prm/PRM_ParmList.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "si/SI_Look.h"
#include "si/SI_Playback.h"
#include "ui/NT_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "ui/UI_Window.h"
#include "util/UT_Color.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_InUse.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>

// The panel's feels nest no deeper than the drawing layer's plane stack
// carries, with half of the stack left for the window around them.
static_assert(2 * GAD_MAX_PANEL_DEPTH + 1 <= RE_OGLRender::MAX_PLANE_DEPTH,
              "a panel's feels fit the renderer's plane stack");

namespace {

// The key value bit of keys meant for the playback transport.
const int thePlaybackKeyBit = 0x2000;
// The standard look of a component's title.
const int theTitleLook = 72;
// Builds made again in one call when a cook deleted a node the build had
// given gadgets (one more than a cook that deletes once needs).
const int theBuildsAgain = 2;
// The most nodes whose gadgets one update refreshes by name; more, and it
// refreshes every gadget.
const size_t theMostValueNodes = 32;

// The order of the panel's node index: by node alone.
bool byNode(const std::pair<const OP_Node *, GAD_Item *> &a, const OP_Node *b)
{
    return std::less<const OP_Node *>()(a.first, b);
}
bool byNodeOfBoth(const std::pair<const OP_Node *, GAD_Item *> &a,
                  const std::pair<const OP_Node *, GAD_Item *> &b)
{
    return byNode(a, b.first);
}
// The default window corner in UI units.
const float theWindowX = 5.0f;
const float theWindowY = 4.0f;

bool theBackgroundKnown = false;
float theBackground[3] = {0, 0, 0};

// Every panel window asks for the same visual.
const int thePanelVisualType = 3;

GAD_LaterParts theLaterParts;

std::unique_ptr<GAD_PanelList> &panelListSlot()
{
    static std::unique_ptr<GAD_PanelList> list;
    return list;
}

CHOP_Node *panelChop(OP_Node *node)
{
    return dynamic_cast<CHOP_Node *>(node);
}

// The panel children of a node: a channel operator's reference inputs,
// any other node's inputs.
int panelChildCount(OP_Node *node)
{
    if (CHOP_Node *c = panelChop(node))
        return c->getNumReferenceInputs();
    return node->nInputs();
}

OP_Node *panelChild(OP_Node *node, int i)
{
    if (CHOP_Node *c = panelChop(node))
        return c->getReferenceInput(i);
    return node->getInput(i);
}

// A node of the walk's path for the time of its visit.
struct PathScope
{
    PathScope(std::vector<OP_Node *> &p, OP_Node *node) : path(p)
    {
        path.push_back(node);
    }
    ~PathScope() { path.pop_back(); }
    PathScope(const PathScope &) = delete;
    PathScope &operator=(const PathScope &) = delete;
    std::vector<OP_Node *> &path;
};

// How many feels deep feel is in its window (or the tree it is in).
int feelDepthOf(const UI_Feel *feel)
{
    int depth = 0;
    for (const UI_Feel *f = feel; f; f = f->getParentFeel())
        depth++;
    return depth;
}

bool titleAbove(int pos)
{
    return (pos >= GAD_TITLE_TOP_LEFT && pos <= GAD_TITLE_TOP_RIGHT) ||
           (pos >= GAD_TITLE_BOTTOM_LEFT && pos <= GAD_TITLE_BOTTOM_RIGHT);
}

// The layout key: the bytes of everything a build reads but the values.
void keyInt(std::string &key, long long v)
{
    char bytes[sizeof(v)];
    std::memcpy(bytes, &v, sizeof(v));
    key.append(bytes, sizeof(v));
}

void keyFloat(std::string &key, float v)
{
    char bytes[sizeof(v)];
    std::memcpy(bytes, &v, sizeof(v));
    key.append(bytes, sizeof(v));
}

void keyText(std::string &key, const std::string &text)
{
    keyInt(key, (long long)text.size());
    key += text;
}

void keyText(std::string &key, const char *text)
{
    if (text)
        keyText(key, std::string(text));
    else
        keyInt(key, -1);
}

void keyColor(std::string &key, const float rgb[3])
{
    for (int c = 0; c < 3; c++)
        keyFloat(key, rgb[c]);
}

void keyImage(std::string &key, const GAD_ImageInfo &image)
{
    keyInt(key, image.source);
    keyText(key, image.network);
    keyText(key, image.node);
    keyText(key, image.file);
    keyInt(key, image.untrusted);
}

// The fields knobs and sliders share: direction, label and value lengths,
// base and thumb pictures.
template <typename Dial> void keyDial(std::string &key, const Dial &dial)
{
    keyInt(key, dial.direction);
    keyFloat(key, dial.labelLength);
    keyFloat(key, dial.valueLength);
    keyImage(key, dial.baseImage);
    keyImage(key, dial.thumbImage);
    keyInt(key, dial.thumbAlpha);
}

// A picture read from a file or an operator (source 3 copies the other
// picture of the gadget, which is checked on its own).
bool readsPicture(const GAD_ImageInfo &image)
{
    return image.source != 0 && image.source != 3;
}

// A field added to these records must be added to their keys below (the
// sizes of the 64-bit GNU library).
#if defined(__GLIBCXX__) && UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(GAD_Description) == 1368,
              "every field of a description is part of its layout key");
static_assert(sizeof(GAD_ChannelDesc) == 328,
              "every field of a channel description is part of its key");
#endif

// Appends the description of one component; false when its gadgets are
// never kept: kinds with state of their own (pages, views, lists, time)
// and pictures, which are read from files that may have changed since.
bool keyDescription(std::string &key, const GAD_Description &d)
{
    switch (d.type)
    {
    case GAD_TYPE_CONTAINER:
    case GAD_TYPE_BUTTON:
    case GAD_TYPE_SLIDER:
    case GAD_TYPE_KNOB:
    case GAD_TYPE_MENU:
        break;
    default:
        return false;
    }
    if (!d.bgImage.empty() || readsPicture(d.button.offImage) ||
        readsPicture(d.button.onImage) ||
        d.button.look == GAD_ButtonItem::CUSTOM_LOOK ||
        readsPicture(d.knob.baseImage) || readsPicture(d.knob.thumbImage) ||
        readsPicture(d.slider.baseImage) ||
        readsPicture(d.slider.thumbImage) ||
        GADdisplayLookType(d.menu.look) < 0)
        return false;
    keyInt(key, d.type);
    keyInt(key, d.channelCount);
    keyInt(key, d.layoutMode);
    keyInt(key, d.gadgetsPerRow);
    keyFloat(key, d.margin);
    keyFloat(key, d.spacing);
    keyInt(key, d.placementX);
    keyInt(key, d.placementY);
    keyInt(key, d.transparent);
    keyInt(key, d.goLive);
    keyFloat(key, d.width);
    keyFloat(key, d.height);
    keyColor(key, d.bgColor);
    keyText(key, d.bgImage);
    keyInt(key, d.bgImageUntrusted);
    keyText(key, d.title);
    keyInt(key, d.titlePosition);

    keyInt(key, d.container.overrideBackground);
    keyColor(key, d.container.color);
    keyFloat(key, d.container.colorStep);

    keyInt(key, d.folder.source);
    keyText(key, d.folder.labels);

    const GAD_ButtonInfo &b = d.button;
    keyInt(key, b.look);
    keyImage(key, b.offImage);
    keyFloat(key, b.dimmer);
    keyImage(key, b.onImage);
    keyInt(key, b.keepAspect);
    keyInt(key, b.labelPlacement);
    keyFloat(key, b.labelProportion);
    keyInt(key, b.labelOpaque);
    keyColor(key, b.labelColor);
    keyInt(key, b.focusType);
    keyColor(key, b.focusColor);

    const GAD_KnobInfo &k = d.knob;
    keyDial(key, k);
    keyColor(key, k.innerColor);
    keyColor(key, k.notchColor);
    keyColor(key, k.hashColor);
    keyInt(key, k.look);

    const GAD_SliderInfo &s = d.slider;
    keyDial(key, s);
    keyColor(key, s.backColor);
    keyColor(key, s.rulerColor);
    keyColor(key, s.stripeColor);
    keyFloat(key, s.thumbRatio[0]);
    keyFloat(key, s.thumbRatio[1]);

    keyText(key, d.menu.items);
    keyInt(key, d.menu.look);
    keyInt(key, d.menu.format);

    keyInt(key, d.beat.word);
    keyColor(key, d.beat.backColor);

    const GAD_SegmentInfo &g = d.segment;
    keyInt(key, (long long)reinterpret_cast<intptr_t>(g.list));
    keyInt(key, g.look);
    keyInt(key, g.updateLeds);
    keyInt(key, g.buttonLow);
    keyInt(key, g.buttonHigh);
    keyInt(key, g.liveBetween);
    keyInt(key, g.presetsPerRow);
    keyInt(key, g.segmentsPerRow);
    keyInt(key, g.jump);
    keyInt(key, g.loop);

    keyInt(key, d.timeline.showBeats);
    keyInt(key, d.timeline.showSeconds);

    const GAD_TransportInfo &t = d.transport;
    keyInt(key, t.look);
    keyText(key, t.copNet);
    keyText(key, t.playOn);
    keyText(key, t.playOff);
    keyText(key, t.modeOn);
    keyText(key, t.modeOff);
    keyInt(key, t.untrusted);

    // The channel descriptions the gadgets are labelled and ranged by.
    const int entries = d.channels ? d.channels->entries() : 0;
    keyInt(key, entries);
    for (int i = 0; i < entries; i++)
    {
        const GAD_ChannelDesc *c = d.channels->getDesc(i);
        if (!c)
        {
            keyInt(key, -1);
            continue;
        }
        keyText(key, c->name);
        keyText(key, c->label);
        keyText(key, c->help);
        keyText(key, c->group);
        keyInt(key, c->disableFree);
        keyFloat(key, c->range.min);
        keyFloat(key, c->range.max);
        keyFloat(key, c->range.clampLow);
        keyFloat(key, c->range.clampHigh);
        keyInt(key, c->range.clampLowOn);
        keyInt(key, c->range.clampHighOn);
        keyInt(key, c->range.mode);
        keyInt(key, c->width);
        keyInt(key, c->decimal);
        keyInt(key, c->buttonType);
        keyText(key, c->moviePath);
        keyFloat(key, c->movieIconTime);
        keyInt(key, c->movieSubRange);
        keyFloat(key, c->movieStartTime);
        keyFloat(key, c->movieEndTime);
        keyInt(key, c->moviePick);
        keyInt(key, c->movieLimit);
    }
    return true;
}

// Appends one visited node: which node, where in the tree, and, when it
// makes a component, its description and the names and key labels of its
// channels; false when its gadgets are never kept.
bool keyNode(std::string &key, OP_Node *node, int depth, int made,
             const GAD_Description &d)
{
    keyInt(key, (long long)reinterpret_cast<intptr_t>(node));
    keyInt(key, node->getUniqueId());
    keyInt(key, depth);
    keyInt(key, made);
    if (!made)
        return true;
    if (!keyDescription(key, d))
        return false;
    CHOP_Node *chop = panelChop(node);
    for (int i = 0; i < d.channelCount; i++)
    {
        keyText(key, chop->getChannelName(i));
        UT_String label;
        if (chop->getItemLabel(i, label))
            keyText(key, label.buffer());
        else
            keyInt(key, -2);
    }
    return true;
}

} // namespace

int GADpanelWindowInfo(int kind, RE_WindowInfo &info)
{
    // The style flags each kind gives its window; the others keep the
    // description's defaults.
    struct KindStyle
    {
        int kind, framed, sizable, offScreen, child, onTop;
    };
    static const KindStyle styles[] = {
        {GAD_PANEL_WINDOW, 1, 1, 0, 0, 0},
        {GAD_PANEL_VIEWER, 0, 0, 0, 0, 1},
        {GAD_PANEL_FULLSCREEN, 0, 0, 0, 0, 1},
        {GAD_PANEL_PLACED, 0, 0, 0, 0, 1}};
    for (const KindStyle &k : styles)
        if (k.kind == kind)
        {
            info.visualType = thePanelVisualType;
            info.framed = k.framed;
            info.sizable = k.sizable;
            info.offScreen = k.offScreen;
            info.child = k.child;
            info.alwaysOnTop = k.onTop;
            return 1;
        }
    return 0;
}

GAD_LaterParts &GADgetLaterParts() { return theLaterParts; }

GAD_Panel::GAD_Panel(int kind)
    : myNextKeeps(0), myWindow(nullptr), myArea(nullptr), myOpenValue(0),
      myKeyValue(0),
      myRootOp(nullptr), myNeedValues(0), myNeedRebuild(0),
      myNeedRelayout(0), myFitMode(1), myViewerHint(0), myKind(kind),
      myBuildCount(0), myReuseCount(0), myShowing(0), myNaturalWidth(0),
      myNaturalHeight(0)
{
    setVisibleValue(&myOpenValue);
    myKeyValue.addInterest(
        this, static_cast<UI_EventMethod>(&GAD_Panel::keyChanged));
}

GAD_Panel::~GAD_Panel()
{
    myKeyValue.removeInterest(this);
    setVisibleValue(nullptr);
    clearGadgets();
    if (myWindow)
    {
        if (myArea)
            myWindow->removeChild(myArea);
        myWindow->setValue(nullptr);
        delete myWindow;
        myWindow = nullptr;
    }
    myWindowLook.reset();
    if (myArea)
    {
        myArea->setKeyValue(nullptr);
        if (UI_Feel *host = myArea->getParentFeel())
            host->removeChild(myArea);
        myArea->destroy();
        myArea = nullptr;
    }
    myColorStack.clear();
}

void GAD_Panel::getBackgroundColor(float rgb[3])
{
    // The first call takes the colour of the page that hosts the player
    // (black when there is none) and keeps it.
    if (!theBackgroundKnown)
    {
        theBackgroundKnown = true;
        float page[3];
        if (REgetPluginBgColor(page))
            for (int c = 0; c < 3; c++)
                theBackground[c] = page[c];
    }
    for (int c = 0; c < 3; c++)
        rgb[c] = theBackground[c];
}

UI_Feel *GAD_Panel::getGadget()
{
    if (!myArea)
    {
        myArea = new GAD_PanelFeel(nullptr, nullptr);
        myArea->setKeyValue(&myKeyValue);
        // In a window the area fills it; a hosted area keeps its natural
        // size and is scaled to the host.
        const int stretch = myKind != GAD_PANEL_HOSTED;
        myArea->setStretch(stretch, stretch);
        myArea->nested = GAD_NEST_NEVER;
        RE_WindowInfo info;
        if (GADpanelWindowInfo(myKind, info) && UI_Object::getManager())
        {
            if (RE_OGLRender *r = UI_Object::getRenderer())
                info.visualType = r->resolveVisualType(info.visualType);
            NT_Window *w = new NT_Window(info);
            w->setEventOwner(this);
            myWindow = w;
            myWindowBytes.set(windowBytes(0, 0));
            myWindow->setLayoutType(UI_LAYOUT_VERTICAL);
            myWindow->setStretch(1, 1);
            float rgb[3];
            getBackgroundColor(rgb);
            myWindowLook.reset(new UI_Rectangle(
                UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2])));
            myWindow->setLook(myWindowLook.get());
            myWindow->setValue(&myOpenValue);
            myWindow->appendChild(myArea);
        }
    }
    return myWindow ? static_cast<UI_Feel *>(myWindow) : myArea;
}

UI_Feel *GAD_Panel::layoutTarget()
{
    UI_Feel *g = getGadget();
    // A hosted area is laid out on its own, at its natural size: the host's
    // layout belongs to its owner, and a reference geometry saved on the
    // host would scale the area a second time when the host resizes.
    if (!myWindow)
        return g;
    UI_Feel *p = g->getParentFeel();
    return p ? p : g;
}

int GAD_Panel::setPanelOp(OP_Node *op)
{
    // This build answers every change asked for so far (a change the
    // build itself sets off asks again); an update still queued would
    // only build the same panel once more.
    myNeedRebuild = myNeedRelayout = 0;
    // The build cooks the panel's nodes, and a cook may run a synth's
    // command that deletes some of them: they stay in memory until the
    // build ends, and a deleted root closes the panel once it has.
    UT_InUseScope building;
    const int rootId = op ? op->getUniqueId() : -1;
    auto rootGone = [op, rootId]
    { return op && !CHOP_Panel::isStillNode(op, rootId); };
    auto closeEmpty = [this]
    {
        setOpen(0, -1, -1);
        return setPanelOp(nullptr);
    };
    std::string key;
    myBuilding++;
    const int reused = reuseGadgets(op, key);
    myBuilding--;
    if (rootGone())
        return closeEmpty();
    // Kept or new, the gadgets are bound again: the index is made anew.
    myItemsByNodeValid = false;
    // A build of a new layout: what the window shows, taken before the old
    // feels go; a build whose changes are not drawn yet leaves what the
    // window showed before it. Feels with records still to be delivered (a
    // value not shown yet) make the record unsure: the window is drawn
    // whole.
    if (!reused && myShownFeels.empty() && myWindow && myWindow->isOpen() &&
        !feelsAwaitEvents(myWindow))
    {
        int ordinal = 0;
        placeFeels(myWindow, 0, 0, nullptr, 0, ordinal, myShownFeels);
    }
    std::vector<PlacedFeel> before;
    before.swap(myPlacedFeels);
    // A hosted panel emptied leaves nothing to draw where its gadgets lay:
    // the host's window draws its own background over that rectangle.
    // Nothing else covers it, and a redraw of the emptied area draws no
    // pixel, so the old panel's picture would stay on screen.
    UI_Window *host = nullptr;
    int hostRect[4] = {0, 0, 0, 0};
    if (!op && !reused && !myWindow && myArea && myArea->isOpen() &&
        myArea->getChildCount() > 0)
        host = myArea->getWindowRect(hostRect);
    if (!reused)
    {
        clearGadgets();
        myRootOp = op;
    }
    if (host && host->isOpen() && hostRect[2] > 0 && hostRect[3] > 0)
        host->addDamage(hostRect[0], hostRect[1], hostRect[2], hostRect[3]);
    if (!op)
        return 0;
    myBuildCount++;
    setOp(op->getParent());
    int wasOpen = 0;
    int px = 0, py = 0;
    if (myWindow)
    {
        wasOpen = isOpen();
        if (wasOpen)
        {
            px = myWindow->getX();
            py = myWindow->getY();
        }
    }
    getGadget();
    if (reused)
        myReuseCount++;
    else
    {
        auto build = [this, op]
        {
            myNaturalWidth = 0;
            myNaturalHeight = 0;
            myNextKey.clear();
            myNextKeeps = 1;
            keyInt(myNextKey, GADpixelsPerUnit());
            myBuildPath.clear();
            myBuildVisits = 0;
            myBuildRefusal.clear();
            myBuildRefused = 0;
            myBuilding++;
            buildGadgets(myArea, op, 0, GAD_TITLE_TOP_LEFT);
            myBuilding--;
        };
        build();
        // A cook late in the build may have deleted a node whose gadgets
        // were built before it (a sibling, a node further up): those
        // gadgets would reach it once the build lets it be freed. The
        // panel is built again without it; a panel whose every build
        // deletes what it built is closed.
        for (int again = 0; again < theBuildsAgain && !rootGone() && holdsGoneNode();
             again++)
        {
            clearGadgets();
            myRootOp = op;
            setOp(op->getParent());
            getGadget();
            build();
        }
        if (rootGone() || holdsGoneNode())
            return closeEmpty();
        reportRefusal();
        // The feels as built, before the layout moves and sizes them: a
        // build that keeps them starts its layout from here again.
        myBuiltGeometry.clear();
        recordBuiltFeels(myArea);
        myLayoutKey.clear();
        if (myNextKeeps && myKind != GAD_PANEL_FULLSCREEN)
            myLayoutKey.swap(myNextKey);
        myNextKey.clear();
        myNextKeeps = 0;
    }
    if (myWindow)
    {
        // The new layout may be smaller than the last.
        setWindowMinimum(0);
        myWindow->setTitle(op->getName().buffer());
    }
    RE_OGLRender *r = UI_Object::getRenderer();
    UI_Feel *target = layoutTarget();
    // A hosted area takes its size from its new content: the size the last
    // build was scaled to would count as content and keep the new panel at
    // its natural size, in the corner of a host it no longer fills.
    if (!myWindow)
        myArea->setSize(0, 0);
    target->setLayoutValid(0);
    target->clearSavedGeometry();
    target->layout(r);
    // The panel scales each way on its own to fill its window or host:
    // every gadget in it follows both factors. A gadget that kept its
    // aspect would take the smaller factor for its size and its place and
    // leave its cell, under or over the gadgets beside it. The sweep runs
    // once the layout has attached the parts a composite gadget makes at
    // its first layout (a knob's or slider's caption, field and value
    // part), so that they follow their gadget's new size too.
    myArea->setKeepAspect(0);
    target->saveGeometry();
    // Content that needs more room than the largest description (a
    // folder's tabs above its pages, gadgets that do not fit their
    // container) counts as the panel's natural size: scaled by the
    // descriptions alone it would spill out of its host and over the
    // window around it.
    const float ppuArea = float(GADpixelsPerUnit());
    myNaturalWidth = std::max(myNaturalWidth, myArea->getUnitWidth() * ppuArea);
    myNaturalHeight =
        std::max(myNaturalHeight, myArea->getUnitHeight() * ppuArea);
    UI_Feel *g = getGadget();
    myArea->fitMode = myFitMode;
    fitToHost();
    if (myWindow)
        myWindowBytes.set(windowBytes(myWindow->getWidth(), myWindow->getHeight()));
    if (myWindow)
    {
        const int ppu = GADpixelsPerUnit();
        if (wasOpen)
            myWindow->setPosition(float(px) / float(ppu),
                                  float(py) / float(ppu));
        else
            myWindow->setPosition(theWindowX, theWindowY);
    }
    if (myKind == GAD_PANEL_FULLSCREEN)
        fitToScreen();
    setOpen(1, -1, -1);
    std::vector<PlacedFeel> placed;
    int ordinal = 0;
    placeFeels(g, 0, 0, nullptr, 0, ordinal, placed);
    const bool inPlace = reused && wasOpen && placed == before;
    // An open window of the same size draws only what the build changed,
    // once the new gadgets have taken their values: the requests of the
    // feels until then are held.
    const bool sameWindow = !inPlace && !reused && myWindow && wasOpen &&
                            !myShownFeels.empty() &&
                            myShownFeels[0].w == placed[0].w &&
                            myShownFeels[0].h == placed[0].h;
    if (sameWindow)
    {
        myWindow->setDamageHeld(1);
        cancelEvents(UI_APP_SPECIFIC, this,
                     static_cast<UI_EventMethod>(&GAD_Panel::drawChanges));
        UI_Event e(UI_APP_SPECIFIC, this,
                   static_cast<UI_EventMethod>(&GAD_Panel::drawChanges), this);
        sendEvent(&e, 0);
        myChangesQueued = true;
    }
    else if (!inPlace)
    {
        g->requestRedraw(UI_REDRAW_QUEUE);
        myShownFeels.clear();
        if (myWindow)
            myWindow->setDamageHeld(0);
    }
    else if (!myChangesQueued)
        myShownFeels.clear();
    myPlacedFeels.swap(placed);
    // The panel's gadget takes the root's full path as its help text. Only
    // the area of a panel without a window is a help feel (a window is a
    // plain feel), and the area has no look, so the pointer passes through
    // it to the gadgets, which show help of their own.
    if (UI_HelpFeel *h = dynamic_cast<UI_HelpFeel *>(g))
    {
        UT_String path;
        op->getFullPath(path);
        h->setHelp(path.buffer() ? path.buffer() : "");
    }
    return 1;
}

void GAD_Panel::drawChanges(UI_Event *)
{
    myChangesQueued = false;
    if (!myWindow)
        return;
    myWindow->setDamageHeld(0);
    std::vector<PlacedFeel> shown;
    shown.swap(myShownFeels);
    if (!myWindow->isOpen() || shown.empty())
        return;
    // The rectangles of feels added, taken away, moved, resized or drawn
    // otherwise since the window was drawn: each damage pass draws every
    // feel that meets them (the window's background first) in tree order.
    std::vector<PlacedFeel> now;
    int ordinal = 0;
    placeFeels(myWindow, 0, 0, nullptr, 0, ordinal, now);
    if (now.empty() || now[0].w != shown[0].w || now[0].h != shown[0].h)
        myWindow->requestRedraw(UI_REDRAW_QUEUE);
    else
        myWindow->addDamage(changedRects(std::move(shown), std::move(now)));
}

namespace {

// FNV-1a, 64 bits, eight bytes a step, over the bytes of what a feel's
// drawing reads.
struct DrawHash
{
    uint64_t h = 14695981039346656037ull;
    void bytes(const void *p, size_t n)
    {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        for (; n >= 8; n -= 8, b += 8)
        {
            uint64_t word;
            std::memcpy(&word, b, 8);
            h = (h ^ word) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (; n > 0; n--, b++)
            h = (h ^ *b) * 1099511628211ull;
    }
    template <class T> void add(const T &v) { bytes(&v, sizeof(v)); }
    void text(const char *t)
    {
        const size_t n = t ? std::strlen(t) : size_t(-1);
        add(n);
        if (t)
            bytes(t, n);
    }
};

void hashValue(DrawHash &k, const UI_Value *v)
{
    if (!v)
    {
        k.add(-1);
        return;
    }
    const int type = v->getType();
    k.add(type);
    float lo = 0, hi = 0;
    v->getRange(&lo, &hi);
    k.add(lo);
    k.add(hi);
    const int count = v->getCount();
    k.add(count);
    // Short arrays are read whole; anything else by its saved text.
    const int theMostRead = 16;
    if (type == UI_Value::FLOAT)
        k.add(v->getFloat());
    else if (type == UI_Value::INT)
        k.add(v->getInt());
    else if (type == UI_Value::STRING)
        k.text(v->getStringPointer());
    else if (type == UI_Value::POINTER)
        k.add(v->getPointer());
    else if (type == UI_Value::FLOAT_ARRAY && count >= 0 && count <= theMostRead)
    {
        float f[theMostRead];
        v->getValues(f, count);
        k.bytes(f, sizeof(float) * size_t(count));
    }
    else if (type == UI_Value::INT_ARRAY && count >= 0 && count <= theMostRead)
    {
        int n[theMostRead];
        v->getValues(n, count);
        k.bytes(n, sizeof(int) * size_t(count));
    }
    else
    {
        std::ostringstream out;
        v->save(out);
        const std::string saved = out.str();
        k.bytes(saved.data(), saved.size());
    }
}

// Everything a feel's own drawing reads but its rectangle and its
// gadget's description.
uint64_t drawKey(const UI_Feel *feel)
{
    DrawHash k;
    k.add(typeid(*feel).hash_code());
    // The bits of the layout and of the queue's bookkeeping draw nothing.
    const uint32_t theLayoutBits =
        UI_FEEL_PIXELS_VALID | UI_FEEL_KEEP_ASPECT | UI_FEEL_IN_LAYOUT |
        UI_FEEL_LAYOUT_VALID | UI_FEEL_NATURAL_VALID | UI_FEEL_WIDTH_FOLLOWS |
        UI_FEEL_HEIGHT_FOLLOWS | UI_FEEL_FOCUS_BOUNDARY | UI_FEEL_KEY_STOP |
        UI_FEEL_REDRAW_ON_CHANGE | UI_FEEL_SWAP_ON_REDRAW;
    k.add(feel->flags().bits() & ~theLayoutBits);
    hashValue(k, feel->getValue());
    if (const UI_Look *look = feel->getLook())
    {
        k.add(typeid(*look).hash_code());
        float c[3];
        look->getForeground().getRGB(&c[0], &c[1], &c[2]);
        k.add(c);
        look->getBackground().getRGB(&c[0], &c[1], &c[2]);
        k.add(c);
        k.add(look->getOptions());
        k.add(look->getBorderStyle());
    }
    else
        k.add(-1);
    return k.h;
}

} // namespace

bool GAD_Panel::feelsAwaitEvents(UI_Feel *feel)
{
    UI_Queue *q = UI_Object::getQueue();
    if (!q || q->hasEventsFor(feel))
        return q != nullptr;
    for (int i = 0; i < feel->getChildCount(); i++)
        if (feelsAwaitEvents(feel->getChild(i)))
            return true;
    return false;
}

void GAD_Panel::placeFeels(UI_Feel *feel, int x, int y, const void *owner,
                           uint64_t ownerKey, int &ordinal,
                           std::vector<PlacedFeel> &out)
{
    // The feels below a gadget's own feel are its parts.
    int own = 0;
    int *next = &ordinal;
    if (const GAD_PanelFeel *p = dynamic_cast<const GAD_PanelFeel *>(feel))
    {
        DrawHash k;
        k.add(p->descriptionKey);
        k.add(p->scaleX);
        k.add(p->scaleY);
        owner = p->node;
        ownerKey = k.h;
        next = &own;
    }
    out.push_back({feel, x, y, feel->getWidth(), feel->getHeight(), owner,
                   ownerKey, (*next)++, drawKey(feel)});
    for (int i = 0; i < feel->getChildCount(); i++)
    {
        UI_Feel *c = feel->getChild(i);
        // Closed feels and windows of their own are not drawn with it.
        if (c->isOpen() && !c->getNativeWindow())
            placeFeels(c, x + c->getX(), y + c->getY(), owner, ownerKey, *next,
                       out);
    }
}

std::vector<UI_Window::DamageRect>
GAD_Panel::changedRects(std::vector<PlacedFeel> before,
                        std::vector<PlacedFeel> after)
{
    auto order = [](const PlacedFeel &a, const PlacedFeel &b) {
        return std::tie(a.x, a.y, a.w, a.h, a.owner, a.ownerKey, a.ordinal,
                        a.drawKey) < std::tie(b.x, b.y, b.w, b.h, b.owner,
                                              b.ownerKey, b.ordinal, b.drawKey);
    };
    std::sort(before.begin(), before.end(), order);
    std::sort(after.begin(), after.end(), order);
    std::vector<UI_Window::DamageRect> rects;
    auto changed = [&rects](const PlacedFeel &f) {
        if (f.w > 0 && f.h > 0)
            rects.push_back({f.x, f.y, f.x + f.w - 1, f.y + f.h - 1});
    };
    size_t i = 0, j = 0;
    while (i < before.size() || j < after.size())
    {
        if (j == after.size() || (i < before.size() && order(before[i], after[j])))
            changed(before[i++]);
        else if (i == before.size() || order(after[j], before[i]))
            changed(after[j++]);
        else
        {
            i++;
            j++;
        }
    }
    return rects;
}

void GAD_Panel::recordBuiltFeels(UI_Feel *feel)
{
    for (int i = 0; i < feel->getChildCount(); i++)
    {
        UI_Feel *c = feel->getChild(i);
        myBuiltGeometry.push_back({c, c->getUnitX(), c->getUnitY(),
                                   c->getUnitWidth(), c->getUnitHeight(),
                                   c->getChildCount()});
        recordBuiltFeels(c);
    }
}

bool GAD_Panel::matchBuiltFeels(UI_Feel *feel, size_t &next) const
{
    for (int i = 0; i < feel->getChildCount(); i++)
    {
        UI_Feel *c = feel->getChild(i);
        if (next >= myBuiltGeometry.size() || myBuiltGeometry[next].feel != c)
            return false;
        const BuiltGeometry &b = myBuiltGeometry[next++];
        // A widget built without children makes its parts at its layout:
        // they are its own, laid out by it.
        if (b.children == 0)
            continue;
        if (c->getChildCount() != b.children || !matchBuiltFeels(c, next))
            return false;
    }
    return true;
}

bool GAD_Panel::appendLayoutKey(OP_Node *node, int depth, int titlePos,
                                std::string &key,
                                std::vector<OP_Node *> &visited)
{
    // The walk of buildGadgets, reading what it reads. A node the build
    // would refuse keeps nothing: the build says why.
    if (!node)
        return true;
    if (node == myRootOp && depth != 0)
        return true;
    if (visitRefusal(node, -1))
        return false;
    myBuildVisits++;
    PathScope onPath(myBuildPath, node);
    OP_Context ctx(getTime());
    GAD_Description d;
    const int id = node->getUniqueId();
    node->getCookedData(ctx);
    // A command the cook ran may have deleted the node: the walk ends, and
    // the panel is built anew without it.
    if (!CHOP_Panel::isStillNode(node, id))
        return false;
    CHOP_Node *chop = panelChop(node);
    const int made =
        chop && chop->isPanelChop() && chop->getGadgetInfo(&d, ctx.time) ? 1
                                                                          : 0;
    if (made)
    {
        if (d.titlePosition == GAD_TITLE_INHERIT)
            d.titlePosition = titlePos;
        else
            titlePos = d.titlePosition;
    }
    if (!keyNode(key, node, depth, made, d))
        return false;
    visited.push_back(node);
    const int n = panelChildCount(node);
    keyInt(key, n);
    for (int i = 0; i < n; i++)
        if (OP_Node *child = panelChild(node, i))
        {
            if (!appendLayoutKey(child, depth + made, titlePos, key, visited) ||
                !CHOP_Panel::isStillNode(node, id))
                return false;
        }
        else
            keyInt(key, -3);
    return true;
}

int GAD_Panel::reuseGadgets(OP_Node *op, std::string &key)
{
    // Only a build for the panel's own operator whose last build could be
    // kept: every other build starts from nothing.
    if (!op || op != myRootOp || myLayoutKey.empty() || !myArea)
        return 0;
    key.clear();
    keyInt(key, GADpixelsPerUnit());
    std::vector<OP_Node *> visited;
    myBuildPath.clear();
    myBuildVisits = 0;
    // The walk cooks the nodes; a command a cook ran may have made, wired
    // or deleted nodes of the panel (visited ones among them): the panel is
    // built anew then.
    const unsigned nodesBefore = OP_Node::getNodeTableSerial();
    if (!appendLayoutKey(op, 0, GAD_TITLE_TOP_LEFT, key, visited) ||
        key != myLayoutKey || OP_Node::getNodeTableSerial() != nodesBefore)
        return 0;
    // The feels must be the ones built, in their places in the tree.
    size_t matched = 0;
    if (myArea->getChildCount() == 0 || !matchBuiltFeels(myArea, matched) ||
        matched != myBuiltGeometry.size())
        return 0;
    for (const BuiltGeometry &b : myBuiltGeometry)
    {
        b.feel->setPosition(b.x, b.y);
        b.feel->setSize(b.w, b.h);
    }
    // The handlers the build would add (a followed node that was removed
    // and put back has lost its own), all brought up to date again.
    for (OP_Node *node : visited)
        if (!findHandler(node, 0))
            addHandler(node);
    setAllHandlersDirty(1);
    setFollowTime(1);
    // The values as a new build would read them.
    for (auto &item : myItems)
    {
        item->clearSkipRefresh();
        item->nodeChanged(nullptr, nullptr);
    }
    return 1;
}

void GAD_Panel::fitToHost()
{
    UI_Feel *g = getGadget();
    // A panel inside a host area fills it: its natural pixel size scales to
    // the host's.
    if (UI_Feel *host = g->getParentFeel())
    {
        const int ppu = GADpixelsPerUnit();
        if (myNaturalWidth > 0)
            myArea->scaleX = float(host->getUnitWidth() * ppu) / myNaturalWidth;
        if (myNaturalHeight > 0)
            myArea->scaleY =
                float(host->getUnitHeight() * ppu) / myNaturalHeight;
        for (auto &item : myItems)
            item->panelScaled(myArea);
    }
    g->scaleGeometry(1, 1, 0, 0);
}

void GAD_Panel::setWindowMinimum(int pixels)
{
    if (NT_Window *w = dynamic_cast<NT_Window *>(myWindow))
        if (RE_Window *native = w->getRenderWindow())
            native->setMinSize(pixels, pixels);
}

void GAD_Panel::setOpen(int open, int x, int y)
{
    RE_OGLRender *r = UI_Object::getRenderer();
    if (myWindow && open == 1 && myKind == GAD_PANEL_PLACED)
    {
        // The window placement decides where a placed panel goes.
        float px = 0, py = 0, pw = 0, ph = 0;
        if (theLaterParts.viewerRect &&
            theLaterParts.viewerRect(&px, &py, &pw, &ph))
        {
            myWindow->setPosition(px, py);
            myWindow->setSize(pw, ph);
            myWindow->setLayoutValid(0);
            myWindow->layout(r);
        }
    }
    else if (myWindow && open == 1 && x != -1 && y != -1)
    {
        const int ppu = GADpixelsPerUnit();
        y = UIscreenHeight(r) - y - myWindow->getHeight();
        myWindow->setPosition(float(x) / float(ppu), float(y) / float(ppu));
    }
    if (open == 1 && myRootOp)
    {
        UT_String path;
        myRootOp->getFullPath(path);
        char numbers[64];
        std::snprintf(numbers, sizeof(numbers), " %d %d", x, y);
        std::string text = std::string(path.buffer() ? path.buffer() : "") +
                           numbers;
        if (CMD_Manager *cmd = CMDgetManager())
            cmd->setVariable("KELVO_CONTROLPANEL", text.c_str(), 0);
    }
    if (myWindow)
        setWindowMinimum(1);
    myOpenValue.setValue(open);
    // Data 1 tells the window bound to the value to open or close with it.
    myOpenValue.changed(this, 1);
    // The handler hears of the change at once: a panel that opens is
    // brought up to date without waiting for the queue.
    visibilityChanged(nullptr);
}

bool GAD_Panel::holdsGoneNode() const
{
    // The items are this build's, bound to nodes alive when they were
    // made; a node deleted since is retired, held in memory until the
    // build is over, and no longer found under its identifier.
    std::vector<const GAD_Item *> todo;
    for (const auto &item : myItems)
        todo.push_back(item.get());
    while (!todo.empty())
    {
        const GAD_Item *item = todo.back();
        todo.pop_back();
        const OP_Node *node = item->getBoundNode();
        if (node && OP_Node::lookupNode(item->getBoundNodeId()) != node)
            return true;
        for (int i = 0; i < item->getChildCount(); i++)
            todo.push_back(item->getChild(i));
    }
    return false;
}

void GAD_Panel::clearGadgets()
{
    // A viewer's feel belongs to its view, not to the panel's tree.
    for (auto &item : myItems)
        if (GAD_ViewerItem *viewer = dynamic_cast<GAD_ViewerItem *>(item.get()))
            viewer->detachFeel();
    for (int i = getActiveCount() - 1; i >= 0; i--)
        removeHandler(getHandler(i, 0));
    setOp(nullptr);
    setFollowTime(1);
    if (myArea)
        while (myArea->getChildCount() > 0)
        {
            UI_Feel *c = myArea->getChild(myArea->getChildCount() - 1);
            c->setOpen(0);
            myArea->removeChild(c);
            c->destroy();
        }
    while (!myItems.empty())
        myItems.pop_back();
    myItemsByNode.clear();
    myItemsByNodeValid = false;
    myValueNodes.clear();
    myLayoutKey.clear();
    myBuiltGeometry.clear();
    myPlacedFeels.clear();
    myRootOp = nullptr;
    myColorStack.clear();
}

void GAD_Panel::nodeChanged(OP_Node *node)
{
    UI_Queue *queue = UI_Object::getQueue();
    if (!node)
    {
        for (auto &item : myItems)
            item->nodeChanged(nullptr, queue);
        return;
    }
    // Only the items showing node: an item's refresh ignores other nodes.
    const auto &index = itemsByNode();
    auto at = std::lower_bound(index.begin(), index.end(), node, byNode);
    // A refresh that deletes items (a rebuild it set off) ends the walk.
    const unsigned generation = GAD_Item::getGeneration();
    for (size_t i = size_t(at - index.begin());
         i < index.size() && index[i].first == node; i++)
    {
        index[i].second->nodeChanged(node, queue);
        if (GAD_Item::getGeneration() != generation || !myItemsByNodeValid)
            break;
    }
}

const std::vector<std::pair<const OP_Node *, GAD_Item *>> &
GAD_Panel::itemsByNode()
{
    if (myItemsByNodeValid)
        return myItemsByNode;
    myItemsByNode.clear();
    std::vector<const GAD_Item *> stack;
    std::vector<const OP_Node *> nodes;
    for (auto &item : myItems)
    {
        nodes.clear();
        stack.assign(1, item.get());
        while (!stack.empty())
        {
            const GAD_Item *it = stack.back();
            stack.pop_back();
            if (it->getBoundNode())
                nodes.push_back(it->getBoundNode());
            for (int c = 0; c < it->getChildCount(); c++)
                stack.push_back(it->getChild(c));
        }
        std::sort(nodes.begin(), nodes.end(), std::less<const OP_Node *>());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        for (const OP_Node *n : nodes)
            myItemsByNode.emplace_back(n, item.get());
    }
    std::stable_sort(myItemsByNode.begin(), myItemsByNode.end(), byNodeOfBoth);
    myItemsByNodeValid = true;
    return myItemsByNode;
}

void GAD_Panel::needValuesOf(OP_Node *node)
{
    if (myNeedValues)
        return;
    // Past a handful of nodes a frame one pass over every gadget is cheaper
    // than a lookup each.
    if (!node || myValueNodes.size() >= theMostValueNodes)
    {
        myNeedValues = 1;
        myValueNodes.clear();
        return;
    }
    if (std::find(myValueNodes.begin(), myValueNodes.end(), node) ==
        myValueNodes.end())
        myValueNodes.push_back(node);
}

void GAD_Panel::valueHint(float value)
{
    for (auto &item : myItems)
        item->valueHint(value);
}

void GAD_Panel::rangeHint(float a, float b)
{
    for (auto &item : myItems)
        item->rangeHint(a, b);
}

void GAD_Panel::fitToScreen()
{
    // The reset below leaves the feels other than they were built.
    myLayoutKey.clear();
    for (auto &item : myItems)
        item->resetLayout();
    if (!myWindow)
        return;
    RE_OGLRender *r = UI_Object::getRenderer();
    const int ppu = GADpixelsPerUnit();
    myWindow->setSize(float(UIscreenWidth(r)) / float(ppu),
                      float(UIscreenHeight(r)) / float(ppu));
    UI_Feel *top = myWindow;
    while (top->getParentFeel())
        top = top->getParentFeel();
    GAD_resetLayout(top, 1);
    myWindow->setLayoutValid(0);
    myWindow->layout(r);
}

void GAD_Panel::keyChanged(UI_Event *event)
{
    if (!event || !event->value)
        return;
    if (event->value->getInt() & thePlaybackKeyBit)
        if (SI_Playback *p = SI_Playback::getCurrent())
            p->handleArrowKey(event);
}

UI_Feel *GAD_Panel::makeContainer(const GAD_Description &d, OP_Node *node,
                                  UI_Feel *parent, int background)
{
    std::unique_ptr<GAD_ContainerItem> item(new GAD_ContainerItem);
    UI_Feel *feel = item->build(&myColorStack, &d, node, parent, background);
    myItems.push_back(std::move(item));
    return feel;
}

UI_Feel *GAD_Panel::makeComponent(const GAD_Description &d, OP_Node *node,
                                  UI_Feel *parent)
{
    if (d.type < GAD_TYPE_CONTAINER || d.type > GAD_TYPE_TRANSPORT)
        return nullptr;
    switch (d.type)
    {
    case GAD_TYPE_BUTTON:
        return makeItem<GAD_ButtonItem>(d, node, parent);
    case GAD_TYPE_MENU:
        return makeItem<GAD_MenuItem>(d, node, parent);
    case GAD_TYPE_SLIDER:
        return makeItem<GAD_SliderItem>(d, node, parent);
    case GAD_TYPE_KNOB:
        return makeItem<GAD_KnobItem>(d, node, parent);
    case GAD_TYPE_FOLDER:
        return makeItem<GAD_FolderItem>(d, node, parent);
    case GAD_TYPE_BEAT:
        return makeItem<GAD_BeatItem>(d, node, parent);
    case GAD_TYPE_MOVIE:
        return makeItem<GAD_MovieItem>(d, node, parent);
    case GAD_TYPE_VIEWER:
        return makeViewer(d, node, parent);
    case GAD_TYPE_SEGMENT:
        return makeItem<GAD_SegmentListItem>(d, node, parent);
    case GAD_TYPE_TRANSPORT:
        return makeItem<GAD_TransportItem>(d, node, parent);
    case GAD_TYPE_TIMELINE:
        return makeItem<GAD_TimeLineItem>(d, node, parent);
    default:
        // Components whose own gadgets are not built yet show as
        // containers.
        return makeContainer(d, node, parent, !d.transparent);
    }
}

template <typename T>
UI_Feel *GAD_Panel::makeItem(const GAD_Description &d, OP_Node *node,
                             UI_Feel *parent)
{
    std::unique_ptr<T> item(new T);
    UI_Feel *made = item->build(*this, d, node, parent);
    myItems.push_back(std::move(item));
    return made;
}

UI_Feel *GAD_Panel::makeViewer(const GAD_Description &d, OP_Node *node,
                               UI_Feel *parent)
{
    std::unique_ptr<GAD_ViewerItem> item(new GAD_ViewerItem);
    // The window of a viewer operator's Off Screen panel is where its view
    // shows.
    item->setInOwnWindow(myKind == GAD_PANEL_VIEWER);
    UI_Feel *feel = item->build(&myColorStack, &d, node, parent, myViewerHint);
    myItems.push_back(std::move(item));
    return feel;
}

int GADtitleJustify(int titlePosition)
{
    // Above and below: left, centred, right; beside the content: top,
    // centred, bottom, against the content's side.
    switch (titlePosition)
    {
    case GAD_TITLE_TOP_LEFT:
    case GAD_TITLE_BOTTOM_LEFT:
    case GAD_TITLE_RIGHT_CENTER:
        return UI_JUSTIFY_LEFT;
    case GAD_TITLE_TOP_RIGHT:
    case GAD_TITLE_BOTTOM_RIGHT:
    case GAD_TITLE_LEFT_CENTER:
        return UI_JUSTIFY_RIGHT;
    case GAD_TITLE_LEFT_TOP:
        return UI_JUSTIFY_RIGHT | UI_JUSTIFY_TOP;
    case GAD_TITLE_LEFT_BOTTOM:
        return UI_JUSTIFY_RIGHT | UI_JUSTIFY_BOTTOM;
    case GAD_TITLE_RIGHT_TOP:
        return UI_JUSTIFY_LEFT | UI_JUSTIFY_TOP;
    case GAD_TITLE_RIGHT_BOTTOM:
        return UI_JUSTIFY_LEFT | UI_JUSTIFY_BOTTOM;
    default: // centred above or below
        return 0;
    }
}

UI_Feel *GAD_Panel::makeTitle(const GAD_Description &d, OP_Node *node,
                              UI_Feel *parent, float *width, float *height)
{
    std::unique_ptr<GAD_Item> item(new GAD_TitleItem);
    UI_Look *look = SIgetLook(theTitleLook, d.title.c_str());
    UI_Text *text = dynamic_cast<UI_Text *>(look);
    if (!text)
    {
        delete look;
        text = new UI_Text(d.title.c_str(), 0);
    }
    text->setJustify(GADtitleJustify(d.titlePosition));
    item->adoptLook(std::unique_ptr<UI_Look>(text));
    float w = 0, h = 0;
    text->getPreferredSize(UI_Object::getRenderer(), &w, &h);
    UI_Feel *feel = new UI_Feel(text, w, h);
    // The label scales with its panel, each way on its own.
    feel->flags().set(UI_FEEL_KEEP_ASPECT, 0);
    // It spans its container across the way its gadgets run, so that its
    // justification places the text along that side of the content.
    const int stacked = (parent->getLayoutType() & UI_LAYOUT_VERTICAL) != 0;
    feel->setStretch(stacked, !stacked);
    parent->appendChild(feel);
    item->build(nullptr, feel, node, nullptr, -1, nullptr);
    // The item's label (the node's channel, of which a title has none)
    // does not replace the title's words.
    text->setText(d.title.c_str());
    myItems.push_back(std::move(item));
    *width = w;
    *height = h;
    return feel;
}

void GAD_Panel::buildGadgets(UI_Feel *parent, OP_Node *node, int depth,
                             int titlePos)
{
    if (!node || !parent)
        return;
    if (node == myRootOp && depth != 0)
        return;
    if (const char *why = visitRefusal(node, feelDepthOf(parent)))
    {
        refuseVisit(node, why);
        return;
    }
    myBuildVisits++;
    PathScope onPath(myBuildPath, node);
    // New items join the panel: its node index is made again when next read.
    myItemsByNodeValid = false;
    OP_Context ctx(getTime());
    GAD_Description d;
    const int id = node->getUniqueId();
    node->getCookedData(ctx);
    // A command the cook ran may have deleted the node: it gets no
    // gadgets, and nothing of it is read.
    if (!CHOP_Panel::isStillNode(node, id))
        return;
    CHOP_Node *chop = panelChop(node);
    const int made =
        chop && chop->isPanelChop() && chop->getGadgetInfo(&d, ctx.time) ? 1
                                                                          : 0;
    UI_Feel *childParent = parent;
    if (made)
    {
        // The synth's panel size, held to what a window can show: the
        // natural size below scales the whole panel area.
        d.width = GADheldPixels(d.width);
        d.height = GADheldPixels(d.height);
        const int ppu = GADpixelsPerUnit();
        std::unique_ptr<GAD_Item> item(new GAD_Item);
        GAD_PanelFeel *feel = new GAD_PanelFeel(node, nullptr);
        item->build(&d, feel, node, nullptr, -1, nullptr);
        feel->nested = node == myRootOp ? GAD_NEST_ROOT : GAD_NEST_CHILD;
        parent->appendChild(feel);
        myItems.push_back(std::move(item));
        if (d.width > myNaturalWidth)
            myNaturalWidth = d.width;
        if (d.height > myNaturalHeight)
            myNaturalHeight = d.height;
        if (d.titlePosition == GAD_TITLE_INHERIT)
            d.titlePosition = titlePos;
        else
            titlePos = d.titlePosition;
        std::string described;
        if (keyNode(described, node, depth, made, d))
        {
            if (myNextKeeps)
                myNextKey += described;
            // A container builds nothing from the channels below it (its
            // gadgets draw those): they are left out of what it draws.
            if (d.type == GAD_TYPE_CONTAINER)
            {
                GAD_Description own = d;
                own.channelCount = 0;
                described.clear();
                keyNode(described, node, depth, made, own);
            }
            DrawHash k;
            k.bytes(described.data(), described.size());
            feel->descriptionKey = k.h;
        }
        else
        {
            // Unkeyed: drawn as new by every build.
            feel->descriptionKey = ~uint64_t(0) - uint64_t(myUnkeyedCount++);
            myNextKeeps = 0;
        }

        // Placement wrappers align the content inside the component.
        UI_Feel *current = feel;
        const int flags = feel->getLayoutType();
        const bool xAligned = d.placementX == GAD_PLACE_CENTER ||
                              d.placementX == GAD_PLACE_END;
        const bool yAligned = d.placementY == GAD_PLACE_START ||
                              d.placementY == GAD_PLACE_CENTER;
        const int xMode = d.placementX == GAD_PLACE_END ? 2 : 3;
        const int yMode = d.placementY == GAD_PLACE_START ? 4 : 5;
        GAD_Description w = d;
        w.margin = 0;
        w.spacing = 0;
        // The alignment the placement asks of the component's gadgets.
        int align = 0;
        if ((flags & UI_LAYOUT_VERTICAL) && xAligned)
        {
            w.placementX = GAD_PLACE_STRETCH;
            w.layoutMode = xMode;
            current = makeContainer(w, node, current, 0);
            align = GADlayoutFlagsFor(xMode, 0) & ~UI_LAYOUT_VERTICAL;
        }
        else if ((flags & UI_LAYOUT_HORIZONTAL) && yAligned)
        {
            w.placementY = GAD_PLACE_STRETCH;
            w.layoutMode = yMode;
            current = makeContainer(w, node, current, 0);
            align = GADlayoutFlagsFor(yMode, 0) & ~UI_LAYOUT_HORIZONTAL;
        }
        else if (flags == UI_LAYOUT_CENTER)
        {
            w.placementX = GAD_PLACE_STRETCH;
            w.placementY = GAD_PLACE_STRETCH;
            w.layoutMode = xAligned ? xMode : 1;
            current = makeContainer(w, node, current, !d.transparent);
            GAD_Description w2 = d;
            w2.margin = 0;
            w2.spacing = 0;
            w2.placementY = GAD_PLACE_STRETCH;
            w2.placementX = d.placementX == GAD_PLACE_STRETCH
                                ? GAD_PLACE_STRETCH
                                : GAD_PLACE_START;
            w2.layoutMode = yAligned ? yMode : 0;
            current = makeContainer(w2, node, current, !d.transparent);
        }

        // A title container holds the label and the content; the content
        // shrinks by the label and the title container's margins.
        UI_Feel *label = nullptr;
        if (!d.title.empty() && d.titlePosition != GAD_TITLE_HIDDEN)
        {
            GAD_Description t = d;
            d.margin = 0;
            const bool vertical = titleAbove(d.titlePosition);
            t.layoutMode = vertical ? 1 : 0;
            current = makeContainer(t, node, current, !t.transparent);
            float lw = 0, lh = 0;
            label = makeTitle(t, node, current, &lw, &lh);
            if (vertical)
                d.height -= std::floor(float(ppu) * lh) + d.spacing;
            else
                d.width -= std::floor(float(ppu) * lw) + d.spacing;
            d.width -= 2 * t.margin;
            d.height -= 2 * t.margin;
            if (d.titlePosition >= GAD_TITLE_BOTTOM_LEFT)
                current->removeChild(label);
            else
                label = nullptr;
        }
        UI_Feel *content = makeComponent(d, node, current);
        // A container lines its gadgets up as its placement says: at the
        // top (or centred) of a row, at the right (or centred) of a
        // column. The toolkit's own lines put them at the bottom and the
        // left, and the container is as large as its wrapper, so the
        // wrapper alone moves nothing.
        if (content && align && d.type == GAD_TYPE_CONTAINER)
            content->setLayoutType(content->getLayoutType() | align);
        childParent = content ? content : current;
        if (label)
            current->appendChild(label);
        myColorStack.push(d);
    }
    else if (myNextKeeps)
        keyNode(myNextKey, node, depth, made, d);
    if (!findHandler(node, 0))
        addHandler(node);
    const int savedIndex = myColorStack.getIndex();
    const int n = panelChildCount(node);
    if (myNextKeeps)
        keyInt(myNextKey, n);
    for (int i = 0; i < n; i++)
    {
        OP_Node *child = panelChild(node, i);
        if (!child)
        {
            if (myNextKeeps)
                keyInt(myNextKey, -3);
            continue;
        }
        myColorStack.setIndex(depth + made + i - 2);
        buildGadgets(childParent, child, depth + made, titlePos);
        // A child's cook may have deleted this node: its other children
        // are not its any more.
        if (!CHOP_Panel::isStillNode(node, id))
            break;
    }
    myColorStack.setIndex(savedIndex);
    if (made)
        myColorStack.pop(d);
}

const char *GAD_Panel::visitRefusal(OP_Node *node, int feelDepth) const
{
    if (std::find(myBuildPath.begin(), myBuildPath.end(), node) !=
        myBuildPath.end())
        return "is wired into itself";
    if (int(myBuildPath.size()) >= GAD_MAX_PANEL_DEPTH ||
        feelDepth + GAD_LEVEL_FEELS > GAD_MAX_PANEL_DEPTH)
        return "is nested deeper than a panel allows";
    if (myBuildVisits >= GAD_MAX_PANEL_NODES)
        return "is past the most gadgets a panel may hold";
    return nullptr;
}

void GAD_Panel::refuseVisit(OP_Node *node, const char *why)
{
    // A build that left nodes out is never kept: the next one walks the
    // tree again and says so again.
    myNextKeeps = 0;
    if (myBuildRefused++ == 0)
    {
        UT_String path;
        node->getFullPath(path);
        myBuildRefusal = std::string("Panel ") +
                         (path.buffer() ? path.buffer() : "") + " " + why +
                         ": it is not shown";
    }
}

void GAD_Panel::reportRefusal()
{
    if (myBuildRefusal.empty())
    {
        myReportedRefusal.clear();
        return;
    }
    if (myBuildRefused > 1)
        myBuildRefusal +=
            " (" + std::to_string(myBuildRefused) + " nodes refused in all)";
    const std::string &text = myBuildRefusal;
    // Every rebuild of the same panel refuses the same nodes: it is said
    // once, on the console and on the status line.
    if (text == myReportedRefusal)
        return;
    myReportedRefusal = text;
    GADreportProblem(text);
}

void GADreportProblem(const std::string &text, std::ostream *err)
{
    if (err)
        *err << text << std::endl;
    else
        UTprintError("%s\n", text.c_str());
    CMD_Manager *cmd = CMDgetManager();
    if (cmd && cmd->findCommand("status", 1) >= 0)
        cmd->execute(("status \"" + text + "\"").c_str());
}

void GAD_Panel::spreadCells(int total, int cell, int spacing, int count,
                            std::vector<int> &out)
{
    out.assign(size_t(count > 0 ? count : 0), cell);
    if (count <= 0)
        return;
    const long long extra =
        (long long)total - (long long)(cell + spacing) * count + spacing;
    auto q = [&](int k) { return int(extra * k / count); };
    for (int k = 0; k < count - 1; k++)
        out[size_t(k)] = cell + q(k + 1) - q(k);
    out[size_t(count - 1)] = int(cell + extra - q(count - 1));
}

void GAD_Panel::splitGrid(int count, OP_Node *node, UI_Feel *parent,
                          const GAD_Description &d, GAD_Description &g,
                          GAD_Grid &grid)
{
    grid.lastColumn = d.gadgetsPerRow - 1;
    g = d;
    grid.cellParent = grid.gridFeel = grid.rowsFeel = nullptr;
    if (g.gadgetsPerRow > count)
        g.gadgetsPerRow = count;
    if (g.gadgetsPerRow <= 0)
    {
        grid.columns = 1;
        grid.rows = count;
    }
    else
    {
        grid.columns = g.gadgetsPerRow;
        grid.rows = (count + grid.columns - 1) / grid.columns;
    }
    grid.cellParent = parent;
    if (count < 2)
    {
        grid.widths.assign(1, GADwholePixels(d.width));
        grid.heights.assign(1, GADwholePixels(d.height));
        return;
    }
    if (grid.rows > 1)
    {
        g.layoutMode = 1;
        UI_Feel *f = makeContainer(g, node, parent, !g.transparent);
        grid.gridFeel = f;
        if (grid.columns > 1)
            grid.rowsFeel = f;
        else
            grid.cellParent = f;
    }
    else
    {
        g.layoutMode = 0;
        UI_Feel *f = makeContainer(g, node, parent, !g.transparent);
        grid.gridFeel = f;
        grid.cellParent = f;
    }
    g.width -= 2 * g.margin;
    g.height -= 2 * g.margin;
    if (grid.columns > 1)
        g.width = (g.width - float(grid.columns - 1) * g.spacing) /
                  float(grid.columns);
    if (grid.rows > 1)
        g.height =
            (g.height - float(grid.rows - 1) * g.spacing) / float(grid.rows);
    const int s = GADwholePixels(d.spacing);
    spreadCells(GADwholePixels(d.width - 2 * d.margin), GADwholePixels(g.width), s,
                grid.columns, grid.widths);
    spreadCells(GADwholePixels(d.height - 2 * d.margin), GADwholePixels(g.height),
                s, grid.rows, grid.heights);
}

void GAD_Panel::nextGridRow(int &column, OP_Node *node, GAD_Grid &grid,
                            GAD_Description &g)
{
    column++;
    if (column < g.gadgetsPerRow)
        return;
    column = 0;
    if (grid.rowsFeel)
    {
        g.layoutMode = 0;
        g.margin = 0;
        grid.cellParent =
            makeContainer(g, node, grid.rowsFeel, !g.transparent);
    }
}

std::unique_ptr<GAD_Panel> GAD_Panel::openInHost(OP_Node *root, UI_Feel *host)
{
    std::unique_ptr<GAD_Panel> panel(new GAD_Panel(GAD_PANEL_HOSTED));
    if (host)
        host->appendChild(panel->getGadget());
    panel->setPanelOp(root);
    return panel;
}

namespace {

// A record of the panel's handler with what every time step asks of its
// node, looked up once per node: the node as a panel operator, the index
// of its "recordmode" parameter and whether it follows time; and whether
// the record is among the panel's timed records.
struct GAD_PanelRecord : public OH_SubHandler
{
    int lookedUp = -1; // the unique id of the node looked up, -1: none
    CHOP_Panel *panel = nullptr;
    int recordMode = -1; // -1: no such parameter, or not a panel operator
    bool follows = false;
    int timed = -1; // the record's place among the timed records, -1: none
};

// The record of a panel's handler (every record is made by newHandler),
// its lookups made for its node.
GAD_PanelRecord *lookedUp(OH_SubHandler *record)
{
    auto *own = static_cast<GAD_PanelRecord *>(record);
    OP_Node *node = record ? record->node : nullptr;
    if (node && own->lookedUp != node->getUniqueId())
    {
        own->lookedUp = node->getUniqueId();
        own->panel = CHOP_Panel::cast(node);
        PRM_ParmList *parms = own->panel ? own->panel->getParmList() : nullptr;
        own->recordMode = own->panel && own->panel->isPanelChop() && parms
                              ? parms->getParmIndex("recordmode")
                              : -1;
        own->follows = own->panel && own->panel->followsTime();
    }
    return own;
}

// Whether a record's node has work at a time step while the segments
// neither play nor record.
bool hasTimeWork(const GAD_PanelRecord *own)
{
    return own->node && (own->node->flags().timeDependent || own->follows);
}

} // namespace

int GAD_Panel::updateHandler(OH_SubHandler *record)
{
    if (record && record->node)
    {
        OP_Context ctx(getTime());
        OP_Node *node = record->node;
        const int id = node->getUniqueId();
        node->getCookedData(ctx);
        // A command the cook ran may have deleted the node, and with it
        // the record's hold on it.
        if (!CHOP_Panel::isStillNode(node, id) || record->node != node)
            return 0;
        // A node cooked again may show other values (a panel following its
        // input): its gadgets read them.
        needValuesOf(record->node);
        // The cook tells whether the node's values depend on time.
        GAD_PanelRecord *own = lookedUp(record);
        if (own->timed < 0 && hasTimeWork(own))
        {
            own->timed = int(myTimedRecords.size());
            myTimedRecords.push_back(record);
        }
    }
    return 0;
}

void GAD_Panel::relayout()
{
    RE_OGLRender *r = UI_Object::getRenderer();
    UI_Feel *g = getGadget();
    g->setLayoutValid(0);
    g->layout(r);
    g->scaleGeometry(1, 1, 0, 0);
    g->requestRedraw(UI_REDRAW_QUEUE);
}

void GAD_Panel::updateHandlers()
{
    OH_OpHandler::updateHandlers();
    if (myNeedRebuild)
    {
        if (myRootOp)
            setPanelOp(myRootOp);
        myNeedRebuild = myNeedValues = myNeedRelayout = 0;
        myValueNodes.clear();
    }
    // The named nodes' gadgets, unless every gadget reads its values. A
    // refresh may name more nodes (or set off a rebuild, which empties the
    // list, or ask for every gadget): both are read on every step.
    for (size_t i = 0; i < myValueNodes.size() && !myNeedValues; i++)
        nodeChanged(myValueNodes[i]);
    myValueNodes.clear();
    if (myNeedValues)
    {
        nodeChanged(nullptr);
        myNeedValues = 0;
    }
    if (myNeedRelayout)
    {
        relayout();
        myNeedRelayout = 0;
    }
}

OH_SubHandler *GAD_Panel::newHandler()
{
    return new GAD_PanelRecord;
}

void GAD_Panel::untime(OH_SubHandler *record)
{
    auto *own = static_cast<GAD_PanelRecord *>(record);
    if (!own || own->timed < 0)
        return;
    // The last timed record takes its place.
    const size_t at = size_t(own->timed);
    own->timed = -1;
    OH_SubHandler *last = myTimedRecords.back();
    myTimedRecords.pop_back();
    if (last != record)
    {
        myTimedRecords[at] = last;
        static_cast<GAD_PanelRecord *>(last)->timed = int(at);
    }
}

void GAD_Panel::removeHandler(OH_SubHandler *record)
{
    untime(record);
    OH_OpHandler::removeHandler(record);
}

void GAD_Panel::recordsTimeChanged(UI_Event *event)
{
    // While the segments play or record every panel operator may take
    // part: every record is stepped.
    GAD_SegmentState *segments = theLaterParts.segments;
    if (segments && (segments->isPlaying() || segments->isRecording()))
    {
        OH_OpHandler::recordsTimeChanged(event);
        return;
    }
    // Otherwise only the records whose node depends on time or follows
    // it have work; the others would do nothing. A record whose node no
    // longer has any leaves the list (an update that finds work again
    // puts it back).
    for (size_t i = myTimedRecords.size(); i-- > 0;)
    {
        if (i >= myTimedRecords.size())
            continue;
        OH_SubHandler *record = myTimedRecords[i];
        if (!hasTimeWork(static_cast<GAD_PanelRecord *>(record)))
        {
            // The last record, already stepped, takes its place.
            untime(record);
            continue;
        }
        handlerTimeChanged(event, record);
    }
}

void GAD_Panel::handlerTimeChanged(UI_Event *event, OH_SubHandler *record)
{
    OP_Node *node = record ? record->node : nullptr;
    GAD_PanelRecord *own = lookedUp(record);
    CHOP_Panel *panel = node ? own->panel : nullptr;
    GAD_SegmentState *segments = theLaterParts.segments;
    const float t =
        event && event->value ? event->value->getFloat() : getTime();
    // Record mode 1 always records, 2 when the operator records by
    // default; only panel operators record here, and only while the
    // segments play or record is the mode read.
    // The record mode's expression, a value the segments apply or a
    // refresh may run a script that deletes the node: it stays in memory
    // until the step is over, and nothing more is done for it.
    UT_InUseScope stepping;
    const int id = node ? node->getUniqueId() : -1;
    auto gone = [node, id] { return node && !CHOP_Panel::isStillNode(node, id); };
    int records = 0;
    if (panel && own->recordMode >= 0 && segments &&
        (segments->isPlaying() || segments->isRecording()))
    {
        const int mode = panel->evalInt(own->recordMode, 0, t);
        if (gone())
            return;
        records = mode == 1 || (mode == 2 && panel->isAutoRecording());
    }
    if (records && segments && segments->isPlaying())
    {
        segments->applyTo(node, t);
        if (gone())
            return;
    }
    if (panel && own->follows)
    {
        nodeChanged(node);
        if (gone())
            return;
    }
    if (records && segments && segments->isRecording())
        segments->record(node, t);
    OH_OpHandler::handlerTimeChanged(event, record);
}

void GAD_Panel::visibilityChanged(UI_Event *event)
{
    // A viewer operator's borderless window is shown and raised as it
    // opens.
    if (event && myWindow && event->source == myWindow && isOpen() &&
        myKind == GAD_PANEL_VIEWER)
        if (NT_Window *w = dynamic_cast<NT_Window *>(myWindow))
            if (RE_Window *native = w->getRenderWindow())
                native->show();

    // Hiding replays "left the network" for every followed node; a hidden
    // panel keeps its gadgets and records (their events are deferred until
    // it shows again), so the replay must not empty it.
    myShowing++;
    OH_OpHandler::visibilityChanged(event);
    myShowing--;
}

void GAD_Panel::handlerOpEvent(OP_Node *node, int type, intptr_t data)
{
    OH_SubHandler *record = findHandler(node, 0);
    CHOP_Panel *panel = CHOP_Panel::cast(node);
    auto setNeed = [this, node](int kind)
    {
        if (kind == CHOP_PANEL_REBUILD)
            myNeedRebuild = 1;
        else if (kind == CHOP_PANEL_VALUES)
            needValuesOf(node);
        else if (kind == CHOP_PANEL_RELAYOUT)
            myNeedRelayout = 1;
    };
    if (myShowing && type == OH_EVENT_NODE_REMOVED)
        return;
    switch (type)
    {
    case OP_NODE_DELETED:
    case OH_EVENT_NODE_REMOVED:
    case OP_EXPOSE_CHANGED:
        myValueNodes.erase(
            std::remove(myValueNodes.begin(), myValueNodes.end(), node),
            myValueNodes.end());
        if (record)
        {
            removeHandler(record);
            requestUpdate();
            myNeedRebuild = 1;
        }
        // A root deleted while the panel is built closes it once the build
        // is over.
        if (node == myRootOp && !myBuilding)
        {
            setOpen(0, -1, -1);
            setPanelOp(nullptr);
        }
        break;
    case OP_INPUT_CHANGED:
        if (record)
            record->dirty = 1;
        requestUpdate();
        myNeedRebuild = 1;
        break;
    case OP_INPUT_REFERENCE:
        if (record)
            record->dirty = 1;
        requestUpdate();
        if (panel)
            setNeed(panel->getPanelChildKind(data == 0 ? -1 : int(data)));
        break;
    case OP_PARM_CHANGED:
    case OP_PARM_CHANNELS:
        if (myNeedRebuild)
            break;
        if (record)
            record->dirty = 1;
        if (data > 0)
        {
            if (panel)
                setNeed(panel->getParmClass(int(data)));
        }
        else
            myNeedRebuild = 1;
        if (myNeedRebuild || needsValues() || myNeedRelayout)
            requestUpdate();
        break;
    case OP_LOCK_CHANGED:
        // A panel's new value (or a lock): the node's data changed, and
        // the nodes that read it hear of it on their own.
        needValuesOf(node);
        requestUpdate();
        break;
    default:
        break;
    }
}

GAD_PanelList *GAD_PanelList::getInstance()
{
    std::unique_ptr<GAD_PanelList> &slot = panelListSlot();
    if (!slot)
    {
        slot.reset(new GAD_PanelList);
        if (theLaterParts.installCommands)
            theLaterParts.installCommands();
    }
    return slot.get();
}

int64_t GAD_Panel::windowBytes(int w, int h)
{
    // A GL context of the software renderer takes some megabytes of its
    // own before any pixel; then the front, back and depth buffers.
    const int64_t context = int64_t(6) << 20;
    return context + int64_t(std::max(w, 0)) * int64_t(std::max(h, 0)) * 12;
}

GAD_Panel *GAD_PanelList::openPanel(OP_Node *chop, int kind)
{
    myRefusal.clear();
    if (GAD_Panel *p = findPanel(chop))
        return p;
    if (chop && kind != GAD_PANEL_HOSTED)
    {
        // Windows are weighed before one is made: a synth may ask for a
        // panel of every node it has.
        int windows = 0;
        for (const auto &p : myPanels)
            windows += p->getKind() != GAD_PANEL_HOSTED;
        const double bytes = double(GAD_Panel::windowBytes(0, 0));
        if (windows >= GAD_MAX_PANEL_WINDOWS)
            myRefusal = "at most " + std::to_string(GAD_MAX_PANEL_WINDOWS) +
                        " panels are open in windows of their own";
        else if (!UT_MemoryBudget::allows(bytes))
            myRefusal = UT_MemoryBudget::refusal(bytes);
        if (!myRefusal.empty())
            return nullptr;
    }
    std::unique_ptr<GAD_Panel> panel(new GAD_Panel(kind));
    if (!panel->setPanelOp(chop))
        return nullptr;
    myPanels.push_back(std::move(panel));
    return myPanels.back().get();
}

GAD_Panel *GAD_PanelList::findPanel(OP_Node *chop) const
{
    for (const auto &p : myPanels)
        if (p->getRootOp() == chop)
            return p.get();
    return nullptr;
}

void GAD_PanelList::hideAll()
{
    for (auto &p : myPanels)
        p->setOpen(0, -1, -1);
}

void GAD_PanelList::reopenAll()
{
    for (auto &p : myPanels)
        if (p->isOpen())
            p->setOpen(1, -1, -1);
}

void GAD_PanelList::closeAll()
{
    hideAll();
    myPanels.clear();
}

void GADresetPanelList()
{
    panelListSlot().reset();
    theBackgroundKnown = false;
    for (float &c : theBackground)
        c = 0;
    theLaterParts = GAD_LaterParts();
}
