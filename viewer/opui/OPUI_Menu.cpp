/*
 * Presents a node's children as menu items, with handler records as the backing store. An item
 * position counts the optional none item first, then the inputs, then the records, so record
 * methods subtract noneCount() and inputCount(). Node events and the sort value only mark the
 * order as stale; rebuildIfNeeded() sorts when an item is next read. Where a change could move the
 * selection, its text is remembered beforehand and looked up again after the sort.
 */
#include "viewer/opui/OPUI_Menu.h"

#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeFlags.h"
#include "util/UT_Pattern.h"
#include "util/UT_NumberString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int isListed(const OP_Node *node)
{
    return node && (node->flags().word & OP_FLAG_EXPOSED) != 0;
}

// Orders the parents of children in position order: nodes of one network
// together, networks by their path, children without a network last.
int compareNetworks(const OP_Network *a, const OP_Network *b)
{
    if (a == b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    UT_String pa, pb;
    a->getFullPath(pa);
    b->getFullPath(pb);
    const int c = strcmp(pa.buffer() ? pa.buffer() : "",
                         pb.buffer() ? pb.buffer() : "");
    if (c)
        return c;
    return a < b ? -1 : 1;
}

int childIndex(const OP_Node *child)
{
    const OP_Network *net = child ? child->getParent() : nullptr;
    return net ? net->getChildIndex(child) : -1;
}

} // namespace

OPUI_Menu::OPUI_Menu(OP_Node *parent, const char *noneText)
    : myNoneText(noneText), myMenuFlags(OPUI_MENU_REBUILD),
      mySortValue(nullptr)
{
    // The stale bit is already set by the initializers, so the first read sorts whatever records
    // exist by then.
    setAlwaysUpdate(1);
    setOp(parent);
}

OPUI_Menu::~OPUI_Menu()
{
    // Set before anything is detached: from here on rebuildIfNeeded() returns at once, even with
    // the rebuild bit set.
    myMenuFlags |= OPUI_MENU_CLOSING;
    if (mySortValue)
        mySortValue->removeInterest(this);
    if (getOp()) {
        setOp(nullptr);
        myMenuFlags |= OPUI_MENU_REBUILD;
    }
}

void OPUI_Menu::setMenuFlag(uint32_t flag, int on)
{
    myMenuFlags = on ? (myMenuFlags | flag) : (myMenuFlags & ~flag);
    // Every bit but closing changes what is listed or how.
    if (flag & (OPUI_MENU_WITH_DATA | OPUI_MENU_INPUTS |
                OPUI_MENU_ALL_CHILDREN | OPUI_MENU_NAMES))
        myMenuFlags |= OPUI_MENU_REBUILD;
}

// The value is not owned. The destructor still calls it to withdraw interest, so it must outlive
// the menu or be replaced first, for example with null.
void OPUI_Menu::setSortValue(UI_Value *value)
{
    if (value == mySortValue)
        return;
    if (mySortValue)
        mySortValue->removeInterest(this);
    mySortValue = value;
    if (mySortValue)
        mySortValue->addInterest(
            this, static_cast<UI_EventMethod>(&OPUI_Menu::sortChanged));
    myMenuFlags |= OPUI_MENU_REBUILD;
}

void OPUI_Menu::sortChanged(UI_Event *)
{
    // Only marks the order; several changes before the next read cost one sort.
    myMenuFlags |= OPUI_MENU_REBUILD;
}

int OPUI_Menu::hasData(OP_Node *child)
{
    if (!child)
        return 0;
    OP_Context ctx(getTime());
    // Any non-null cooked data passes here; elements are not counted.
    return child->getCookedData(ctx) != nullptr;
}

int OPUI_Menu::inputCount() const
{
    // With inputs switched off the count is 0, so position arithmetic elsewhere needs no separate
    // test of the flag.
    if (!(myMenuFlags & OPUI_MENU_INPUTS))
        return 0;
    OP_Node *parent = getOp();
    return parent ? parent->nInputs() : 0;
}

int OPUI_Menu::shownRecords() const
{
    auto *self = const_cast<OPUI_Menu *>(this);
    int n = getActiveCount();
    // Relies on the sort having put unlisted records and those without a node at the end. With 5
    // records of which the last 2 are unlisted, n goes from 5 to 3. An unlisted record in front of
    // a listed one would still be counted, so the order must be current.
    if (!(myMenuFlags & OPUI_MENU_ALL_CHILDREN))
        while (n > 0) {
            OH_SubHandler *r = self->getHandler(n - 1, 0);
            if (r && isListed(r->node))
                break;
            n--;
        }
    return n;
}

int OPUI_Menu::getEntryCount() const
{
    // Must come before shownRecords(), which trims only the tail of the sorted order.
    const_cast<OPUI_Menu *>(this)->rebuildIfNeeded();
    return shownRecords() + inputCount() + noneCount();
}

const char *OPUI_Menu::getEntryLabel(int p) const
{
    auto *self = const_cast<OPUI_Menu *>(this);
    // The returned pointer refers to this one buffer, so the next call overwrites the text. Paths
    // that find no item return it empty.
    myText.clear();
    if (myNoneText) {
        if (p == 0) {
            myText = myNoneText;
            return myText.c_str();
        }
        p--;
    }
    if (p < 0)
        return myText.c_str();
    const int inputs = inputCount();
    if (p < inputs) {
        // The number an input keeps beside its node: its position while
        // it is connected, -1 while it is not.
        OP_Node *parent = getOp();
        const int16_t number =
            parent && parent->getInput(p) ? int16_t(p) : int16_t(-1);
        char buf[32];
        // Connected input 2 reads "Parent Input #3"; an unconnected one reads "Parent Input #0",
        // whatever its position.
        snprintf(buf, sizeof(buf), "Parent Input #%d", number + 1);
        myText = buf;
        return myText.c_str();
    }
    p -= inputs;
    self->rebuildIfNeeded();
    OH_SubHandler *r = self->getHandler(p, 0);
    if (!r || !r->node)
        return myText.c_str();
    if (myMenuFlags & OPUI_MENU_NAMES) {
        const char *name = r->node->getName().buffer();
        myText = name ? name : "";
        return myText.c_str();
    }
    UT_String path;
    r->node->getFullPath(path);
    const char *text = path.buffer() ? path.buffer() : "";
    // Drops the first path component: "/obj/geo1/box" becomes "geo1/box". A path with a single
    // component, such as "/obj", keeps its slash.
    if (text[0] == '/')
        if (const char *second = strchr(text + 1, '/'))
            text = second + 1;
    myText = text;
    return myText.c_str();
}

void OPUI_Menu::rebuildIfNeeded()
{
    if (!(myMenuFlags & OPUI_MENU_REBUILD) || (myMenuFlags & OPUI_MENU_CLOSING))
        return;
    // Cleared before the work starts, because the reselection below calls getEntryLabel() and
    // getNamePosition(), which call back into this method and would otherwise recurse.
    myMenuFlags &= ~OPUI_MENU_REBUILD;
    const bool byName = !mySortValue || mySortValue->getInt() != 0;
    const bool all = (myMenuFlags & OPUI_MENU_ALL_CHILDREN) != 0;
    sortHandlers([byName, all](const OH_SubHandler *a, const OH_SubHandler *b)
                 {
                     const OP_Node *na = a->node, *nb = b->node;
                     // Records without a child come last.
                     if (!na || !nb)
                         return na && !nb;
                     if (!all) {
                         const int la = isListed(na), lb = isListed(nb);
                         if (la != lb)
                             return la > lb;
                         // Two unlisted records count as equal, which keeps the ordering
                         // consistent and leaves their relative order unspecified.
                         if (!la)
                             return false;
                     }
                     // Digit runs compare by value, so "geo2" comes before "geo10".
                     if (byName)
                         return UTnumericCompare(na->getName().buffer(),
                                                 nb->getName().buffer()) < 0;
                     const int c =
                         compareNetworks(na->getParent(), nb->getParent());
                     if (c)
                         return c < 0;
                     return childIndex(na) < childIndex(nb);
                 });
    if (myMenuFlags & OPUI_MENU_RESELECT) {
        myMenuFlags &= ~OPUI_MENU_RESELECT;
        // Runs after the sort, since the lookup needs final positions. The text is remembered only
        // when there is a none item, so a text no longer found selects position 0.
        setValue(getTextPosition(myRemembered));
    }
}

// The item whose text is that text: a child shown by its path is found by
// the path, not only by its name; the none and input items as a name
// lookup finds them.
int OPUI_Menu::getTextPosition(const std::string &text)
{
    const int first = noneCount() + inputCount();
    // Covers unlisted records too. On duplicate texts the last one wins.
    for (int i = getActiveCount() - 1; i >= 0; i--)
        if (text == getEntryLabel(first + i))
            return first + i;
    return getNamePosition(text.c_str());
}

void OPUI_Menu::rememberSelection()
{
    // An order left unbuilt by an earlier change is built first: its
    // reselection puts the selection back on its item, whose text is then
    // the one to keep.
    rebuildIfNeeded();
    // Copied into its own string, because the label buffer is overwritten by each label that
    // getTextPosition() compares against.
    myRemembered = getEntryLabel(getInt());
    myMenuFlags |= OPUI_MENU_RESELECT;
}

int OPUI_Menu::getInputPosition(const OP_Input *input)
{
    if ((myMenuFlags & OPUI_MENU_INPUTS) && input && getOp())
        for (int i = getOp()->nInputs() - 1; i >= 0; i--)
            if (getOp()->getInputObject(i, 0) == input)
                return i + noneCount();
    return notFound();
}

int OPUI_Menu::getNodePosition(const OP_Node *node)
{
    rebuildIfNeeded();
    // Searches every record, including unlisted ones, so the result can lie beyond
    // getEntryCount().
    if (node)
        for (int i = getActiveCount() - 1; i >= 0; i--) {
            OH_SubHandler *r = getHandler(i, 0);
            if (r && r->node == node)
                return i + noneCount() + inputCount();
        }
    return notFound();
}

int OPUI_Menu::getNamePosition(const char *text)
{
    rebuildIfNeeded();
    if (!text)
        return notFound();
    for (int i = getActiveCount() - 1; i >= 0; i--) {
        OH_SubHandler *r = getHandler(i, 0);
        if (r && r->node && r->node->getName() == text)
            return i + noneCount() + inputCount();
    }
    // An input item's text: the number after '#' (its position when the
    // menu has a none item).
    if (text[0] == 'P')
        if (const char *hash = strchr(text, '#'))
            return UTleadingInt(hash + 1);
    return notFound();
}

int OPUI_Menu::getIndexInParent(int position)
{
    if (!getOp())
        return -1;
    position -= noneCount() + inputCount();
    if (position < 0)
        return -1;
    rebuildIfNeeded();
    OH_SubHandler *r = getHandler(position, 0);
    if (!r || !r->node)
        return -1;
    // The followed node answers when it is itself a network; otherwise the child's own network
    // does.
    if (auto *net = dynamic_cast<OP_Network *>(getOp()))
        return net->getChildIndex(r->node);
    return childIndex(r->node);
}

void OPUI_Menu::setParentOp(OP_Node *parent)
{
    if (parent == getOp())
        return;
    setOp(parent);
    myMenuFlags |= OPUI_MENU_REBUILD;
}

int OPUI_Menu::getSelectedIndexInParent()
{
    rebuildIfNeeded();
    // The rebuild above has to come first, as it may change the value read here.
    return getIndexInParent(getInt());
}

OP_Node *OPUI_Menu::getSelectedChild()
{
    // A rebuild may move the selection: it comes first.
    rebuildIfNeeded();
    const int p = getInt() - noneCount() - inputCount();
    if (p < 0)
        return nullptr;
    OH_SubHandler *r = getHandler(p, 0);
    return r ? r->node : nullptr;
}

OP_Input *OPUI_Menu::getSelectedInput()
{
    if (!(myMenuFlags & OPUI_MENU_INPUTS) || !getOp())
        return nullptr;
    rebuildIfNeeded();
    const int p = getInt() - noneCount();
    // Rejects the none item, which gives -1, and child items, which start at inputCount().
    if (p < 0 || p >= inputCount())
        return nullptr;
    return getOp()->getInputObject(p, 0);
}

// Takes a record position and hands it back unchanged. Nothing is sorted here, so a caller that
// depends on the order calls rebuildIfNeeded() first.
OH_SubHandler *OPUI_Menu::getRecord(int position, int *positionOut,
                                    int validate)
{
    if (positionOut)
        *positionOut = position;
    return getHandler(position, validate);
}

OH_SubHandler *OPUI_Menu::getRecord(int position, int validate)
{
    return getHandler(position, validate);
}

void OPUI_Menu::opEvent(OP_Node *node, int type, intptr_t data)
{
    if (type >= 8)
        return;
    switch (type) {
    case OP_CHILD_CREATED:
    case OH_EVENT_CHILD_ADDED:
    case OP_CHILD_EXPOSED: {
        OP_Node *child = reinterpret_cast<OP_Node *>(data);
        // Done before the new record is added, while the current value still denotes the item the
        // user sees.
        if (type != OH_EVENT_CHILD_ADDED && myNoneText)
            rememberSelection();
        // A child gets at most one record, and the data filter is applied at this moment of
        // adding, not during a rebuild.
        if (child && !findHandler(child, 0) &&
            (!(myMenuFlags & OPUI_MENU_WITH_DATA) || hasData(child)))
            addHandler(child);
        if (type != OH_EVENT_CHILD_ADDED)
            myMenuFlags |= OPUI_MENU_REBUILD;
        break;
    }
    case OP_CHILD_REORDERED:
        // Moving a child within its network matters only in position order; without a sort value
        // the menu is in name order.
        if (mySortValue && mySortValue->getInt() == 0) {
            if (myNoneText)
                rememberSelection();
            myMenuFlags |= OPUI_MENU_REBUILD;
        }
        break;
    case OP_NODE_DELETED:
    case OH_EVENT_NODE_REMOVED:
        // The menu goes on with the parent's own parent.
        setOp(node ? node->getParent() : nullptr);
        if (type == OP_NODE_DELETED)
            myMenuFlags |= OPUI_MENU_REBUILD;
        break;
    default:
        break;
    }
}

void OPUI_Menu::handlerOpEvent(OP_Node *node, int type, intptr_t)
{
    switch (type) {
    case OP_NODE_DELETED:
    case OH_EVENT_NODE_REMOVED: {
        // Looked up while the record still exists; after removeHandler() the node could no longer
        // be found.
        const int position = getNodePosition(node);
        // Items behind the removed one move up by one: with 5 selected and 3 removed, the value
        // becomes 4. If the selected item itself goes, the value stays and then denotes its
        // successor.
        if (position >= 0 && getInt() > position)
            setValue(getInt() - 1);
        removeHandler(findHandler(node, 0));
        if (type == OP_NODE_DELETED)
            myMenuFlags |= OPUI_MENU_REBUILD;
        break;
    }
    case OP_EXPOSE_CHANGED:
        // A child that becomes unlisted sorts to the end and drops out of the count, shifting
        // others, so the text is kept first.
        if (myNoneText)
            rememberSelection();
        myMenuFlags |= OPUI_MENU_REBUILD;
        break;
    case OP_NAME_CHANGED:
        myMenuFlags |= OPUI_MENU_REBUILD;
        break;
    default:
        break;
    }
}
