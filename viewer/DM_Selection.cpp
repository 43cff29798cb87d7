/*
 * Routes selection changes through the detail: requests fetch the selection with current(), act on
 * it, and send a change event with the replace data. Methods that swap in a new object go through
 * install or setSelection followed by holdCurrent, so that myHeld and myHeldKind match what the
 * detail now has. The kind value and the selection's type follow each other in both directions,
 * through kindChanged and setKindValue, and the event source check stops the echo. Loading and
 * swapping add name suffixes to keep the groups of the current and the other selection apart.
 */
#include "viewer/DM_Selection.h"

#include "gu/select/GU_BreakpointSelection.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_ElementSelection.h"
#include "gu/select/GU_GroupSelection.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "ui/UI_Event.h"

#include <cstdint>
#include <istream>
#include <string>

namespace {

const char *const theSwapSuffix[2] = {"_swap0_", "_swap1_"};
// Loads give the current and the other selection different suffixes, so
// that the two never take the same groups of the detail.
const char *const theLoadSuffix = "_temp_";
const char *const theOtherLoadSuffix = "_temp1_";

// Fills `to` from `from` through the conversion of from's kind.
void convertInto(GU_Selection &to, const GU_Selection &from)
{
    // The casts rely on getType naming the real class of the object. An unlisted type leaves the
    // target as it was made, with nothing converted.
    switch (from.getType()) {
    case GU_SELECT_POINT:
        to.assign(static_cast<const GU_PointSelection &>(from));
        break;
    case GU_SELECT_EDGE:
        to.assign(static_cast<const GU_EdgeSelection &>(from));
        break;
    case GU_SELECT_BREAKPOINT:
        to.assign(static_cast<const GU_BreakpointSelection &>(from));
        break;
    case GU_SELECT_PRIM:
        to.assign(static_cast<const GU_PrimSelection &>(from));
        break;
    case GU_SELECT_POINT_GROUP:
        to.assign(static_cast<const GU_PointGroupSelection &>(from));
        break;
    case GU_SELECT_PRIM_GROUP:
        to.assign(static_cast<const GU_PrimGroupSelection &>(from));
        break;
    default: break;
    }
}

// One integer of a selection stream: four little-endian bytes in a binary
// stream (as stored files hold them), a decimal in a text stream.
bool readInt(std::istream &is, int binary, int &out)
{
    // The bytes are put together by shifts, so the result doesn't depend on the host's byte order:
    // bytes 01 02 00 00 give 1 + 2*256 = 513. Each byte is widened to uint32_t first, because a
    // plain unsigned char promotes to int and a top byte of 128 or more shifted by 24 would reach
    // the sign bit.
    if (binary) {
        unsigned char b[4];
        if (!is.read(reinterpret_cast<char *>(b), 4))
            return false;
        out = int(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                  uint32_t(b[3]) << 24);
        return true;
    }
    return bool(is >> out);
}

} // namespace

DM_Selection::DM_Selection(UI_Value *kind, UI_Value *state)
    : myKind(kind), myState(state)
{
    if (myKind)
        myKind->addInterest(
            this, static_cast<UI_EventMethod>(&DM_Selection::kindChanged));
}

DM_Selection::~DM_Selection()
{
    // The kind value may outlive this object, so the interest taken in the constructor is
    // withdrawn here; otherwise a later change of kind would call into a destroyed object.
    if (myKind)
        myKind->removeInterest(this);
}

GU_Selection *DM_Selection::current() const
{
    return myDetail ? myDetail->selection() : nullptr;
}

int DM_Selection::getKind() const
{
    // -1 stands for no selection. It matches no kind, so isPointKind and isPrimKind are both false
    // then.
    GU_Selection *s = current();
    return s ? s->getType() : -1;
}

std::unique_ptr<GU_Selection> DM_Selection::makeSelection(
    int kind, const char *suffix) const
{
    if (!myDetail)
        return nullptr;
    // A null suffix gives the plain names. With "_temp_" and the points kind, the names become
    // "_dm_spoint__temp_" and "selectedPoints_temp_". The result isn't installed here: the caller
    // decides whether the detail or myOther owns it.
    const std::string sfx = suffix ? suffix : "";
    auto n = [&](const char *base) { return std::string(base) + sfx; };
    GU_Detail *d = myDetail;
    switch (kind) {
    case DM_SELECT_POINTS:
        return std::make_unique<GU_PointSelection>(
            d, n("_dm_spoint_").c_str(), 1, n("selectedPoints").c_str());
    case DM_SELECT_EDGES:
    case DM_SELECT_EDGES_B:
        return std::make_unique<GU_EdgeSelection>(d,
                                                  n("selectedEdges").c_str());
    case DM_SELECT_BREAKPOINTS:
        return std::make_unique<GU_BreakpointSelection>(
            d, n("selectedBreakpoints").c_str());
    case DM_SELECT_PRIMS:
        return std::make_unique<GU_PrimSelection>(
            d, n("_dm_sprim_").c_str(), 1, n("selectedPrims").c_str());
    case DM_SELECT_POINT_GROUPS:
        return std::make_unique<GU_PointGroupSelection>(
            d, n("_dm_spointgroup_").c_str(), 1,
            n("selectedPointGroup").c_str());
    case DM_SELECT_PRIM_GROUPS:
        return std::make_unique<GU_PrimGroupSelection>(
            d, n("_dm_sprimgroup_").c_str(), 1,
            n("selectedPrimGroup").c_str());
    default: return nullptr;
    }
}

void DM_Selection::install(std::unique_ptr<GU_Selection> sel)
{
    // Without a detail, sel is simply destroyed on return. A null sel leaves the detail with no
    // selection, and holdCurrent then records null and -1.
    if (myDetail)
        myDetail->setSelection(std::move(sel));
    holdCurrent();
}

void DM_Selection::holdCurrent()
{
    myHeld = current();
    myHeldKind = myHeld ? myHeld->getType() : -1;
}

void DM_Selection::setKindValue(int kind)
{
    // An equal value ends here, so listeners of the kind value hear only real changes.
    if (!myKind || myKind->getInt() == kind)
        return;
    myKind->setValue(kind);
    // Announced as this object's own change: kindChanged does not run.
    myKind->changed(this, 1);
}

int DM_Selection::setDetail(GU_Detail *detail)
{
    // Nothing to do only if the detail, the selection's address and its kind all match what was
    // last held. The kind is compared too, since a new selection can be allocated where the
    // deleted one stood.
    if (detail && detail == myDetail && detail->selection() &&
        detail->selection() == myHeld &&
        detail->selection()->getType() == myHeldKind)
        return 0;
    // Letting go of a detail leaves its own selection untouched. myDetail is cleared before
    // holdCurrent, which then finds no selection and resets the held pair.
    if (!detail) {
        myDetail = nullptr;
        holdCurrent();
        myOther.reset();
        mySwapIndex = mySwapParity = 0;
        return 0;
    }
    if (detail != myDetail) {
        // The other selection belongs to the old detail's groups.
        myOther.reset();
        mySwapIndex = mySwapParity = 0;
    }
    myDetail = detail;
    if (!detail->selection()) {
        // A detail that comes without a selection gets one of the kind value's kind, or points (0)
        // when there is no kind value. One that brings its own selection keeps it, and the kind
        // value follows instead.
        install(makeSelection(myKind ? myKind->getInt() : 0, nullptr));
    } else {
        holdCurrent();
        setKindValue(detail->selection()->getType());
    }
    return 1;
}

void DM_Selection::kindChanged(UI_Event *event)
{
    // Changes sent by setKindValue carry this object as source and are dropped, or the two would
    // drive each other.
    if (!event || !event->value || event->source == this)
        return;
    const int kind = event->value->getInt();
    if (myDetail)
        myDetail->markCachesDirty(0);
    setKind(kind);
}

void DM_Selection::setKind(int kind)
{
    GU_Selection *cur = current();
    if (!cur)
        return;
    // The new selection is filled while the old one still exists, as install replaces the one that
    // cur points to. For a kind that makes no selection, next is null and the detail ends up
    // without one. The replace event goes out before the kind value is brought into line.
    if (cur->getType() != kind) {
        std::unique_ptr<GU_Selection> next = makeSelection(kind, nullptr);
        if (next)
            convertInto(*next, *cur);
        install(std::move(next));
        changed(this, DM_SELECTION_EVENT_REPLACE);
    }
    setKindValue(kind);
}

void DM_Selection::syncKind()
{
    // The reverse of setKind: here the kind value follows the selection that the detail already
    // has, and nothing is converted.
    GU_Selection *s = current();
    if (!s)
        return;
    // The detail's selection is now the one held: handing the same detail
    // again is nothing.
    holdCurrent();
    setKindValue(s->getType());
}

void DM_Selection::setStateIndex(int index)
{
    if (!myState || myState->getInt() == index)
        return;
    myState->setValue(index);
    myState->changed(this, 1);
}

int DM_Selection::isPointKind() const
{
    const int k = getKind();
    return k == DM_SELECT_POINTS || k == DM_SELECT_POINT_GROUPS;
}

int DM_Selection::isPrimKind() const
{
    const int k = getKind();
    return k == DM_SELECT_PRIMS || k == DM_SELECT_PRIM_GROUPS;
}

void DM_Selection::update()
{
    if (GU_Selection *s = current())
        s->updateClosures();
}

int DM_Selection::clearSelection()
{
    GU_Selection *s = current();
    if (!s)
        return -1;
    s->clear();
    changed(this, DM_SELECTION_EVENT_REPLACE);
    return 0;
}

int DM_Selection::clearPrimSelection()
{
    return isPrimKind() ? clearSelection() : 0;
}

int DM_Selection::selectPoint(GEO_Point *pt, int toggle)
{
    GU_Selection *s = current();
    if (!s || !pt)
        return -1;
    // The element is selected first, then closures are updated, and only then are listeners told,
    // so they read a selection that is up to date.
    const int r = toggle ? s->toggle(pt, 0) : s->select(pt, 0);
    update();
    changed(this, DM_SELECTION_EVENT_REPLACE);
    return r;
}

int DM_Selection::selectPrimitive(GEO_Primitive *prim, int toggle)
{
    GU_Selection *s = current();
    if (!s || !prim)
        return -1;
    const int r = toggle ? s->toggle(prim, 0) : s->select(prim, 0);
    update();
    changed(this, DM_SELECTION_EVENT_REPLACE);
    return r;
}

namespace {

// What a pointer event asks of selectWithEvent: the toggle flag to select
// with, or -1 to select nothing (a press begins a stroke, which these
// selections keep no state for).
int eventToggle(const UI_Event *event)
{
    // Data 1 gives 0 (select), data 2 gives 1 (toggle), data 6 or no event gives 0, and other
    // data, such as 3, gives -1.
    if (!event || event->data == 6)
        return 0;
    if (event->data == 1 || event->data == 2)
        return event->data == 2;
    return -1;
}

} // namespace

int DM_Selection::selectWithEvent(GEO_Point *pt, const UI_Event *event)
{
    // Tested before the event, so that a missing selection answers -1 even for a press, which
    // otherwise answers 0.
    if (!current())
        return -1;
    const int toggle = eventToggle(event);
    return toggle < 0 ? 0 : selectPoint(pt, toggle);
}

int DM_Selection::selectWithEvent(GEO_Primitive *prim, const UI_Event *event)
{
    if (!current())
        return -1;
    const int toggle = eventToggle(event);
    return toggle < 0 ? 0 : selectPrimitive(prim, toggle);
}

int DM_Selection::selectPoints(GEO_Point *pt)
{
    if (!current())
        return -1;
    // The switch installs an empty selection, dropping the selected primitives rather than
    // converting them as setKind would. Edge and breakpoint kinds belong to neither family, so
    // they stay and receive the point themselves.
    if (isPrimKind()) {
        install(makeSelection(DM_SELECT_POINTS, nullptr));
        setKindValue(DM_SELECT_POINTS);
    }
    return selectPoint(pt, 0);
}

int DM_Selection::selectPrimitives(GEO_Primitive *prim)
{
    if (!current())
        return -1;
    if (isPointKind()) {
        install(makeSelection(DM_SELECT_PRIMS, nullptr));
        setKindValue(DM_SELECT_PRIMS);
    }
    return selectPrimitive(prim, 0);
}

int DM_Selection::makePrimKind()
{
    const int k = getKind();
    // A negative kind means no selection to convert. Other kinds go through setKind, which carries
    // the selected elements over to primitives.
    if (k < 0 || k == DM_SELECT_PRIMS || k == DM_SELECT_PRIM_GROUPS)
        return 0;
    setKind(DM_SELECT_PRIMS);
    return 1;
}

int DM_Selection::primOperation(unsigned typeMask, int keepMatching)
{
    // Passing this test also proves that current() isn't null, since without a selection the kind
    // is -1.
    if (!isPrimKind())
        return 0;
    // Both primitive kinds are primitive selections.
    return static_cast<GU_PrimSelection *>(current())->deselectByType(
        typeMask, keepMatching);
}

int DM_Selection::unionGroup(const GB_Group &g)
{
    GU_Selection *s = current();
    if (!s)
        return -1;
    s->unionGroup(g);
    changed(this, DM_SELECTION_EVENT_REPLACE);
    return 0;
}

int DM_Selection::subtractGroup(const GB_Group &g)
{
    GU_Selection *s = current();
    if (!s)
        return -1;
    s->subtractGroup(g);
    changed(this, DM_SELECTION_EVENT_REPLACE);
    return 0;
}

int DM_Selection::intersectGroup(const GB_Group &g)
{
    GU_Selection *s = current();
    if (!s)
        return -1;
    s->intersectGroup(g);
    changed(this, DM_SELECTION_EVENT_REPLACE);
    return 0;
}

int DM_Selection::xorGroup(const GB_Group &g)
{
    GU_Selection *s = current();
    if (!s)
        return -1;
    s->xorGroup(g);
    changed(this, DM_SELECTION_EVENT_REPLACE);
    return 0;
}

void DM_Selection::swap()
{
    if (!myDetail || !current())
        return;
    // Ownership moves out of the detail here, so the selection survives the setSelection calls
    // below.
    std::unique_ptr<GU_Selection> out = myDetail->releaseSelection();
    if (!myOther) {
        // The first swap has no other selection yet. The outgoing one is renamed first, because
        // the new one is made with the plain, unsuffixed names.
        out->appendSuffix(theSwapSuffix[0]);
        mySwapIndex = 0;
        myDetail->setSelection(makeSelection(
            myKind ? myKind->getInt() : out->getType(), nullptr));
    } else {
        std::unique_ptr<GU_Selection> in = std::move(myOther);
        // Suffixes alternate only when the kinds differ. If points left with "_swap0_" (index 0)
        // and primitives are current, the next swap gives the primitives "_swap1_" and sets the
        // index to 1; the one after gives the points "_swap0_" again and returns it to 0.
        const bool differ = in->getType() != out->getType();
        if (differ) {
            out->appendSuffix(theSwapSuffix[mySwapIndex == 0 ? 1 : 0]);
            mySwapIndex ^= 1;
        }
        // Read before the move, which leaves in empty.
        const int kind = in->getType();
        myDetail->setSelection(std::move(in));
        if (differ)
            setKindValue(kind);
    }
    myOther = std::move(out);
    holdCurrent();
    update();
    changed(this, DM_SELECTION_EVENT_REPLACE);
    // Parity flips on each completed swap, whereas the index moves only between different kinds.
    mySwapParity ^= 1;
}

int DM_Selection::readSelection(std::istream &is, int binary, int kind,
                                bool other)
{
    const char *suffix = other ? theOtherLoadSuffix : theLoadSuffix;
    GU_Selection *have = other ? myOther.get() : current();
    // A selection of the right kind is renamed and loaded in place; otherwise a fresh one is
    // loaded fully before it replaces anything, so a failed load leaves the old one installed.
    if (have && have->getType() == kind) {
        have->appendSuffix(suffix);
        if (have->load(is, binary) != 0)
            return -1;
        return other && sharesGroups(*have) ? (dropOther(), -1) : 0;
    }
    std::unique_ptr<GU_Selection> fresh = makeSelection(kind, suffix);
    if (!fresh || fresh->load(is, binary) != 0)
        return -1;
    if (other) {
        // A stream that names the current selection's groups for the other
        // one would have both free them.
        if (sharesGroups(*fresh))
            return -1;
        myOther = std::move(fresh);
    } else {
        install(std::move(fresh));
        setKindValue(kind);
    }
    return 0;
}

int DM_Selection::sharesGroups(const GU_Selection &other) const
{
    const GU_Selection *cur = current();
    if (!cur || &other == cur)
        return 0;
    auto group = [](const GU_Selection &s) -> const GB_Group * {
        auto *e = dynamic_cast<const GU_ElementSelection *>(&s);
        return e ? e->getGroup() : nullptr;
    };
    // Only element selections have a group to compare; the test on a keeps two missing groups from
    // counting as a shared one. The closure names are compared as text, not as pointers.
    const GB_Group *a = group(other), *b = group(*cur);
    return (a && a == b) ||
           std::string(other.pointClosureName()) == cur->pointClosureName() ||
           std::string(other.primClosureName()) == cur->primClosureName();
}

int DM_Selection::load(std::istream &is, int binary)
{
    if (!is.good())
        return -1;
    int kind = 0, hasOther = 0, index = 0, parity = 0;
    if (!readInt(is, binary, kind) || !readInt(is, binary, hasOther))
        return -1;
    // Index and parity are in the stream only when the flag is nonzero. All integers are read
    // before any selection is touched.
    if (hasOther && (!readInt(is, binary, index) || !readInt(is, binary, parity)))
        return -1;
    if (!myDetail)
        return -1;
    int r = readSelection(is, binary, kind, false);
    if (r != 0)
        return r;
    update();
    // Sent before the other selection is read, so listeners learn of the new current one even if
    // that second read fails. Both selections are read with the same kind.
    changed(this, DM_SELECTION_EVENT_REPLACE);
    if (hasOther) {
        // Masking keeps the index within the two suffixes: 3 becomes 1. Both are set before the
        // read, because dropOther may reset them there.
        mySwapIndex = index & 1;
        mySwapParity = parity & 1;
        r = readSelection(is, binary, kind, true);
    }
    return r;
}

void DM_Selection::clearAll()
{
    // With the selection gone, a later setDetail of the same detail doesn't return early but makes
    // a new one.
    if (myDetail)
        myDetail->setSelection(nullptr);
    holdCurrent();
    dropOther();
}

void DM_Selection::dropOther()
{
    myOther.reset();
    mySwapIndex = mySwapParity = 0;
}
