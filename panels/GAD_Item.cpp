#include "panels/GAD_Item.h"

#include "panels/GAD_ImageLook.h"
#include "panels/GAD_ChannelDesc.h"

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "op/OP_Node.h"
#include "panels/GAD_Project.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_ColorStack.h"
#include "panels/GAD_Description.h"
#include "render/RE_OGLFont.h"
#include "si/SI_Button.h"
#include "ui/UI_Button.h"
#include "si/SI_Look.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "util/UT_Color.h"
#include "util/UT_String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>

namespace {

unsigned theItemGeneration = 0;

// The look types of the display formats 0 to 5.
const int theFormatLookTypes[] = {48, 49, 51, 50, 52, 53};
const int theOtherFormatLookType = 54;
const int theImageFormat = 7;

// The largest width or height of a window in pixels (the window system's
// coordinates are 16-bit).
const int theMostPixels = 32767;

CHOP_Node *gadChop(OP_Node *node)
{
    return dynamic_cast<CHOP_Node *>(node);
}

} // namespace

int GADlayoutFlagsFor(int layoutMode, int current)
{
    switch (layoutMode)
    {
    case -1: return UI_LAYOUT_FREE;
    case 0: return UI_LAYOUT_HORIZONTAL;
    case 1: return UI_LAYOUT_VERTICAL;
    case 2: return UI_LAYOUT_VERTICAL | UI_LAYOUT_FAR;
    case 3: return UI_LAYOUT_VERTICAL | UI_LAYOUT_CENTER;
    case 4: return UI_LAYOUT_HORIZONTAL | UI_LAYOUT_FAR;
    case 5: return UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER;
    default: return current;
    }
}

float GADheldPixels(float pixels)
{
    if (!(pixels == pixels))
        return 0.0f;
    const float most = float(theMostPixels);
    return pixels > most ? most : pixels < -most ? -most : pixels;
}

int GADwholePixels(float pixels)
{
    // Out-of-range sizes from a synth saturate instead of overflowing, at
    // the largest extent a window can have: a panel of a million pixels
    // laid out beside others left its whole window black.
    return int(std::trunc(GADheldPixels(pixels)));
}

float GADpixelsToUnits(float pixels, int pixelsPerUnit)
{
    return float(GADwholePixels(pixels)) /
           float(pixelsPerUnit > 0 ? pixelsPerUnit : 1);
}

int GADpixelsPerUnit()
{
    return UIpixelsPerUnit(UI_Object::getRenderer());
}

RE_OGLFont *GADpanelScreenFont(const GAD_PanelFeel *area, float points)
{
    float scale = 1.0f;
    if (area)
        scale = std::min(area->scaleX, area->scaleY);
    if (!std::isfinite(scale) || scale <= 0.0f)
        scale = 1.0f;
    return REgetFontCache()->findFont("Screen", points * scale);
}

int GADdisplayLookType(int format)
{
    if (format == theImageFormat)
        return -1;
    if (format >= 0 && format < 6)
        return theFormatLookTypes[format];
    return theOtherFormatLookType;
}

unsigned GAD_Item::getGeneration()
{
    return theItemGeneration;
}

GAD_Item::GAD_Item()
    : myNode(nullptr), myValue(nullptr), myFeel(nullptr), myChannel(-1),
      mySkipRefresh(0), myOwnsValue(1), myGoLive(0)
{
}

GAD_Item::~GAD_Item()
{
    theItemGeneration++;
    myChildren.clear();
    if (myValue)
        myValue->removeInterest(this);
    // The panel destroys the feels before the items: the feel may be gone
    // and is not asked anything here.
    if (myFeel && myOwnsValue && myValue)
        delete myValue;
    myValue = nullptr;
    myDisplay.reset();
    myLooks.clear();
}

UI_Look *GAD_Item::adoptLook(std::unique_ptr<UI_Look> look)
{
    myLooks.push_back(std::move(look));
    return myLooks.back().get();
}

GAD_SliderRange *GAD_Item::adoptRange(std::unique_ptr<GAD_SliderRange> range)
{
    myRanges.push_back(std::move(range));
    return myRanges.back().get();
}

void GAD_Item::bind(const GAD_Description *d, UI_Feel *feel, OP_Node *node,
                    UI_Value *value, int channel,
                    std::unique_ptr<GAD_ValueDisplay> display)
{
    myFeel = feel;
    myNode = node;
    myNodeId = node ? node->getUniqueId() : -1;
    myValue = value;
    myChannel = channel;
    myDisplay = std::move(display);
    setNameFromClip(d);
    applyDescription(d);
    // The label the author gave the item's channel.
    myAuthorLabel.clear();
    if (d && d->channels && channel >= 0)
        if (GAD_ChannelDesc *desc = d->channels->getDesc(channel))
            myAuthorLabel = desc->getLabel(1);
    CHOP_Node *chop = gadChop(node);
    if (value && chop)
    {
        value->setValue(chop->getChannelValue(channel));
        value->changed(this);
    }
    if (value)
        value->addInterest(this,
                           static_cast<UI_EventMethod>(&GAD_Item::valueChanged));
}

void GAD_Item::build(const GAD_Description *d, UI_Feel *feel, OP_Node *node,
                     UI_Value *value, int channel,
                     std::unique_ptr<GAD_ValueDisplay> display)
{
    bind(d, feel, node, value, channel, std::move(display));
    updateLabel();
    updateHelp();
    updateDisplay();
}

GAD_Item *GAD_Item::addChild(const GAD_Description *d, UI_Feel *feel,
                             OP_Node *node, UI_Value *value, int channel,
                             std::unique_ptr<GAD_ValueDisplay> display)
{
    std::unique_ptr<GAD_Item> child(new GAD_Item);
    child->bind(d, feel, node, value, channel, std::move(display));
    child->updateLabel();
    child->updateHelp();
    child->updateDisplay();
    child->myGoLive = d ? d->goLive : 0;
    myChildren.push_back(std::move(child));
    return myChildren.back().get();
}

OP_Node *GAD_Item::getNode() const
{
    if (OP_Node *n = liveNode())
        return n;
    for (const auto &c : myChildren)
        if (OP_Node *n = c->getNode())
            return n;
    return nullptr;
}

OP_Node *GAD_Item::liveNode() const
{
    // Only the address is compared: a node deleted since the item was
    // bound may already be freed, and nothing of it is read.
    if (!myNode || OP_Node::lookupNode(myNodeId) != myNode)
        return nullptr;
    return myNode;
}

void GAD_Item::setNameFromClip(const GAD_Description *d)
{
    myName.clear();
    CHOP_Node *chop = gadChop(liveNode());
    if (!d || !chop)
        return;
    const char *name = nullptr;
    if (myChannel >= 0 && myChannel < d->channelCount)
        name = chop->getChannelName(myChannel);
    else if (d->channelCount == 1)
        name = chop->getChannelName(0);
    if (name)
        myName = name;
}

void GAD_Item::applyDescription(const GAD_Description *d)
{
    if (!d || !myFeel)
        return;
    const int ppu = GADpixelsPerUnit();
    myFeel->setLayoutType(GADlayoutFlagsFor(d->layoutMode,
                                            myFeel->getLayoutType()));
    myFeel->setMargins(GADpixelsToUnits(d->margin, ppu),
                       GADpixelsToUnits(d->spacing, ppu));
    myFeel->setStretch(d->placementX == GAD_PLACE_STRETCH,
                       d->placementY == GAD_PLACE_STRETCH);
    myFeel->setSize(GADpixelsToUnits(d->width, ppu),
                    GADpixelsToUnits(d->height, ppu));
}

void GAD_Item::updateLabel()
{
    std::string text = " " + myName;
    CHOP_Node *chop = gadChop(liveNode());
    if (myValue && chop)
    {
        UT_String v;
        if (chop->formatChannelValue(v, myValue->getFloat(), myChannel) &&
            v.buffer())
            text += std::string(" (") + v.buffer() + ")";
    }
    if (chop)
    {
        UT_String key;
        if (chop->getItemLabel(myChannel, key) && key.buffer())
            text += std::string("    ") + key.buffer();
    }
    if (text.empty())
        return;
    myLabel = text;
    // A gadget with a value display (a menu's label, item or both) shows
    // that form on its face, and one whose channel the author labelled
    // shows that label (its widget was made with it): the label is not put
    // over either.
    if (myFeel && !myDisplay && myAuthorLabel.empty())
        if (UI_Text *t = dynamic_cast<UI_Text *>(myFeel->getLook()))
            t->setText(myLabel.c_str());
}

void GAD_Item::setFeelHelp(const std::string &text)
{
    myHelp = text;
    if (UI_HelpFeel *h = dynamic_cast<UI_HelpFeel *>(myFeel))
        h->setHelp(myHelp.empty() ? nullptr : myHelp.c_str());
}

void GAD_Item::updateHelp()
{
    // The pop-up help names what the gadget drives: the node's full path,
    // ":" and the channel's name (empty for an item without a channel).
    std::string text;
    if (OP_Node *node = liveNode()) {
        UT_String path;
        node->getFullPath(path);
        text = std::string(path.buffer() ? path.buffer() : "") + ":";
        if (CHOP_Node *chop = gadChop(node))
            if (const char *n = chop->getChannelName(myChannel))
                text += n;
    }
    setFeelHelp(text);
}

void GAD_Item::updateDisplay()
{
    CHOP_Node *chop = gadChop(liveNode());
    if (!myDisplay || !chop || (myDisplay->mode != 1 && myDisplay->mode != 2))
        return;
    UT_String v;
    const float current = myValue ? myValue->getFloat()
                                  : chop->getChannelValue(myChannel);
    std::string text;
    auto *menu = dynamic_cast<UI_MenuValue *>(myValue);
    if (myDisplay->entryName && menu)
    {
        const char *entry = menu->getEntryLabel(menu->getInt());
        text = entry ? entry : "";
    }
    else
    {
        chop->formatChannelValue(v, current, myChannel);
        text = v.buffer() ? v.buffer() : "";
    }
    if (myDisplay->mode == 2)
        text = myDisplay->prefix + ": " + text;
    myDisplayText = text;
    if (!myFeel)
        return;
    const int type = GADdisplayLookType(myDisplay->format);
    if (type < 0)
        // The value's text names the picture: content of the node's own.
        showDisplayLook(makeImageLook(text.c_str(), 1));
    else if (dynamic_cast<UI_Button *>(myFeel))
    {
        // The button shows the text in the standard look of the format.
        UI_Look *look = SIgetLook(type, text.c_str());
        if (look && !SIisSharedLook(look))
        {
            if (myDisplay->tinted)
                look->setBackground(UT_Color(UT_Color::RGB, myDisplay->tint[0],
                                             myDisplay->tint[1],
                                             myDisplay->tint[2]));
            adoptLook(std::unique_ptr<UI_Look>(look));
        }
        if (look)
            showDisplayLook(look);
    }
}

void GAD_Item::showDisplayLook(UI_Look *look)
{
    myFeel->setLook(look);
    // The look the value showed before goes: a value that changes often
    // must not pile up looks.
    if (myDisplayLook && myDisplayLook != look)
        for (auto it = myLooks.begin(); it != myLooks.end(); ++it)
            if (it->get() == myDisplayLook)
            {
                myLooks.erase(it);
                break;
            }
    myDisplayLook = look;
}

UI_Feel *GAD_Item::makeButton(const char *text, int buttonType)
{
    return new SI_Button(text, buttonType, int(SI_LOOK_BUTTON_LABEL), 0.0f,
                         0.0f);
}

UI_Look *GAD_Item::makeImageLook(const char *path, int untrusted)
{
    auto *look = new GAD_ImageLook();
    look->setForeground(UT_Color(UT_Color::RGB, 0.9f, 0.9f, 0.9f)); // on
    look->setBackground(UT_Color(UT_Color::RGB, 0.6f, 0.6f, 0.6f)); // off
    look->setImage(path, untrusted);
    return adoptLook(std::unique_ptr<UI_Look>(look));
}

void GAD_Item::frameText(char *out, int size, float seconds)
{
    CH_Manager *m = GADprojectChannels();
    const double fps = m ? std::trunc(double(m->getSamplesPerSec())) : 30.0;
    double frame = std::trunc(fps * double(seconds) + 0.5) + 1.0;
    if (!(frame == frame) || frame > 2e9 || frame < -2e9)
        frame = 0;
    std::snprintf(out, size_t(size), "%d", int(frame));
}

void GAD_Item::nodeChanged(OP_Node *node, UI_Queue *queue)
{
    for (auto &c : myChildren)
        c->nodeChanged(node, queue);
    if (node && node != myNode)
        return;
    if (mySkipRefresh)
    {
        mySkipRefresh = 0;
        return;
    }
    CHOP_Node *chop = gadChop(liveNode());
    if (!myValue || !chop)
        return;
    const float v = chop->getChannelValue(myChannel);
    if (myValue->getFloat() == v)
        return;
    // A user change still on its way must not be overwritten by the node's
    // older value.
    if (queue && queue->hasEventsFor(this))
        return;
    myValue->setValue(v);
    myValue->changed(this);
    updateLabel();
    updateDisplay();
    if (myFeel && (myDisplay || liveNode()))
        myFeel->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

void GAD_Item::clearSkipRefresh()
{
    mySkipRefresh = 0;
    for (auto &c : myChildren)
        c->clearSkipRefresh();
}

void GAD_Item::valueChanged(UI_Event *)
{
    if (!myValue)
        return;
    const unsigned generation = theItemGeneration;
    const float f = myValue->getFloat();
    // Read before the call: the node's answer may delete the item.
    const int goLive = myGoLive;
    // The change may have waited in the queue while a script or another
    // panel deleted the node (the panel is built anew after it): a node
    // gone is neither asked nor set.
    CHOP_Node *chop = gadChop(liveNode());
    const int id = chop ? chop->getUniqueId() : -1;
    const int r = chop ? chop->setChannelValue(myChannel, f, 1) : 0;
    if (goLive)
    {
        UT_MidiBeatChange change = UT_MidiBeatChange::goLive();
        UTgetMidiBeatState()->notifyListeners(&change, this);
    }
    // The node's answer may have rebuilt the panel and deleted this item.
    if (generation != theItemGeneration)
        return;
    // Its script may have deleted the node itself (the panel is built
    // anew later): nothing of the node is read or asked any more.
    if (chop && !CHOP_Panel::isStillNode(chop, id))
        return;
    if (r == 2 && chop)
    {
        myValue->setValue(chop->getChannelValue(myChannel));
        myValue->changed(this);
    }
    updateDisplay();
    updateLabel();
    mySkipRefresh = (r == 1 || r == 2) ? 1 : 0;
}

void GAD_Item::valueHint(float value)
{
    for (auto &c : myChildren)
        c->valueHint(value);
}

void GAD_Item::rangeHint(float a, float b)
{
    for (auto &c : myChildren)
        c->rangeHint(a, b);
}

void GAD_Item::panelScaled(const GAD_PanelFeel *) {}

void GAD_Item::resetLayout()
{
    for (auto &c : myChildren)
        c->resetLayout();
    if (myFeel)
        GAD_resetLayout(myFeel, 1);
}

UI_Feel *GAD_ContainerItem::build(GAD_ColorStack *stack,
                                  const GAD_Description *d, OP_Node *node,
                                  UI_Feel *parent, int drawBackground)
{
    UI_Look *look = nullptr;
    if (drawBackground && d)
    {
        if (d->bgImage.empty())
        {
            float rgb[3] = {d->bgColor[0], d->bgColor[1], d->bgColor[2]};
            if (stack)
                stack->colorFor(*d, rgb);
            look = adoptLook(std::unique_ptr<UI_Look>(new UI_Rectangle(
                UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]))));
        }
        else
            look = makeImageLook(d->bgImage.c_str(), d->bgImageUntrusted);
    }
    GAD_PanelFeel *feel = new GAD_PanelFeel(node, look);
    if (parent)
        parent->appendChild(feel);
    GAD_Item::build(d, feel, node, nullptr, -1, nullptr);
    return feel;
}

GAD_PanelFeel::GAD_PanelFeel(OP_Node *n, UI_Look *look)
    : UI_HelpFeel(look), node(n), myNodeId(n ? n->getUniqueId() : -1)
{
    // A panel scales each way on its own: a host area of another shape is
    // filled, and a component's panel scale has an x and a y factor. A
    // feel that kept its aspect would shrink both to the smaller.
    flags().set(UI_FEEL_KEEP_ASPECT, 0);
}

GAD_PanelFeel::~GAD_PanelFeel() = default;

void GAD_PanelFeel::setNode(OP_Node *n)
{
    node = n;
    myNodeId = n ? n->getUniqueId() : -1;
}

OP_Node *GAD_PanelFeel::liveNode() const
{
    if (!node || OP_Node::lookupNode(myNodeId) != node)
        return nullptr;
    return node;
}

void GAD_PanelFeel::saveGeometry()
{
    myRefX = getUnitX();
    myRefY = getUnitY();
    UI_HelpFeel::saveGeometry();
}

void GAD_PanelFeel::scaleGeometry(float sx, float sy, float dx, float dy)
{
    float scx = 1.0f, scy = 1.0f;
    float ox = dx, oy = dy;
    // A view drawn off screen keeps its geometry. A node deleted since
    // the build gives neither offset nor scale.
    OP_Node *live = liveNode();
    if (live && live->fillViewerSettings(nullptr) == 2)
        return;
    CHOP_Panel *panel = CHOP_Panel::cast(live);
    if (nested == GAD_NEST_CHILD && panel)
    {
        const float t = GADprojectTime();
        float x = 0, y = 0;
        const int absolute = panel->getPanelOffset(t, &x, &y);
        const int ppu = GADpixelsPerUnit();
        x = GADpixelsToUnits(x, ppu);
        y = GADpixelsToUnits(y, ppu);
        if (absolute)
        {
            // The toolkit adds the saved position back: an absolute offset
            // places the feel at (x, y) itself.
            ox = x;
            oy = y;
            if (hasSavedGeometry())
            {
                ox -= myRefX;
                oy -= myRefY;
            }
        }
        else
        {
            ox = x + dx;
            oy = y + dy;
        }
        panel->getPanelScale(t, &scx, &scy);
    }
    if (nested == GAD_NEST_NEVER)
        ox = oy = 0;
    scx *= scaleX;
    scy *= scaleY;
    UI_HelpFeel::scaleGeometry(scx * sx, scy * sy, ox, oy);
}

void GAD_PanelFeel::layout(RE_OGLRender *r)
{
    if (!hasSavedGeometry())
    {
        UI_HelpFeel::layout(r);
        return;
    }
    scaleGeometry(1, 1, 0, 0);
    UI_Feel *p = getParentFeel();
    if (fitMode && p)
        setPosition((p->getUnitWidth() - getUnitWidth()) * 0.5f,
                    (p->getUnitHeight() - getUnitHeight()) * 0.5f);
}

UI_Feel *GAD_PanelFeel::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled())
        return nullptr;
    const int sx = event->state.x, sy = event->state.y;
    int lx = sx, ly = sy;
    if (!isWindow())
    {
        lx -= getX();
        ly -= getY();
    }
    event->state.x = int16_t(lx);
    event->state.y = int16_t(ly);
    UI_Feel *found = nullptr;
    if (myFlags.isSet(UI_FEEL_PICK_MODE))
        found = pickFeel(&event->state);
    else
        // Children are asked even outside this feel: an offset may have
        // moved a gadget outside its parent.
        for (int i = 0; i < getChildCount() && !found; i++)
            found = getChild(i)->findFeelAt(event);
    event->state.x = int16_t(sx);
    event->state.y = int16_t(sy);
    if (found)
        return found;
    const bool inside =
        lx >= 0 && lx < getWidth() && ly >= 0 && ly < getHeight();
    // A feel without a look lets the point through.
    return inside && getLook() ? this : nullptr;
}

int GAD_PanelFeel::drawsPlainly() const
{
    return typeid(*this) == typeid(GAD_PanelFeel) && drawsLookNow();
}

void GAD_PanelFeel::drawOverChildren(RE_OGLRender *r, int x, int y)
{
    // Only a plain rectangle draws its border in its render; other looks
    // (an image) draw none to repeat.
    UI_Look *look = getLook();
    if (!r || !look || typeid(*look) != typeid(UI_Rectangle))
        return;
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0 || holdDrawOver(x, y))
        return;
    look->state = flags();
    look->drawBorder(r, x, y, w, h);
}

void GAD_PanelFeel::beginPress(UI_Event *event)
{
    UI_HelpFeel::beginPress(event);
    if (OP_Node *live = liveNode())
        live->setCurrent(1);
}

void GAD_resetLayout(UI_Feel *feel, int recursive)
{
    if (!feel)
        return;
    feel->clearSavedGeometry();
    // The feel keeps its stacking: with every layout made free, the reset
    // feels (all at (0, 0), all stretching) would each fill their parent and
    // hide one another on the full screen. Only the layout done so far goes.
    feel->setLayoutValid(0);
    feel->setPosition(0, 0);
    feel->setMargins(0, 0);
    feel->setStretch(1, 1);
    if (recursive)
        for (int i = 0; i < feel->getChildCount(); i++)
            GAD_resetLayout(feel->getChild(i), 1);
}
