/*
 * Turns mouse pick events from viewers into a one-sample clip holding a state, a primitive number,
 * and surface, screen and camera positions. Events arrive through a global callback list and run
 * through handleEvent, which filters them, works out the state and stores values in the node;
 * cookMyChop later writes those stored values out as tracks. The stored values can also be
 * refilled from input 0, on reset, on resync or while input 1 is positive, or read back from a
 * saved entry. The two sides share myOutputs: the cook records which tracks it made, and
 * handleEvent asks for a new cook only when the state or one of those outputs changes.
 */
#include "chop/CHOP_Pick.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "math/UT_Matrix4.h"
#include "chop/JEDI_PickEvent.h"
#include "math/UT_Floor.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_CallbackList.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from myBase, the index of the "button" parameter. Each value must equal the position of
// its template in CHOPgetPickTemplates, so a parameter inserted there has to be inserted here at
// the same place.
enum PickParm {
    PK_BUTTON = 0, PK_VIEWER = 1, PK_OBJECT = 2, PK_REFERENCE = 3, PK_STATETYPE = 4,
    PK_STATEOUTPUT = 5, PK_STATE = 6, PK_PRIMMASK = 7, PK_PRIMIDX = 8, PK_RELATIVE = 9,
    PK_POS = 10, PK_PRIM = 11, PK_SCREEN = 12, PK_CAM = 13, PK_RESET = 14, PK_GOLIVE = 15
};
static_assert(PK_GOLIVE == 15, "Pick parameters keep their table order");
// Numbered in the order of the state output menu items, because the cook switches on the menu's
// integer value.
enum PickOutput { PK_OFF_TO_ON = 0, PK_WHILE_ON, PK_ON_TO_OFF, PK_WHILE_OFF };

// Output mask bits.
enum PickBit { PB_STATE = 1, PB_PRIM = 2, PB_X = 4, PB_Y = 8, PB_Z = 16, PB_U = 32, PB_V = 64,
               PB_SU = 128, PB_SV = 256, PB_CX = 512, PB_CY = 1024 };

// The token stored in the object and reference parameters for "none". readTargets and the cook
// compare against it before looking up a name, so it never reaches findChild.
const char *const theNoObject = "__no_object__";

// The constructor registers this with the node itself as data, hence the cast straight back to
// CHOP_Pick.
void pickListener(void *data, void *event)
{
    if (data && event)
        static_cast<CHOP_Pick *>(data)->handleEvent(*static_cast<JEDI_PickEvent *>(event));
}

int pickResetCallback(void *data, int, float t)
{
    // The void pointer is first taken back to OP_Node and only then cast down with a runtime
    // check, so a node of another type is left alone.
    if (auto *node = dynamic_cast<CHOP_Pick *>(static_cast<OP_Node *>(data))) {
        node->resetFromInput(t);
        node->opChanged(OP_PARM_CHANGED);
    }
    return 1;
}

// The object menus: "none", for the reference also "Target Object", a
// separator, then the objects of the obj network.
void pickObjectItems(PRM_Name *items, int max, bool reference)
{
    // With no room for even the terminating item nothing may be written.
    if (!items || max < 1)
        return;
    int n = 0;
    // Counts the entries ahead of the objects: "none" and the separator, plus "Target Object" for
    // the reference menu. The list is filled only if one object and the terminator fit as well.
    // For the reference menu, max 5 passes (3 + 1 + 1), while max 4 gives a list holding just the
    // terminator.
    const int fixed = reference ? 3 : 2;
    if (max > fixed + 1) {
        items[n] = PRM_Name(theNoObject, "none");
        items[n++].makeOwned();
        if (reference) {
            items[n] = PRM_Name("__target_object__", "Target Object");
            items[n++].makeOwned();
        }
        items[n++] = PRM_Name("_separator_", nullptr);
        OP_Node *root = OPgetRootNode();
        if (auto *obj = dynamic_cast<OP_Network *>(root ? root->findChild("obj") : nullptr))
            n = OPbuildChildMenu(obj, items, max, nullptr, n, nullptr);
    }
    // An item without a name ends the menu. n is 0 when the block above was skipped, so the list
    // is then empty but still ended.
    items[n] = PRM_Name();
}

void pickObjectMenu(void *, PRM_Name *items, int max, int, int)
{
    pickObjectItems(items, max, false);
}

void pickReferenceMenu(void *, PRM_Name *items, int max, int, int)
{
    pickObjectItems(items, max, true);
}

// Copies the evaluated string into a std::string, with a null buffer becoming an empty string, so
// callers can compare and test for empty without a null check.
std::string pickText(CHOP_Node &node, int parm, int component, float t)
{
    UT_String s;
    node.evalString(s, parm, component, t);
    return s.buffer() ? s.buffer() : "";
}

// The object of that name among the children of the "obj" network of
// node's tree: a name, not a path, so nothing outside that network is
// reached.
OP_Node *pickObjectNamed(OP_Node &node, const std::string &name)
{
    OP_Node *obj = node.getTreeRoot()->findChild("obj");
    return obj && !name.empty() ? obj->findChild(name.c_str()) : nullptr;
}

} // namespace

// Everything is a function-local static because the templates refer to the names, defaults and
// menus by address; these must outlive the call. The table is built on the first call and the same
// pointer is returned afterwards.
PRM_Template *CHOPgetPickTemplates()
{
    static PRM_Name buttonName("button", "Mouse Buttons");
    static PRM_Name viewerName("viewer", "Target Viewer");
    static PRM_Name objectName("__ object target", "Pick Object");
    static PRM_Name referenceName("__ reference xform", "Reference Object");
    static PRM_Name stateTypeName("statetype", "State Type");
    static PRM_Name stateOutputName("stateoutput", "State Output");
    static PRM_Name stateName("state", "State");
    static PRM_Name maskName("primmask", "Primitive Mask");
    static PRM_Name primIdxName("primidx", "Primitive Index");
    static PRM_Name relativeName("relative", "Relative");
    static PRM_Name posName("pos", "Position");
    static PRM_Name primName("__ prim uv", "Primitive U/V");
    static PRM_Name screenName("screen", "Screen U/V");
    static PRM_Name camName("cam", "Camera X/Y");
    static PRM_Name resetName("reset", "Reset");
    static PRM_Name goliveName("golive", "Go Live On Change");
    // The position of an item is the value handleEvent switches on, so this order has to agree
    // with the CHOP_PICK_ constants.
    static PRM_Name stateItems[] = {
        PRM_Name("off", "Off"), PRM_Name("inside", "While Inside"),
        PRM_Name("picked", "While Picked"), PRM_Name("rollover", "Roll Over"),
        PRM_Name("inreleasein", "In Release In"), PRM_Name("inreleaseout", "In Release Out"),
        PRM_Name("outreleasein", "Out Release In"), PRM_Name("outreleaseout", "Out Release Out"),
        PRM_Name("dragin", "Drag In"), PRM_Name("dragover", "Drag Over"),
        PRM_Name("dragout", "Drag Out"), PRM_Name("overviewport", "While Over Viewport"),
        PRM_Name("buttondown", "While Button Down"), PRM_Name()};
    static PRM_ChoiceList stateMenu(PRM_CHOICELIST_SINGLE, stateItems);
    static PRM_Name outputItems[] = {PRM_Name("offon", "Off To On"), PRM_Name("on", "While On"),
                                     PRM_Name("onoff", "On To Off"), PRM_Name("off", "While Off"),
                                     PRM_Name()};
    static PRM_ChoiceList outputMenu(PRM_CHOICELIST_SINGLE, outputItems);
    static PRM_Default anyViewer(0, "__anyviewer__"), obj1(0, "obj1"), noObject(0, theNoObject),
        state(0, "state"), pr(0, "pr");
    static PRM_Default pos[] = {PRM_Default(0, "tx"), PRM_Default(0, "ty"), PRM_Default(0, "tz")};
    static PRM_Default uv[] = {PRM_Default(0, "u"), PRM_Default(0, "v")};
    static PRM_Default screen[] = {PRM_Default(0, "su"), PRM_Default(0, "sv")};
    static PRM_Default cam[] = {PRM_Default(0, ""), PRM_Default(0, "")};
    static PRM_ChoiceList objectMenu(PRM_CHOICELIST_SINGLE, pickObjectMenu);
    static PRM_ChoiceList referenceMenu(PRM_CHOICELIST_SINGLE, pickReferenceMenu);
    // The range starts at -1 because hitTest takes a negative mask as "any primitive".
    static PRM_Range maskRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, -1, PRM_RANGE_UI, 10);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Pick", 16}},
        {PRM_Template(PRM_WORD_BUTTON_MASK, 3, &buttonName, PRMoneDefaults),
         PRM_Template(PRM_WORD_STRING, 1, &viewerName, &anyViewer, &CHOPviewerMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &objectName, &obj1, &objectMenu),
         PRM_Template(PRM_WORD_STRING, 1, &referenceName, &noObject, &referenceMenu),
         PRM_Template(PRM_WORD_MENU, 1, &stateTypeName, PRMtwoDefaults, &stateMenu),
         PRM_Template(PRM_WORD_MENU, 1, &stateOutputName, PRMoneDefaults, &outputMenu),
         PRM_Template(PRM_WORD_STRING, 1, &stateName, &state),
         PRM_Template(PRM_WORD_FLOAT, 1, &maskName, PRMminusOneDefaults, nullptr, &maskRange),
         PRM_Template(PRM_WORD_STRING, 1, &primIdxName, &pr),
         PRM_Template(PRM_WORD_TOGGLE, 1, &relativeName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_STRING, 3, &posName, pos),
         PRM_Template(PRM_WORD_STRING, 2, &primName, uv),
         PRM_Template(PRM_WORD_STRING, 2, &screenName, screen),
         PRM_Template(PRM_WORD_STRING, 2, &camName, cam),
         PRM_Template(PRM_WORD_BUTTON, 1, &resetName, nullptr, nullptr, nullptr, pickResetCallback),
         PRM_Template(PRM_WORD_TOGGLE, 1, &goliveName, PRMzeroDefaults)});
    return t;
}

CHOP_Pick::CHOP_Pick(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // Set before the two calls below, since both address their parameters relative to myBase.
    myBase = getParmList() ? getParmList()->getParmIndex("button") : -1;
    readTargets(0, evalTimeNow());
    resetFromInput(evalTimeNow());
    // Until the first cook has recorded its tracks, every output counts as present, so a change in
    // any value is reported.
    myOutputs = ~0u;
    UTgetCallbackList()->add(&myListener, this, pickListener);
}

// Takes the listener off the list so that no later event is delivered to a destroyed node.
CHOP_Pick::~CHOP_Pick()
{
    if (myListener >= 0)
        UTgetCallbackList()->remove(myListener);
}

// Looks up the target object and viewer again and rereads the mask. The cook calls it each time,
// so the pointers follow renamed targets. A null myObject means no hit can succeed; a null
// myViewer means handleEvent does not filter by viewer. Only the cook passes report, so a bad
// viewer path raises no error during construction or loading.
void CHOP_Pick::readTargets(int report, float t)
{
    const std::string object = pickText(*this, myBase + PK_OBJECT, 0, 0.0f);
    myObject = nullptr;
    if (object != theNoObject && !object.empty())
        myObject = pickObjectNamed(*this, object);
    const std::string viewer = pickText(*this, myBase + PK_VIEWER, 0, 0.0f);
    myViewer = nullptr;
    if (viewer != "__anyviewer__" && !viewer.empty()) {
        // The path is found from the root of the node's own tree.
        myViewer = getTreeRoot()->findNode(viewer.c_str());
        if (!myViewer && report)
            UTaddError(theFamilyName, CHOP_ERR_BAD_PATH, viewer.c_str());
    }
    myMask = evalInt(myBase + PK_PRIMMASK, 0, t);
}

// Tells whether the event hits the target object, and the masked primitive if a mask is set.
// Resolving is put off until a rule asks, and the answer is kept in myHitNow for the rest of the
// event. With mask 3, a hit on primitive 5 of the right object gives 0; with mask -1 it gives 1.
bool CHOP_Pick::hitTest(JEDI_PickEvent &event)
{
    if (myHitNow < 0) {
        event.resolve();
        myHitNow = event.hitState == CHOP_PICK_HIT && myObject && event.hitObject == myObject &&
                   (myMask < 0 || myMask == event.hitPrimitive);
    }
    return myHitNow != 0;
}

// Works in stages: drop events that don't concern this node, derive button edges, apply the state
// rule, compute new values, and only then compare and store. The new state and values stay in
// locals until the end so that they can be compared with the stored ones.
void CHOP_Pick::handleEvent(JEDI_PickEvent &ev)
{
    CHOP_SegmentPlayback *segments = CHOPgetSegmentPlayback();
    const int mode = segments ? segments->getMode() : CHOP_SegmentPlayback::NONE;
    const bool live = mode == 0 || mode == 2;
    const int goLive = evalInt(myBase + PK_GOLIVE, 0, 0.0f);
    if ((!live && !goLive) || (myViewer && ev.viewerNode != myViewer))
        return;
    // -1 marks the hit as not yet tested. Without this, hitTest would return the answer of the
    // previous event.
    myHitNow = -1;
    const int buttons[3] = {ev.leftButton, ev.middleButton, ev.rightButton};
    int held = 0;
    // Only buttons enabled in the button mask count. With left alone enabled, a middle press
    // leaves held at 0 and produces no edge.
    for (int b = 0; b < 3; b++)
        held |= buttons[b] && evalInt(myBase + PK_BUTTON, b, 0.0f);
    // Edges are taken against myHeld, the button state stored by an earlier event, so myHeld must
    // not be updated before this point.
    const int pressed = held && !myHeld, released = !held && myHeld;
    // The sender that saw the press owns the drag: while a button is held, events from other
    // senders are dropped. The release ends the ownership.
    if (pressed)
        myCapture = ev.sender;
    else if (held && ev.sender != myCapture)
        return;
    if (!held)
        myCapture = nullptr;
    // Remembered from the press through to the release, because the drag and release rules compare
    // where the press began with where the pointer is now.
    if (pressed)
        myHitAtPress = hitTest(ev);
    // While on, the release rules keep their state until a selected
    // button is pressed again.
    auto onHold = [&](bool rule) { return myState && !pressed ? 1 : rule ? 1 : 0; };
    int s = 0;
    // The release rules latch. For In Release In, a press and release on the object gives 1; later
    // events without a press keep it at 1 through onHold; the next press makes it 0 again, as
    // released is then false.
    switch (evalInt(myBase + PK_STATETYPE, 0, 0.0f)) {
    case CHOP_PICK_INSIDE: s = held && hitTest(ev); break;
    case CHOP_PICK_PICKED: s = held && myHitAtPress; break;
    case CHOP_PICK_ROLLOVER: s = hitTest(ev); break;
    case CHOP_PICK_IN_RELEASE_IN: s = onHold(released && myHitAtPress && hitTest(ev)); break;
    case CHOP_PICK_IN_RELEASE_OUT: s = onHold(released && myHitAtPress && !hitTest(ev)); break;
    case CHOP_PICK_OUT_RELEASE_IN: s = onHold(released && !myHitAtPress && hitTest(ev)); break;
    case CHOP_PICK_OUT_RELEASE_OUT: s = onHold(released && !myHitAtPress && !hitTest(ev)); break;
    case CHOP_PICK_DRAG_IN: s = held && !myHitAtPress && hitTest(ev); break;
    case CHOP_PICK_DRAG_OVER: s = held && myHitAtPress && hitTest(ev); break;
    case CHOP_PICK_DRAG_OUT: s = held && myHitAtPress && !hitTest(ev); break;
    case CHOP_PICK_OVER_VIEWPORT: s = ev.inside != 0; break;
    // Turning on needs a press inside the viewport, but once on it lasts as long as the button is
    // held, even if the pointer leaves.
    case CHOP_PICK_BUTTON_DOWN: s = myState ? held : (pressed && ev.inside); break;
    default: s = 0; break;
    }
    // Starting from the stored values means that an event with state 0 leaves the last picked
    // position standing.
    Values next = myValues;
    int primitive = myPrimitive;
    if (s) {
        // Called before the hit fields are copied, so the event has been resolved by then even
        // under rules that never test for a hit, such as Over Viewport.
        const bool hit = hitTest(ev);
        const Values e{ev.u, ev.v, ev.planeX, ev.planeY, ev.hitPosition[0],
                       ev.hitPosition[1], ev.hitPosition[2], ev.hitU, ev.hitV};
        // When the state turns on, the reference moves to the current point, so the first
        // increment is zero and relative values don't jump.
        if (!myState) {
            myReference.su = e.su, myReference.sv = e.sv, myReference.cx = e.cx,
            myReference.cy = e.cy;
            if (hit)
                myReference.x = e.x, myReference.y = e.y, myReference.z = e.z,
                myReference.u = e.u, myReference.v = e.v;
        }
        Values inc{e.su - myReference.su, e.sv - myReference.sv, e.cx - myReference.cx,
                   e.cy - myReference.cy};
        if (hit)
            inc.x = e.x - myReference.x, inc.y = e.y - myReference.y, inc.z = e.z - myReference.z,
            inc.u = e.u - myReference.u, inc.v = e.v - myReference.v;
        myReference.su = e.su, myReference.sv = e.sv, myReference.cx = e.cx,
        myReference.cy = e.cy;
        if (hit)
            myReference.x = e.x, myReference.y = e.y, myReference.z = e.z, myReference.u = e.u,
            myReference.v = e.v;
        // Relative mode adds the movement since the last event to the stored value. If su goes
        // from 0.30 to 0.45 while the stored value is 1.0, the result is 1.15; absolute mode would
        // give 0.45.
        if (evalInt(myBase + PK_RELATIVE, 0, 0.0f)) {
            next = Values{myValues.su + inc.su, myValues.sv + inc.sv, myValues.cx + inc.cx,
                          myValues.cy + inc.cy, myValues.x + inc.x,   myValues.y + inc.y,
                          myValues.z + inc.z,   myValues.u + inc.u,   myValues.v + inc.v};
        } else {
            next.su = e.su, next.sv = e.sv, next.cx = e.cx, next.cy = e.cy;
            // Off the target there is no surface point to take, so position and U/V keep their
            // last values while screen and camera values go on following the pointer.
            if (hit)
                next.x = e.x, next.y = e.y, next.z = e.z, next.u = e.u, next.v = e.v;
        }
        primitive = ev.hitPrimitive;
    }
    // Values whose track was not made by the last cook are left out of the comparison, which
    // spares a cook for movement nobody can see in the output. A state change counts regardless.
    const unsigned m = myOutputs;
    const bool changed =
        s != myState || ((m & PB_PRIM) && primitive != myPrimitive) ||
        ((m & PB_X) && next.x != myValues.x) || ((m & PB_Y) && next.y != myValues.y) ||
        ((m & PB_Z) && next.z != myValues.z) || ((m & PB_U) && next.u != myValues.u) ||
        ((m & PB_V) && next.v != myValues.v) || ((m & PB_SU) && next.su != myValues.su) ||
        ((m & PB_SV) && next.sv != myValues.sv) || ((m & PB_CX) && next.cx != myValues.cx) ||
        ((m & PB_CY) && next.cy != myValues.cy);
    // When playback is not live, an event gets through only if Go Live is on and it changes
    // something; otherwise the stored state, values and button state stay as they are.
    if (!live && (!goLive || !changed))
        return;
    myState = s;
    myValues = next;
    myPrimitive = primitive;
    myHeld = held;
    // Comes after the members are stored, so whatever reacts to the notice finds the new values.
    if (changed) {
        opChanged(OP_PARM_CHANGED);
        if (goLive)
            if (UT_MidiBeatState *beat = UTgetMidiBeatState()) {
                UT_MidiBeatChange record = UT_MidiBeatChange::goLive();
                beat->notifyListeners(&record, this);
            }
    }
}

// Clears the pick state, then reloads it from input 0, using the output name parameters as the
// names of the tracks to look for. Without an input clip the cleared values remain, with primitive
// -1.
void CHOP_Pick::resetFromInput(float time)
{
    myState = 0;
    myPrimitive = -1;
    myValues = Values();
    myReference = Values();
    myHeld = 0;
    myCapture = nullptr;
    // A time no cook is expected to have, so that the first cook after a reset accepts its state
    // output instead of holding an old one.
    myLastTime = 1e30f;
    myLastOutput = 0;
    const CL_Clip *in = getPresentInputClip(0);
    if (!in || myBase < 0)
        return;
    // Samples the named track at the given time, converted to a position in the clip: time 2 at
    // rate 30 with start 10 reads sample 50. A blank name or a missing track leaves value
    // untouched, so the defaults set above survive.
    auto take = [&](int parm, int component, float &value) {
        const std::string name = pickText(*this, myBase + parm, component, time);
        const CL_Track *t = name.empty() ? nullptr : in->getTrack(name.c_str());
        if (t)
            value = t->evaluateSingle((float)((double)time * in->getRate() - in->getStart()));
    };
    float state = 0, primitive = -1;
    take(PK_STATE, 0, state);
    take(PK_PRIMIDX, 0, primitive);
    myState = UTtruncInt(state);
    myPrimitive = UTtruncInt(primitive);
    take(PK_POS, 0, myValues.x);
    take(PK_POS, 1, myValues.y);
    take(PK_POS, 2, myValues.z);
    take(PK_PRIM, 0, myValues.u);
    take(PK_PRIM, 1, myValues.v);
    take(PK_SCREEN, 0, myValues.su);
    take(PK_SCREEN, 1, myValues.sv);
    take(PK_CAM, 0, myValues.cx);
    take(PK_CAM, 1, myValues.cy);
}

void CHOP_Pick::resyncToTime(float time) { resetFromInput(time); }

void CHOP_Pick::forceCook()
{
    opChanged(OP_PARM_CHANGED);
    CHOP_Node::forceCook();
}

// Applies a reset asked for by input 1, refreshes the targets, then builds a clip of length 1 from
// the stored values. Tracks are added in a fixed order, state first.
int CHOP_Pick::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    if (const CL_Clip *gate = nInputs() > 1 && getInput(1) ? getInputClip(1, ctx) : nullptr)
        if (gate->getNumTracks() > 0 &&
            gate->getTrack(0)->evaluateSingle((float)((double)t * gate->getRate() -
                                                      gate->getStart())) > 0) {
            // Input 0 is fetched for this context first, because resetFromInput samples the clip
            // it finds there.
            if (nInputs() > 0 && getInput(0))
                getInputClip(0, ctx);
            resetFromInput(t);
        }
    readTargets(1, t);
    // Rebuilt from nothing as tracks are added, so an output whose name has been cleared stops
    // triggering cooks.
    myOutputs = 0;
    destroyClip();
    myClip->setTrackLength(1);
    myClip->setRate(CHOPgetFrameRate(*this));
    // Rounds to the nearest sample: at rate 30, time 1.01 gives 30.3 and starts at 30, while 1.02
    // gives 30.6 and starts at 31.
    myClip->setStart((float)std::floor((double)t * myClip->getRate() + 0.5));
    // The transform below works on copies. Writing back to myValues would apply it again on every
    // cook.
    float x = myValues.x, y = myValues.y, z = myValues.z;
    const std::string reference = pickText(*this, myBase + PK_REFERENCE, 0, t);
    OP_Node *refNode = nullptr;
    if (reference == "__target_object__")
        refNode = myObject;
    else if (!reference.empty() && reference != theNoObject)
        refNode = pickObjectNamed(*this, reference);
    if (refNode) {
        // The point is multiplied as a row vector, with the translation in row 3 of the inverse
        // matrix. For a reference object that is only moved by 5 in x, that row holds -5, and a
        // picked x of 7 comes out as 2.
        const UT_DMatrix4 &w = refNode->getInverseWorldTransform(ctx);
        const double p[3] = {x, y, z};
        double q[3];
        for (int c = 0; c < 3; c++)
            q[c] = p[0] * w(0, c) + p[1] * w(1, c) + p[2] * w(2, c) + w(3, c);
        x = (float)q[0], y = (float)q[1], z = (float)q[2];
    }
    // Renaming or deleting a target cooks the node again, and so does a
    // change of the reference object's transform.
    addExtraInput(myObject, OP_DEP_NAME);
    if (myViewer) {
        addExtraInput(myViewer, OP_DEP_NAME);
        // The parent's name is part of the viewer's path, so renaming it must also cause a cook.
        addExtraInput(myViewer->getParent(), OP_DEP_NAME);
    }
    addExtraInput(refNode, OP_DEP_NAME);
    addExtraInput(refNode, OP_DEP_DATA);
    // Adds a one-value track and sets its bit. A blank name gives neither, which is how an output
    // is switched off.
    auto add = [&](int parm, int component, unsigned bit, float value) {
        const std::string name = pickText(*this, myBase + parm, component, t);
        if (name.empty())
            return;
        (*myClip->addTrack(name.c_str()))(0) = value;
        myOutputs |= bit;
    };
    const std::string stateName = pickText(*this, myBase + PK_STATE, 0, t);
    if (!stateName.empty()) {
        const int s = myState != 0, p = myPreviousState != 0;
        float value = 0;
        bool pulse = false;
        switch (evalInt(myBase + PK_STATEOUTPUT, 0, 0.0f)) {
        // Gives 1 only in the cook that first sees the new state. That cook copies myState to
        // myPreviousState, so the next time value gives 0.
        case PK_OFF_TO_ON: value = s && !p; pulse = true; break;
        // The stored state itself: a state taken from input 1 may be
        // any integer.
        case PK_WHILE_ON: value = (float)myState; break;
        case PK_ON_TO_OFF: value = !s && p; pulse = true; break;
        // Anything below 1 counts as off here, so a negative state taken from the input also gives
        // 1.
        default: value = myState < 1; break;
        }
        // At one time value the first output stands.
        if (value == myLastOutput || t != myLastTime) {
            myLastOutput = value;
            myLastTime = t;
            myPreviousState = myState;
            // A pulse has to fall back to 0 without any further event, so the node must cook again
            // as time moves on.
            if (pulse && value != 0)
                myFlags.timeDependent = 1;
        } else {
            // Repeats the output already given for this time. If an Off To On pulse gave 1 at time
            // 1.0 and the node cooks again at 1.0, the fresh value would be 0 and the pulse would
            // be lost. myPreviousState is left alone here, so a later edge is still seen at the
            // next time.
            value = myLastOutput;
            myFlags.timeDependent = 1;
        }
        (*myClip->addTrack(stateName.c_str()))(0) = value;
        myOutputs |= PB_STATE;
    }
    add(PK_PRIMIDX, 0, PB_PRIM, (float)myPrimitive);
    add(PK_POS, 0, PB_X, x);
    add(PK_POS, 1, PB_Y, y);
    add(PK_POS, 2, PB_Z, z);
    add(PK_PRIM, 0, PB_U, myValues.u);
    add(PK_PRIM, 1, PB_V, myValues.v);
    add(PK_SCREEN, 0, PB_SU, myValues.su);
    add(PK_SCREEN, 1, PB_SV, myValues.sv);
    add(PK_CAM, 0, PB_CX, myValues.cx);
    add(PK_CAM, 1, PB_CY, myValues.cy);
    return severity();
}

// Reads the saved pick values, in text or binary form; entries of other names go to the base
// class. The state itself is not in the entry and keeps what resetFromInput gave it.
int CHOP_Pick::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                         const char *member)
{
    if (!entry || std::string(entry) != (binary ? "bpick" : "pick"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // Parsing runs on a separate copy of the body, so fields left unread by an older or newer
    // layout don't disturb the reading of the next entry.
    std::istringstream in(readEntryBody(is, size));
    // Done before parsing, so an entry that is old, unknown or cut short leaves the node in its
    // reset state.
    readTargets(0, evalTimeNow());
    resetFromInput(evalTimeNow());
    auto readInt = [&](int32_t &v) { return binary ? (bool)UTread(in, &v, 1) : (bool)(in >> v); };
    auto readFloat = [&](float &v) { return binary ? (bool)UTread(in, &v, 1) : (bool)(in >> v); };
    int32_t version = 0;
    if (!readInt(version))
        return severity();
    // Later versions begin with the fields of version 6.
    if (version < 1) {
        std::cerr << "CHOP_Pick: Unknown version " << version << "\n";
        return severity();
    }
    if (version < 6) {
        // Older layouts are read past and dropped.
        const int floats = 7 + (version >= 3 ? 2 : 0) + (version >= 5 ? 2 : 0);
        // The field counts grow with the version: version 1 has 7 floats and 2 integers, version 3
        // has 9 and 6, version 5 has 11 and 7.
        const int ints = 2 + (version >= 2 ? 3 : 0) + (version >= 3 ? 1 : 0) +
                         (version >= 4 ? 1 : 0);
        float f = 0;
        int32_t i = 0;
        for (int k = 0; k < floats; k++)
            if (!readFloat(f))
                return severity();
        for (int k = 0; k < ints; k++)
            if (!readInt(i))
                return severity();
        return severity();
    }
    // Fields are read into locals and stored only if all of them arrive, so a truncated entry
    // never leaves a mix of old and new values. The reading order is the file's, with the
    // primitive between the screen and camera values, not the order of the Values members.
    Values v;
    int32_t primitive = -1;
    if (readFloat(v.x) && readFloat(v.y) && readFloat(v.z) && readFloat(v.u) && readFloat(v.v) &&
        readFloat(v.su) && readFloat(v.sv) && readInt(primitive) && readFloat(v.cx) &&
        readFloat(v.cy)) {
        myValues = v;
        myPrimitive = primitive;
    } else {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Pick: Truncated entry");
    }
    return severity();
}
