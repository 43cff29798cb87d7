/*
 * Keeps the values of a display dialog and the state of one viewport in step. Edits arrive in
 * optionChanged, which finds the value's row in theOptions and lets applyOption write it to the
 * viewports that targets() returns, mostly through applyToState. In the other direction, changes
 * of the watched viewport values lead to the refresh methods, which write the state back into the
 * dialog values. theOptions and myValues share one index, which ties a name to its rule and its
 * value. init() registers the values and their handlers, so edits are heard only after it has run.
 */
#include "viewer/DM_DisplayOption.h"

#include "gr/GR_ViewState.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Button.h"
#include "si/SI_Confirm.h"
#include "si/SI_Look.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// The option table -----------------------------------------------------------------

namespace {

// Guide switches of guides.val: bit k of the value is stored in the word
// (0 word A, 1 word B) and bit given here; -1 for bits without a switch.
struct DM_GuideSlot {
    int word;
    int bit;
};
// The position in the table is the bit of the dialog value. Bit 0 goes to bit 30 of word A and bit
// 8 to bit 1 of word B, so a value of 257 sets those two and clears the other mapped bits.
const DM_GuideSlot theGuideSlots[14] = {
    {0, 30}, {0, 29}, {0, 31}, {-1, 0}, {1, 8}, {1, 7}, {-1, 0},
    {1, 2},  {1, 1},  {1, 3},  {-1, 0}, {1, 4}, {1, 5}, {1, 6}};

struct DM_TextCode {
    const char *text;
    int code;
};
// The texts are compared letter for letter, so they have to equal the menu entries exactly. The
// code -1 has every bit set.
const DM_TextCode thePrimMasks[] = {
    {"All Types", -1},         {"Bezier Curve", 0x4},  {"Bezier Surface", 0x40},
    {"Circle", 0x1000},        {"Mesh", 0x10},         {"Metaball", 0x100000},
    {"Nurb Curve", 0x2},       {"Nurb Surface", 0x20}, {"Particles", 0x8000},
    {"Polygon", 0x1},          {"Sphere", 0x2000},     {"Tube", 0x4000}};
const DM_TextCode theDisplayScopes[] = {
    {"Selected", 1}, {"Non-selected", 2}, {"All", 3}};
const DM_TextCode thePortTypes[] = {
    {"Perspective", DM_VIEW_PERSPECTIVE}, {"Top", DM_VIEW_TOP},
    {"Front", DM_VIEW_FRONT}, {"Right", DM_VIEW_RIGHT}};

// A float edit is taken as equal to the stored one below this difference.
const float theTolerance = 0.00001f;

int nearlyEqual(float a, float b, float tolerance)
{
    return std::fabs(a - b) < tolerance;
}

// Values below 0.001 (and not above 0) are stored as 0.001.
float positiveOrThousandth(float v) { return v <= 0.0f ? 0.001f : v; }

// A value without text counts as the empty text, which spares the callers a null test.
std::string textOf(const UI_Value *v)
{
    const char *s = v->getStringPointer();
    return s ? s : "";
}

// Comparing first keeps a refresh from announcing a menu whose text has not changed.
void setTextIfDifferent(UI_Value *v, const char *text, UI_Object *source)
{
    if (textOf(v) == text)
        return;
    v->setValue(text);
    v->changed(source, 1);
}

} // namespace

// The dialog value has three states: -1 is off, 1 is the selected part, and any other number,
// normally 0, becomes 3, which joins the selected and non-selected bits.
int DMscopeFromDialog(int value)
{
    return value == -1 ? 0 : value == 1 ? 1 : 3;
}

// The way back from the two scope bits: 1 shows as 1 and 3 as 0. Scopes 0 and 2 both show as -1,
// since the dialog has no state of its own for 2.
int DMdialogFromScope(int scope)
{
    scope &= 3;
    return scope == 1 ? 1 : scope == 3 ? 0 : -1;
}

// Null or unknown text gives 3, the scope of everything, with *ok set to 0, so that the caller can
// report the text and still has a scope to store. ok itself may be null.
int DMdisplayScopeFromText(const char *text, int *ok)
{
    for (const DM_TextCode &t : theDisplayScopes)
        if (text && !strcmp(text, t.text)) {
            if (ok)
                *ok = 1;
            return t.code;
        }
    if (ok)
        *ok = 0;
    return 3;
}

// Scope 0 has no entry and gives the empty text.
const char *DMtextFromDisplayScope(int scope)
{
    for (const DM_TextCode &t : theDisplayScopes)
        if (t.code == (scope & 3))
            return t.text;
    return "";
}

// Falls back to -1, all types, on null or unknown text, and tells the caller through *ok when that
// is not null.
int DMprimMaskFromText(const char *text, int *ok)
{
    for (const DM_TextCode &t : thePrimMasks)
        if (text && !strcmp(text, t.text)) {
            if (ok)
                *ok = 1;
            return t.code;
        }
    if (ok)
        *ok = 0;
    return -1;
}

// The mask has to equal an entry as a whole. A combination such as 0x3 matches none and shows as
// "All Types".
const char *DMtextFromPrimMask(int mask)
{
    for (const DM_TextCode &t : thePrimMasks)
        if (t.code == mask)
            return t.text;
    return "All Types";
}

namespace {

// The third column depends on the kind: for DM_OPT_SCOPE it is the decoration passed to
// setDecoration, for the flag kinds the bits within word A or word B, and 0 where the rule names
// its own field. A new kind needs its rules in applyToState or applyOption and in the refresh
// methods.
const DM_DisplayOption::Option theOptions[DM_DISPLAY_OPTION_COUNT] = {
    {"point.val", DM_OPT_SCOPE, GR_A_POINT_MARKERS},
    {"pointnumber.val", DM_OPT_SCOPE, GR_A_POINT_NUMBERS},
    {"pointnormal.val", DM_OPT_SCOPE, GR_A_POINT_NORMALS},
    {"pointuv.val", DM_OPT_SCOPE, GR_A_POINT_UVS},
    {"pointpos.val", DM_OPT_SCOPE, GR_A_POINT_POSITIONS},
    {"primhull.val", DM_OPT_SCOPE, GR_A_PRIM_HULLS},
    {"primnumber.val", DM_OPT_SCOPE, GR_A_PRIM_NUMBERS},
    {"primbreakpoints.val", DM_OPT_SCOPE, GR_A_PRIM_BREAKPOINTS},
    {"primnormal.val", DM_OPT_SCOPE, GR_A_PRIM_NORMALS},
    {"profile.val", DM_OPT_SCOPE, GR_A_PROFILES},
    {"profnumber.val", DM_OPT_SCOPE, GR_A_PROFILE_NUMBERS},
    {"primvertex.val", DM_OPT_SCOPE, GR_A_VERTEX_NUMBERS},
    {"primuv.val", DM_OPT_SCOPE, GR_A_VERTEX_UVS},
    {"onlyhull.val", DM_OPT_FLAG_A, GR_A_HULLS_ONLY},
    {"displaymenu.val", DM_OPT_DISPLAY_MENU, 0},
    {"primmaskmenu.val", DM_OPT_PRIM_MASK, 0},
    {"culldraw.val", DM_OPT_CULL_DRAW, 0},
    {"cullof.val", DM_OPT_CULL_OF, 0},
    {"removebackface.val", DM_OPT_FLAG_B, GR_B_BACKFACE},
    {"antialiased.val", DM_OPT_FLAG_B, GR_B_SMOOTH_LINES},
    {"moveWireframe.val", DM_OPT_FLAG_B, GR_B_MOVE_WIRE},
    {"wireWidth.val", DM_OPT_WIRE_WIDTH, 0},
    {"hlTemplate.val", DM_OPT_FLAG_B, GR_B_HIDDEN_TEMPLATE},
    {"hlStyle.val", DM_OPT_HL_STYLE, 0},
    {"hlSensitive.val", DM_OPT_HL_SENSITIVE, 0},
    {"wireOverShaded.val", DM_OPT_WIRE_OVER_SHADED, GR_B_WIRE_OVER_SHADED},
    {"showTexture.val", DM_OPT_FLAG_B, GR_B_TEXTURES},
    {"showTexturedSpots.val", DM_OPT_FLAG_B, GR_B_PROJECTED_TEXTURES},
    {"showTransparency.val", DM_OPT_FLAG_B, GR_B_TRANSPARENCY},
    {"displaymode.val", DM_OPT_DISPLAY_MODE, 0},
    {"lod.val", DM_OPT_LOD, 0},
    {"nml.val", DM_OPT_NORMAL, 0},
    {"nearfar.val", DM_OPT_NEAR_FAR, 0},
    {"applyAspect.val", DM_OPT_APPLY_ASPECT, 0},
    {"aspect.val", DM_OPT_ASPECT, 0},
    {"guides.val", DM_OPT_GUIDES, 0},
    {"porttypemenu.val", DM_OPT_PORT_TYPE, 0},
    {"gridspace.val", DM_OPT_GRID_SPACE, 0},
    {"gridruler.val", DM_OPT_GRID_RULER, 0},
    {"gridoffset.val", DM_OPT_GRID_OFFSET, 0},
    {"wireHiddenLine.val", DM_OPT_WIRE_HIDDEN, GR_B_HIDDEN_WIRE},
};

int isGridKind(DM_DisplayOptionKind k)
{
    return k == DM_OPT_GRID_SPACE || k == DM_OPT_GRID_RULER ||
           k == DM_OPT_GRID_OFFSET;
}

// The element type and count have to fit what the other methods read: float pairs for spacing,
// sensitivity and clip planes, int pairs for ruler and aspect, three floats for the offset. Other
// integer options start as a plain value that gets its type at the first refresh. The caller takes
// ownership.
UI_Value *makeOptionValue(DM_DisplayOptionKind kind)
{
    switch (kind) {
    case DM_OPT_GRID_SPACE:
    case DM_OPT_HL_SENSITIVE:
    case DM_OPT_NEAR_FAR: {
        const float zero[2] = {0, 0};
        return new UI_Vector(zero, 2);
    }
    case DM_OPT_GRID_RULER: {
        const int zero[2] = {0, 0};
        return new UI_Vector(zero, 2);
    }
    case DM_OPT_ASPECT: {
        const int fourByThree[2] = {4, 3};
        return new UI_Vector(fourByThree, 2);
    }
    case DM_OPT_GRID_OFFSET: {
        const float zero[3] = {0, 0, 0};
        return new UI_Vector(zero, 3);
    }
    case DM_OPT_LOD:
    case DM_OPT_WIRE_WIDTH: return new UI_Value(1.0f);
    case DM_OPT_NORMAL: return new UI_Value(0.2f);
    default: return new UI_Value();
    }
}

} // namespace

// Construction --------------------------------------------------------------------

DM_DisplayOption::DM_DisplayOption(DM_Viewport *viewport, int gridCapable)
    : UI_SymbolTables("DM_DisplayOption"), myViewport(viewport),
      myGridCapable(gridCapable), myPropagate(new UI_Value(0)),
      mySave(new UI_Value())
{
    // Filling in table order makes myValues[i] the value of theOptions[i], which findOption and
    // the rest of the class count on.
    for (int i = 0; i < DM_DISPLAY_OPTION_COUNT; i++)
        myValues.emplace_back(makeOptionValue(theOptions[i].kind));
    myGridActive = computeGridActive();
}

DM_DisplayOption::~DM_DisplayOption()
{
    // The viewport's values are not owned by this object and may outlive it, so their interest is
    // withdrawn first; otherwise they would go on calling a deleted object.
    unwatchViewport();
    for (auto &v : myValues)
        v->removeInterest(this);
    mySave->removeInterest(this);
    if (UI_Object *all = getObjectSymbol("all.gad"))
        if (UI_Queue *q = getQueue()) {
            // Redraws and value changes still waiting for the dialog's top gadget would arrive
            // after its owner has gone.
            q->cancelEvents(UI_REDRAW, all, nullptr);
            q->cancelEvents(UI_VALUE_CHANGE, all, nullptr);
        }
}

int DM_DisplayOption::computeGridActive() const
{
    // The grid fields need all three: a dialog made for grids, a viewport, and a viewport that
    // shows orthographic views alone. The result is cached in myGridActive and has to be computed
    // again whenever the viewport or its view type changes.
    return myGridCapable && myViewport && myViewport->isOrthoOnly();
}

int DM_DisplayOption::init(UI_Manager *)
{
    const UI_EventMethod changed =
        static_cast<UI_EventMethod>(&DM_DisplayOption::optionChanged);
    // The values get their names before the dialog is read, so that names used in the dialog file
    // find these objects.
    for (int i = 0; i < DM_DISPLAY_OPTION_COUNT; i++) {
        setValueSymbol(theOptions[i].name, myValues[size_t(i)].get(), 1);
        myValues[size_t(i)]->addInterest(this, changed);
    }
    setValueSymbol("propagate.val", myPropagate.get(), 1);
    setValueSymbol("save.val", mySave.get(), 1);
    mySave->addInterest(
        this, static_cast<UI_EventMethod>(&DM_DisplayOption::saveRequested));
    // On failure the viewport is not yet watched and no sync is queued, so the object follows no
    // view. The caller learns of it by the 0.
    if (!readUIFile(dialogPath())) {
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR, nullptr);
        return 0;
    }
    myOptionsGadget = dynamic_cast<UI_Feel *>(getObjectSymbol("displayopt.gad"));
    mySampleToggle = dynamic_cast<UI_Feel *>(getObjectSymbol("sampletoggle.gad"));
    // Toggles added before the dialog was read could only be recorded; they are placed in the
    // gadget now. Later ones are placed by addGuideToggle itself.
    if (myOptionsGadget)
        for (GuideToggle &g : myGuideToggles)
            myOptionsGadget->appendChild(g.button);
    watchViewport();
    queueSync();
    return 1;
}

UI_Feel *DM_DisplayOption::getDialogGadget()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("all.gad"));
}

UI_Feel *DM_DisplayOption::getToolbox()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("flags.toolbox"));
}

// An unknown name gives null. The methods below use the result without a test, so the names they
// pass have to stay in theOptions.
UI_Value *DM_DisplayOption::option(const char *name) const
{
    for (int i = 0; i < DM_DISPLAY_OPTION_COUNT; i++)
        if (!strcmp(theOptions[i].name, name))
            return myValues[size_t(i)].get();
    if (!strcmp(name, "propagate.val"))
        return myPropagate.get();
    if (!strcmp(name, "save.val"))
        return mySave.get();
    return nullptr;
}

// Compares addresses, not contents. propagate.val and save.val have no row in the table and give
// -1.
int DM_DisplayOption::findOption(const UI_Value *v) const
{
    for (int i = 0; i < DM_DISPLAY_OPTION_COUNT; i++)
        if (myValues[size_t(i)].get() == v)
            return i;
    return -1;
}

void DM_DisplayOption::addGuideToggle(const char *iconName, int *flag)
{
    if (!iconName || !flag)
        return;
    // The default size is used until the dialog is loaded; after that a toggle takes the size of
    // the dialog's sample toggle, if it has one.
    float w = 0.35f, h = 0.35f;
    if (mySampleToggle) {
        w = mySampleToggle->getUnitWidth();
        h = mySampleToggle->getUnitHeight();
    }
    // A toggle showing the icon over the standard button label.
    UI_Look *icon = SIgetImageLook(iconName, UI_BORDER_BEVEL, 0);
    // An image in the shared cache is not this object's to delete. Only an icon outside the cache
    // is kept in myToggleIcons, which then owns it.
    if (icon && !UI_Looks::isCachedImage(icon))
        myToggleIcons.emplace_back(icon);
    myOwnedToggles.emplace_back(
        new SI_Button(icon, nullptr, UI_BUTTON_TOGGLE, SI_LOOK_BUTTON_LABEL, w, h));
    SI_Button *b = myOwnedToggles.back().get();
    // The position in this list decides the toggle's bit in guides.val: the first has bit 14, the
    // second bit 15. The flag is kept as a pointer and read at each refresh, so it has to outlive
    // this object.
    myGuideToggles.push_back({b, flag});
    if (myOptionsGadget) {
        myOptionsGadget->appendChild(b);
        myOptionsGadget->relayout();
    }
}

// Following a viewport -------------------------------------------------------------

void DM_DisplayOption::watchViewport()
{
    if (!myViewport)
        return;
    struct Watch {
        UI_Value *value;
        void (DM_DisplayOption::*handler)(UI_Event *);
    } watches[4] = {
        {&myViewport->displayChangeValue(), &DM_DisplayOption::viewOptionsChanged},
        {&myViewport->viewChangeValue(), &DM_DisplayOption::viewChanged},
        {&myViewport->viewTypeValue(), &DM_DisplayOption::viewTypeChanged},
        {myGridActive ? myViewport->planeChangeValue() : nullptr,
         &DM_DisplayOption::gridChanged},
    };
    // The plane's entry is null while the grid is inactive, and a null value is passed over.
    for (const Watch &w : watches) {
        if (!w.value)
            continue;
        w.value->addInterest(this, static_cast<UI_EventMethod>(w.handler));
        // As a dependent this object hears of the value's end and stops
        // listening to the others (the viewport goes with its values).
        w.value->addDependent(this);
        myWatched.push_back(w.value);
    }
    // Remembered apart from the list because objectDeleted and viewTypeChanged treat the plane's
    // value differently from the others.
    myWatchedPlane = watches[3].value;
}

void DM_DisplayOption::unwatchViewport()
{
    std::vector<UI_Value *> watched;
    // The list is emptied before the loop, so if one of these calls led back into objectDeleted,
    // it would find nothing left to undo.
    watched.swap(myWatched);
    myWatchedPlane = nullptr;
    for (UI_Value *v : watched) {
        v->removeInterest(this);
        v->removeDependent(this);
    }
}

void DM_DisplayOption::objectDeleted(UI_Object *gone)
{
    for (size_t i = 0; i < myWatched.size(); i++)
        if (myWatched[i] == gone) {
            // The dying value leaves the list first; otherwise unwatchViewport would call
            // removeInterest on an object that is being deleted.
            myWatched.erase(myWatched.begin() + long(i));
            // A plane's value goes with its plane when the viewport
            // changes its view type; any other value goes with the
            // viewport.
            if (gone == myWatchedPlane) {
                myWatchedPlane = nullptr;
                break;
            }
            // With the viewport gone, the pointer and the grid flag are cleared as well, which
            // makes later edits and refreshes do nothing.
            unwatchViewport();
            myViewport = nullptr;
            myGridActive = 0;
            break;
        }
    UI_SymbolTables::objectDeleted(gone);
}

void DM_DisplayOption::followViewport(DM_Viewport *viewport)
{
    // The order matters: the old values are released first, and myGridActive has to be known
    // before watchViewport, which uses it to decide whether the plane is watched. A null viewport
    // is allowed and leaves nothing watched.
    unwatchViewport();
    myViewport = viewport;
    myGridActive = computeGridActive();
    watchViewport();
    queueSync();
}

void DM_DisplayOption::queueRefresh()
{
    if (myRefreshQueued)
        return;
    // Any number of view changes before the event is handled lead to one refresh. refreshFromView
    // clears the flag.
    myRefreshQueued = 1;
    UI_Event e(UI_APP_SPECIFIC, this,
               static_cast<UI_EventMethod>(&DM_DisplayOption::refreshEvent), this);
    sendEvent(&e, 0);
}

void DM_DisplayOption::queueSync()
{
    if (mySyncQueued)
        return;
    // A sync covers more than a refresh: the grid, the aspect and the view type controls too. It
    // has a flag of its own, so one of each can be waiting.
    mySyncQueued = 1;
    UI_Event e(UI_APP_SPECIFIC, this,
               static_cast<UI_EventMethod>(&DM_DisplayOption::syncEvent), this);
    sendEvent(&e, 0);
}

void DM_DisplayOption::refreshEvent(UI_Event *) { refreshFromView(); }
void DM_DisplayOption::syncEvent(UI_Event *) { syncFromView(); }

void DM_DisplayOption::viewOptionsChanged(UI_Event *event)
{
    if (event && event->value)
        queueRefresh();
}

void DM_DisplayOption::viewChanged(UI_Event *event)
{
    if (event && event->value)
        refreshAspectAndClip();
}

void DM_DisplayOption::viewTypeChanged(UI_Event *event)
{
    if (!event || !event->value)
        return;
    // The flag has to be renewed before the comparison below, which depends on it.
    myGridActive = computeGridActive();
    // The plane's value is followed only while the grid is active, and a
    // new view type may have brought a new plane with a value of its own.
    if (myWatchedPlane != (myGridActive ? myViewport->planeChangeValue() : nullptr)) {
        if (myWatchedPlane) {
            // The old value is still alive at this point: had it been deleted, objectDeleted would
            // have set myWatchedPlane to null.
            myWatchedPlane->removeInterest(this);
            myWatchedPlane->removeDependent(this);
            for (size_t i = 0; i < myWatched.size(); i++)
                if (myWatched[i] == myWatchedPlane)
                    myWatched.erase(myWatched.begin() + long(i));
            myWatchedPlane = nullptr;
        }
        if (UI_Value *plane = myGridActive ? myViewport->planeChangeValue() : nullptr) {
            plane->addInterest(this,
                               static_cast<UI_EventMethod>(&DM_DisplayOption::gridChanged));
            plane->addDependent(this);
            myWatched.push_back(plane);
            myWatchedPlane = plane;
        }
    }
    updateViewTypeControls();
}

void DM_DisplayOption::gridChanged(UI_Event *event)
{
    if (event && event->value)
        refreshGrid();
}

// Edits -----------------------------------------------------------------------------

std::vector<DM_Viewport *> DM_DisplayOption::targets() const
{
    std::vector<DM_Viewport *> out;
    if (!myViewport)
        return out;
    DM_SceneManager *scene = myViewport->getScene();
    // Without propagation, or without a scene to ask for the others, an edit goes to the dialog's
    // own viewport alone.
    if (!myPropagate->getInt() || !scene) {
        out.push_back(myViewport);
        return out;
    }
    DM_ViewportList &list = scene->viewports();
    // The pointers are copied out, so the caller's loop does not depend on the scene's list
    // staying as it is. applyOption reads the own viewport's state after writing, which relies on
    // that viewport being in the list.
    for (int i = list.entries() - 1; i >= 0; i--)
        out.push_back(list(i));
    return out;
}

void DM_DisplayOption::notifyDisplay()
{
    if (myViewport)
        myViewport->displayChangeValue().changed(this, 1);
}

void DM_DisplayOption::notifyOption(UI_Value *v) { v->changed(this, 1); }

int DM_DisplayOption::readGuides(const GR_ViewState &vs) const
{
    int bits = 0;
    // The first 14 bits come from the two state words; bits without a switch stay 0.
    for (int k = 0; k < 14; k++) {
        const DM_GuideSlot &s = theGuideSlots[k];
        if (s.word < 0)
            continue;
        const uint32_t word = s.word == 0 ? vs.wordA : vs.wordB;
        if (word & (1u << s.bit))
            bits |= 1 << k;
    }
    // Added toggles follow from bit 14 on. With two of them, the second one on and no other guide
    // shown, the value is 1 << 15, or 32768. At most 16 toggles get a bit.
    for (size_t i = 0; i < myGuideToggles.size() && i < 16; i++)
        if (*myGuideToggles[i].flag)
            bits |= 1 << (14 + i);
    return bits;
}

void DM_DisplayOption::writeGuides(GR_ViewState &vs, int bits)
{
    for (int k = 0; k < 14; k++) {
        const DM_GuideSlot &s = theGuideSlots[k];
        if (s.word < 0)
            continue;
        uint32_t &word = s.word == 0 ? vs.wordA : vs.wordB;
        if (bits & (1 << k))
            word |= 1u << s.bit;
        else
            word &= ~(1u << s.bit);
    }
    // The toggle flags belong to their owners and not to a view state, so writing several
    // viewports stores the same flags again.
    for (size_t i = 0; i < myGuideToggles.size() && i < 16; i++)
        *myGuideToggles[i].flag = (bits >> (14 + i)) & 1;
}

// Writes the option's dialog value into a view state by its rule.
void DM_DisplayOption::applyToState(int index, GR_ViewState &vs)
{
    const Option &o = theOptions[index];
    UI_Value *v = myValues[size_t(index)].get();
    switch (o.kind) {
    // The dialog's three states are turned into scope bits first: 0 in the dialog is stored as 3.
    case DM_OPT_SCOPE: vs.setDecoration(int(o.arg), DMscopeFromDialog(v->getInt())); break;
    case DM_OPT_FLAG_A:
        vs.wordA = (v->getInt() & 1) ? (vs.wordA | o.arg) : (vs.wordA & ~o.arg);
        break;
    case DM_OPT_FLAG_B:
    case DM_OPT_WIRE_OVER_SHADED:
        vs.wordB = (v->getInt() & 1) ? (vs.wordB | o.arg) : (vs.wordB & ~o.arg);
        break;
    case DM_OPT_DISPLAY_MENU: {
        int ok = 1;
        const std::string text = textOf(v);
        const int scope = DMdisplayScopeFromText(text.c_str(), &ok);
        // A bad text is reported and the fallback scope is stored all the same, so the state never
        // holds something undefined.
        if (!ok)
            UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                     "Invalid display option %s", text.c_str());
        vs.setDecoration(0, scope);
        break;
    }
    case DM_OPT_PRIM_MASK: {
        int ok = 1;
        const std::string text = textOf(v);
        const int mask = DMprimMaskFromText(text.c_str(), &ok);
        if (!ok)
            UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR,
                                     "Invalid primitive mask %s", text.c_str());
        vs.primMask = uint32_t(mask);
        break;
    }
    case DM_OPT_CULL_DRAW:
        // A count below 1 is ignored and the old one stays. applyOption notices the difference and
        // puts the old number back in the field.
        if (v->getInt() >= 1)
            vs.cullCount = unsigned(v->getInt());
        break;
    case DM_OPT_CULL_OF:
        if (v->getInt() >= 1)
            vs.cullStride = unsigned(v->getInt());
        break;
    case DM_OPT_WIRE_WIDTH: vs.wireWidth = v->getFloat(); break;
    case DM_OPT_HL_STYLE:
        if (textOf(v) == "Ghost Fill")
            vs.wordB |= GR_B_GHOST_FILL;
        else
            vs.wordB &= ~uint32_t(GR_B_GHOST_FILL);
        break;
    case DM_OPT_HL_SENSITIVE: {
        float s[2] = {0, 0};
        v->getValues(s, 2);
        vs.hiddenLine[0] = std::max(s[0], 0.0f);
        vs.hiddenLine[1] = std::max(s[1], 0.0f);
        break;
    }
    case DM_OPT_DISPLAY_MODE: vs.setDisplayMode(short(v->getInt() & 3)); break;
    case DM_OPT_LOD: vs.lod = positiveOrThousandth(v->getFloat()); break;
    case DM_OPT_NORMAL: vs.normalScale = positiveOrThousandth(v->getFloat()); break;
    case DM_OPT_NEAR_FAR: {
        float nf[2] = {0, 0};
        v->getValues(nf, 2);
        // The state may store other distances than the ones requested, so the callers compare what
        // was stored with the request instead of assuming it.
        vs.block().setClipPlanes(nf[0], nf[1]);
        break;
    }
    case DM_OPT_APPLY_ASPECT:
        if (v->getInt() & 1)
            vs.block().flags |= GR_VIEW_CARRIED_A;
        else
            vs.block().flags &= ~uint32_t(GR_VIEW_CARRIED_A);
        break;
    case DM_OPT_ASPECT: {
        int a[2] = {0, 0};
        v->getValues(a, 2);
        vs.block().aspectX = float(a[0]);
        vs.block().aspectY = float(a[1]);
        break;
    }
    case DM_OPT_GUIDES: writeGuides(vs, v->getInt()); break;
    // The port type, the grid fields and wireHiddenLine.val change nothing in a view state;
    // applyOption deals with them before it gets here.
    default: break;
    }
}

int DM_DisplayOption::applyOption(int index, UI_Event *event)
{
    const Option &o = theOptions[index];
    UI_Value *v = myValues[size_t(index)].get();
    if (!myViewport)
        return 0;
    GR_ViewState &own = myViewport->getViewState();
    const std::vector<DM_Viewport *> to = targets();
    switch (o.kind) {
    // wireHiddenLine.val is shown from the state by showFromState; an edit of it writes nothing.
    case DM_OPT_WIRE_HIDDEN: return 0;
    case DM_OPT_PORT_TYPE: {
        const std::string text = textOf(v);
        // A text that matches no entry gives the perspective view.
        int type = DM_VIEW_PERSPECTIVE;
        for (const DM_TextCode &t : thePortTypes)
            if (text == t.text)
                type = t.code;
        for (DM_Viewport *vp : to)
            vp->changeViewType(this, type);
        break;
    }
    case DM_OPT_LOD:
    case DM_OPT_NORMAL:
    case DM_OPT_WIRE_WIDTH:
    case DM_OPT_CULL_DRAW:
    case DM_OPT_CULL_OF: {
        // Compared per viewport; a refused or clamped edit shows the stored
        // value again.
        auto stored = [&](GR_ViewState &vs) -> float {
            // Counts are compared as floats too, so that one loop serves both the integer and the
            // float options.
            switch (o.kind) {
            case DM_OPT_LOD: return vs.lod;
            case DM_OPT_NORMAL: return vs.normalScale;
            case DM_OPT_WIRE_WIDTH: return vs.wireWidth;
            case DM_OPT_CULL_DRAW: return float(vs.cullCount);
            default: return float(vs.cullStride);
            }
        };
        const int isInt = o.kind == DM_OPT_CULL_DRAW || o.kind == DM_OPT_CULL_OF;
        const float want = isInt ? float(v->getInt()) : v->getFloat();
        // Set as soon as one viewport held a different value, even if applyToState then refused
        // the edit. When it stays 0, every target already had the value and the display is not
        // notified.
        int any = 0;
        float result = want;
        for (DM_Viewport *vp : to) {
            GR_ViewState &vs = vp->getViewState();
            if (stored(vs) == want)
                continue;
            applyToState(index, vs);
            any = 1;
            // The field should show the dialog's own viewport, so its stored value replaces any
            // other. Another viewport's value is taken only while nothing has differed from the
            // request yet.
            if (vp == myViewport || result == want)
                result = stored(vs);
        }
        if (!any && stored(own) != want)
            result = stored(own); // refused everywhere (a cull below 1)
        // Rewrites the field when the stored value is not the requested one. A level of detail of
        // -1 is stored as 0.001, and the field then shows 0.001; a cull count of 0 is refused, and
        // the field returns to the old count. The type of the value is kept.
        if (result != want) {
            if (isInt)
                v->setValue(int(result));
            else
                v->setValue(result);
            notifyOption(v);
        }
        if (!any)
            return 0;
        break;
    }
    case DM_OPT_HL_SENSITIVE: {
        float s[2] = {0, 0};
        v->getValues(s, 2);
        // The edit is compared with the own viewport alone, exactly and without tolerance.
        if (s[0] == own.hiddenLine[0] && s[1] == own.hiddenLine[1])
            return 0;
        for (DM_Viewport *vp : to)
            applyToState(index, vp->getViewState());
        // A negative sensitivity is stored as 0; the field shows it so.
        if (s[0] != own.hiddenLine[0] || s[1] != own.hiddenLine[1]) {
            v->setValues(own.hiddenLine, 2);
            notifyOption(v);
        }
        break;
    }
    case DM_OPT_HL_STYLE: {
        const int ghost = textOf(v) == "Ghost Fill";
        // Any text other than "Ghost Fill" counts as not ghosted, which matches how applyToState
        // stores it.
        if (ghost == ((own.wordB & GR_B_GHOST_FILL) != 0))
            return 0;
        for (DM_Viewport *vp : to)
            applyToState(index, vp->getViewState());
        break;
    }
    case DM_OPT_WIRE_OVER_SHADED: {
        if ((v->getInt() & 1) == ((own.wordB & GR_B_WIRE_OVER_SHADED) != 0))
            return 0;
        // Wire over shaded draws lines over filled polygons with a polygon
        // offset, which GL 1.0 lacks.
        const int major = myGLMajor >= 0 ? myGLMajor : RE_OGLRender::getGLMajor();
        const int minor = myGLMajor >= 0 ? myGLMinor : RE_OGLRender::getGLMinor();
        // Only a warning: the flag is written in any case. Version 1.0 triggers it, 1.1 and 2.0 do
        // not, and switching the mode off never does.
        if ((v->getInt() & 1) && (major < 1 || (major == 1 && minor < 1)))
            UI_Manager::errorMessage(getManager(), UI_MESSAGE_WARNING, "%s",
                                     "Wire Over Shaded mode will not display properly;  this "
                                     "machine does not support OpenGL 1.1 or higher.");
        for (DM_Viewport *vp : to)
            applyToState(index, vp->getViewState());
        break;
    }
    case DM_OPT_NEAR_FAR: {
        float nf[2] = {0, 0};
        v->getValues(nf, 2);
        if (nearlyEqual(nf[0], own.block().nearDist, theTolerance) &&
            nearlyEqual(nf[1], own.block().farDist, theTolerance))
            return 0;
        for (DM_Viewport *vp : to) {
            GR_ViewState &vs = vp->getViewState();
            // Taken before the write, since afterwards the old planes can no longer be told from
            // the new.
            const float oldNear = vs.block().nearDist, oldFar = vs.block().farDist;
            applyToState(index, vs);
            // The view hears of the edit unless both planes were clamped
            // away from the request; when both were, it still hears of
            // planes that changed, so that it redraws with them.
            const int bothClamped =
                vs.block().nearDist != nf[0] && vs.block().farDist != nf[1];
            const int moved =
                vs.block().nearDist != oldNear || vs.block().farDist != oldFar;
            // If near is stored as requested and only far is changed, the view is told. If both
            // are forced back to the planes it already had, it is not.
            if (!bothClamped || moved)
                vp->viewChangeValue().changed(this, 1);
        }
        // The field shows what was stored, clamps included.
        const float shown[2] = {own.block().nearDist, own.block().farDist};
        v->setValues(shown, 2);
        notifyOption(v);
        // Returns without notifyDisplay, because the views concerned were told through
        // viewChangeValue.
        return 1;
    }
    case DM_OPT_APPLY_ASPECT: {
        const int on = v->getInt() & 1;
        // Nothing to write when the flag is already so, but the display is still notified.
        if (on == ((own.block().flags & GR_VIEW_CARRIED_A) != 0)) {
            notifyDisplay();
            return 1;
        }
        for (DM_Viewport *vp : to) {
            applyToState(index, vp->getViewState());
            // The source and reason of the edit are passed on, so that listeners see who made it;
            // a call without an event names this object and reason 1.
            vp->viewChangeValue().changed(event ? event->source : this,
                                          event ? event->data : 1);
        }
        // Works from the dialog values rather than the state, so it gives the new aspect only
        // because those already hold the edit.
        updateEffectiveAspect();
        option("aspect.val")->sendEnable(on);
        option("aspect.val")->sendRedraw();
        return 1;
    }
    case DM_OPT_ASPECT: {
        int a[2] = {0, 0};
        v->getValues(a, 2);
        // The dialog holds whole numbers and the state floats, so the comparison is made in float.
        if (float(a[0]) == own.block().aspectX && float(a[1]) == own.block().aspectY) {
            notifyDisplay();
            return 1;
        }
        for (DM_Viewport *vp : to) {
            applyToState(index, vp->getViewState());
            vp->viewChangeValue().changed(event ? event->source : this,
                                          event ? event->data : 1);
        }
        updateEffectiveAspect();
        return 1;
    }
    case DM_OPT_GRID_SPACE:
    case DM_OPT_GRID_RULER:
    case DM_OPT_GRID_OFFSET: {
        // Grid edits need an orthographic viewport that has a plane; in any other view they are
        // dropped.
        if (!myGridActive || !myViewport->getConstructionPlane())
            return 0;
        float s[2] = {0, 0};
        int r[2] = {0, 0};
        float p[3] = {0, 0, 0};
        if (o.kind == DM_OPT_GRID_SPACE) {
            v->getValues(s, 2);
            int tiny = 0;
            for (float &c : s)
                if (std::fabs(c) <= theTolerance && c != 0.0f) {
                    c = 0.0f;
                    tiny = 1;
                }
            if (tiny) {
                v->setValues(s, 2);
                notifyOption(v);
            }
        } else if (o.kind == DM_OPT_GRID_RULER) {
            v->getValues(r, 2);
            // Divisions are counts: a negative one is stored as 0 (no
            // ruler), and the field shows it so.
            if (r[0] < 0 || r[1] < 0) {
                r[0] = std::max(r[0], 0);
                r[1] = std::max(r[1], 0);
                v->setValues(r, 2);
                notifyOption(v);
            }
        } else {
            v->getValues(p, 3);
        }
        // Spacing and ruler go to the plane of every viewport written; the
        // origin stays this viewport's own.
        std::vector<DM_Viewport *> planes;
        if (o.kind == DM_OPT_GRID_OFFSET)
            planes.push_back(myViewport);
        else
            planes = to;
        for (DM_Viewport *vp : planes) {
            // With propagation a target may have no plane, as a perspective view can, and is
            // passed over.
            DM_ConstructionPlane *plane = vp->getConstructionPlane();
            if (!plane)
                continue;
            if (o.kind == DM_OPT_GRID_SPACE) {
                plane->setSpacing(s[0], s[1]);
            } else if (o.kind == DM_OPT_GRID_RULER) {
                plane->rulerX = unsigned(std::max(r[0], 0));
                plane->rulerY = unsigned(std::max(r[1], 0));
            } else {
                plane->origin.assign(p[0], p[1], p[2]);
            }
            if (UI_Value *pc = vp->planeChangeValue())
                pc->changed(this, 1);
        }
        break;
    }
    default:
        // Scopes, flags, menus, guides and the display mode are written
        // without comparing; each view state written reports a bad menu
        // text and takes the fallback.
        for (DM_Viewport *vp : to)
            applyToState(index, vp->getViewState());
        break;
    }
    // Reached by the options that end their case with break. The clip plane and aspect cases
    // return earlier and choose their own notification.
    notifyDisplay();
    return 1;
}

void DM_DisplayOption::optionChanged(UI_Event *event)
{
    if (!event || !myViewport)
        return;
    const int index = findOption(event->value);
    if (index < 0)
        return;
    const int reason = event->data;
    // Reasons 1 and 2 run the full edit, with propagation and comparison. Reasons 2 and 3 go on to
    // the block below, so reason 2 takes both paths.
    if (reason == 1 || reason == 2)
        applyOption(index, event);
    if (reason == 2 || reason == 3) {
        const DM_DisplayOptionKind k = theOptions[index].kind;
        GR_ViewState &vs = myViewport->getViewState();
        // Under reason 3 applyOption has not run, so these writes reach the own viewport alone,
        // whatever propagate.val says.
        if (k == DM_OPT_ASPECT) {
            applyToState(index, vs);
            updateEffectiveAspect();
            myViewport->viewChangeValue().changed(event->source, reason);
        } else if (k == DM_OPT_NORMAL) {
            applyToState(index, vs);
            UI_Value *v = myValues[size_t(index)].get();
            // Shows the scale as stored: an edit of 0 comes back as 0.001.
            v->setValue(vs.normalScale);
            notifyOption(v);
            notifyDisplay();
        }
    }
}

void DM_DisplayOption::saveRequested(UI_Event *)
{
    // Nothing is saved yet: the notice shows the program's messages as
    // they stand, which stay in its error list.
    UT_String text;
    UTgetErrorManager()->getErrorMessages(text, 0, 0);
    const char *shown = text.buffer() ? text.buffer() : "";
    // The box is built at the first request and kept, so later requests only change its message.
    if (!myNotice) {
        myNotice.reset(new SI_Confirm(nullptr, shown, SI_SEVERITY_MESSAGE));
        myNotice->addButton("OK", 1);
    }
    myNotice->setMessage(shown);
    if (getRenderer())
        myNotice->setOpen(1);
}

// Reading the view state back ----------------------------------------------------

void DM_DisplayOption::showFromState(int index, const GR_ViewState &vs)
{
    const Option &o = theOptions[index];
    UI_Value *v = myValues[size_t(index)].get();
    auto setInt = [&](int want) {
        // The type is tested as well as the number, so a value that has not held an integer yet is
        // written even if it already reads as the wanted one.
        if (v->getType() == UI_Value::INT && v->getInt() == want)
            return;
        v->setValue(want);
        notifyOption(v);
    };
    auto setFloat = [&](float want, float tolerance) {
        // A difference under the tolerance leaves the field alone, so 0.2 against 0.200001 causes
        // no notification. A tolerance of 0 would ask for exact equality.
        if (v->getType() == UI_Value::FLOAT &&
            (tolerance > 0 ? nearlyEqual(v->getFloat(), want, tolerance)
                           : v->getFloat() == want))
            return;
        v->setValue(want);
        notifyOption(v);
    };
    switch (o.kind) {
    case DM_OPT_SCOPE: setInt(DMdialogFromScope(vs.getDecoration(int(o.arg)))); break;
    case DM_OPT_FLAG_A: setInt((vs.wordA & o.arg) ? 1 : 0); break;
    case DM_OPT_FLAG_B:
    case DM_OPT_WIRE_OVER_SHADED:
    case DM_OPT_WIRE_HIDDEN: setInt((vs.wordB & o.arg) ? 1 : 0); break;
    case DM_OPT_DISPLAY_MENU:
        // Decoration 0 is the entry that applyToState writes for this menu, so both directions
        // have to keep to the same index.
        setTextIfDifferent(v, DMtextFromDisplayScope(vs.getDecoration(0)), this);
        break;
    case DM_OPT_PRIM_MASK:
        setTextIfDifferent(v, DMtextFromPrimMask(int(vs.primMask)), this);
        break;
    case DM_OPT_CULL_DRAW: setInt(int(vs.cullCount)); break;
    case DM_OPT_CULL_OF: setInt(int(vs.cullStride)); break;
    case DM_OPT_WIRE_WIDTH: setFloat(vs.wireWidth, theTolerance); break;
    case DM_OPT_HL_STYLE:
        setTextIfDifferent(v, (vs.wordB & GR_B_GHOST_FILL) ? "Ghost Fill" : "Invisible",
                           this);
        break;
    case DM_OPT_HL_SENSITIVE: {
        float s[2] = {0, 0};
        v->getValues(s, 2);
        if (s[0] != vs.hiddenLine[0] || s[1] != vs.hiddenLine[1]) {
            v->setValues(vs.hiddenLine, 2);
            notifyOption(v);
        }
        break;
    }
    case DM_OPT_DISPLAY_MODE: setInt(vs.getDisplayMode()); break;
    case DM_OPT_LOD: setFloat(vs.lod, theTolerance); break;
    case DM_OPT_NORMAL: setFloat(vs.normalScale, theTolerance); break;
    case DM_OPT_NEAR_FAR: {
        float nf[2] = {0, 0};
        v->getValues(nf, 2);
        const float want[2] = {vs.block().nearDist, vs.block().farDist};
        if (!nearlyEqual(nf[0], want[0], theTolerance) ||
            !nearlyEqual(nf[1], want[1], theTolerance)) {
            v->setValues(want, 2);
            notifyOption(v);
        }
        break;
    }
    case DM_OPT_GUIDES: setInt(readGuides(vs)); break;
    default: break;
    }
}

void DM_DisplayOption::refreshFromView()
{
    if (myViewport) {
        const GR_ViewState &vs = myViewport->getViewState();
        for (int i = 0; i < DM_DISPLAY_OPTION_COUNT; i++) {
            const DM_DisplayOptionKind k = theOptions[i].kind;
            // These are left to refreshGrid, updateViewTypeControls and refreshAspect. Adding one
            // of them to the loop would do nothing, as showFromState has no case for them.
            if (isGridKind(k) || k == DM_OPT_PORT_TYPE || k == DM_OPT_APPLY_ASPECT ||
                k == DM_OPT_ASPECT)
                continue;
            showFromState(i, vs);
        }
        UI_Value *aspect = option("aspect.val");
        // The aspect fields can be edited only while the aspect is applied.
        aspect->sendEnable(option("applyAspect.val")->getInt() & 1);
        notifyOption(aspect);
    }
    // Cleared last and also without a viewport. While the values are being written queueRefresh
    // adds no second refresh, and if the flag stayed set no refresh would ever be queued again.
    myRefreshQueued = 0;
}

void DM_DisplayOption::syncFromView()
{
    if (myGridActive)
        refreshGrid();
    // A refresh that is already waiting will read the whole state anyway, so it is not done twice.
    if (!myRefreshQueued)
        refreshFromView();
    // Needed on top of the refresh, which passes over the two aspect options. refreshClip then
    // compares exactly where the refresh allowed a tolerance.
    refreshAspect();
    refreshClip();
    updateViewTypeControls();
    mySyncQueued = 0;
}

void DM_DisplayOption::refreshAspectAndClip()
{
    refreshAspect();
    refreshClip();
}

void DM_DisplayOption::refreshAspect()
{
    if (!myViewport)
        return;
    const GR_ViewBlock &b = myViewport->getViewState().block();
    UI_Value *apply = option("applyAspect.val");
    UI_Value *aspect = option("aspect.val");
    const int flag = (b.flags & GR_VIEW_CARRIED_A) ? 1 : 0;
    int changed = 0;
    // The type test makes the first refresh write the flag, even when it is 0, because the value
    // starts without a number.
    if (apply->getType() != UI_Value::INT || apply->getInt() != flag) {
        apply->setValue(flag);
        notifyOption(apply);
        aspect->sendEnable(flag);
        aspect->sendRedraw();
        changed = 1;
    }
    int a[2] = {0, 0};
    aspect->getValues(a, 2);
    if (float(a[0]) != b.aspectX || float(a[1]) != b.aspectY) {
        const int want[2] = {int(b.aspectX), int(b.aspectY)};
        aspect->setValues(want, 2);
        notifyOption(aspect);
        changed = 1;
    }
    // The viewport's effective aspect is built from the two dialog values, so it is renewed only
    // after both have been brought up to date.
    if (changed)
        updateEffectiveAspect();
}

void DM_DisplayOption::refreshClip()
{
    if (!myViewport)
        return;
    // Any difference shows: the view's own planes, not the field's
    // rounding of them (the refresh of all options compares within the
    // tolerance).
    const GR_ViewBlock &b = myViewport->getViewState().block();
    UI_Value *v = option("nearfar.val");
    float nf[2] = {0, 0};
    v->getValues(nf, 2);
    if (nf[0] == b.nearDist && nf[1] == b.farDist)
        return;
    const float want[2] = {b.nearDist, b.farDist};
    v->setValues(want, 2);
    notifyOption(v);
}

void DM_DisplayOption::updateEffectiveAspect()
{
    if (!myViewport)
        return;
    // The pair (-1, -1) tells the viewport that no aspect is applied. With applyAspect.val on and
    // a dialog aspect of 4 by 3 the pair is (4, 3).
    float want[2] = {-1.0f, -1.0f};
    if (option("applyAspect.val")->getInt() & 1) {
        int a[2] = {0, 0};
        option("aspect.val")->getValues(a, 2);
        want[0] = float(a[0]);
        want[1] = float(a[1]);
    }
    UI_Value &eff = myViewport->aspectValue();
    float have[2] = {0, 0};
    eff.getValues(have, 2);
    // Stops here when nothing changed, so the viewport is not told of an aspect it already has.
    if (have[0] == want[0] && have[1] == want[1])
        return;
    eff.setValues(want, 2);
    eff.changed(this, 1);
}

void DM_DisplayOption::updateViewTypeControls()
{
    // Enabling changes how the gadgets look: each is redrawn in place.
    UI_Value *port = option("porttypemenu.val");
    // The view type menu is disabled in every case: it shows the type and cannot be used to choose
    // one.
    port->sendEnable(0);
    if (myViewport)
        for (const DM_TextCode &t : thePortTypes)
            if (t.code == myViewport->getType())
                setTextIfDifferent(port, t.text, this);
    port->sendRedraw();
    for (const char *name : {"gridoffset.val", "gridspace.val", "gridruler.val"}) {
        // The grid fields follow myGridActive, so it has to be computed before this runs, as
        // viewTypeChanged and followViewport do.
        option(name)->sendEnable(myGridActive);
        option(name)->sendRedraw();
    }
}

void DM_DisplayOption::refreshGrid()
{
    // Null when the grid is inactive, when there is no viewport or when the viewport has no plane;
    // the fields then keep their last numbers.
    DM_ConstructionPlane *plane =
        myGridActive && myViewport ? myViewport->getConstructionPlane() : nullptr;
    if (!plane)
        return;
    UI_Value *offset = option("gridoffset.val");
    // Unlike the other refreshes this one writes and announces the three values without comparing
    // them first.
    offset->setValues(plane->origin.data(), 3);
    notifyOption(offset);
    const float space[2] = {plane->spacingX, plane->spacingY};
    UI_Value *spacing = option("gridspace.val");
    spacing->setValues(space, 2);
    notifyOption(spacing);
    const int ruler[2] = {int(plane->rulerX), int(plane->rulerY)};
    UI_Value *rulerValue = option("gridruler.val");
    rulerValue->setValues(ruler, 2);
    notifyOption(rulerValue);
}
