/*
 * Keeps the viewports in order with an index by name, the guide handles, and the errors waiting
 * for the status line. The name index is keyed by what each viewport calls itself, so the list's
 * rename has to run before the viewport's own name changes. A guide handle's position in its list
 * serves as its pick name, so the list must stay unchanged until resolvePick has read the hit.
 * Errors gather in the status line's own manager until report shows them or clear drops them.
 */
#include "viewer/DM_SceneLists.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Value.h"
#include "util/UT_Clock.h"
#include "util/UT_String.h"
#include "viewer/DM_Viewport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>

// Viewport list -----------------------------------------------------------------------

int DM_ViewportList::add(DM_Viewport *vp)
{
    if (!vp)
        return -1;
    int i = indexOf(vp);
    if (i >= 0)
        return i;
    myViewports.push_back(vp);
    myNames[vp->getName()] = vp;
    return int(myViewports.size()) - 1;
}

int DM_ViewportList::remove(DM_Viewport *vp)
{
    int i = indexOf(vp);
    if (i < 0)
        return -1;
    myViewports.erase(myViewports.begin() + i);
    auto it = myNames.find(vp->getName());
    // A viewport added later under the same name has taken over the entry, and must keep it.
    if (it != myNames.end() && it->second == vp)
        myNames.erase(it);
    return i;
}

int DM_ViewportList::rename(DM_Viewport *vp, const char *newName)
{
    if (!vp)
        return 0;
    // Looks up the old name, which the viewport must still carry; only the index entry moves, and
    // the viewport itself is not renamed.
    auto it = myNames.find(vp->getName());
    if (it == myNames.end())
        return 0;
    myNames.erase(it);
    myNames[newName ? newName : ""] = vp;
    return 1;
}

int DM_ViewportList::indexOf(const DM_Viewport *vp) const
{
    for (size_t i = 0; i < myViewports.size(); i++)
        if (myViewports[i] == vp)
            return int(i);
    return -1;
}

DM_Viewport *DM_ViewportList::findByName(const char *name) const
{
    if (!name)
        return nullptr;
    auto it = myNames.find(name);
    return it == myNames.end() ? nullptr : it->second;
}

namespace {

// The decimal digits of the number one above the digits given (none: 0),
// without leading zeros; worked on the digits themselves, so that a run of
// any length counts on instead of overflowing.
std::string nextNumber(const std::string &digits)
{
    std::string n = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (n.empty())
        n = "0";
    size_t i = n.size();
    // Trailing nines turn to zeros and the digit before them goes up: 199 gives 200. 99 has no
    // digit before them and gets a leading 1, giving 100.
    while (i > 0 && n[i - 1] == '9')
        n[--i] = '0';
    if (i == 0)
        n.insert(n.begin(), '1');
    else
        n[i - 1]++;
    return n;
}

} // namespace

void DM_ViewportList::makeUnique(std::string &name) const
{
    if (!findByName(name.c_str()))
        return;
    // A taken name goes on from its own number: view9 tries view10, then view11; cam007 tries
    // cam8; persp tries persp1. The cut at 255 comes before the number is added, so the result can
    // be longer.
    std::string base = name.substr(0, 255);
    size_t digits = base.size();
    while (digits > 0 && std::isdigit((unsigned char)base[digits - 1]))
        digits--;
    std::string n = nextNumber(base.substr(digits));
    base.erase(digits);
    while (findByName((base + n).c_str()))
        n = nextNumber(n);
    name = base + n;
}

void DM_ViewportList::deleteAll()
{
    // Both containers are emptied before the first delete, so that a call to remove during a
    // viewport's destruction would find nothing and could not disturb this walk. The newest
    // viewport goes first.
    std::vector<DM_Viewport *> all;
    all.swap(myViewports);
    myNames.clear();
    for (size_t i = all.size(); i-- > 0;)
        delete all[i];
}

// Guide handles ------------------------------------------------------------------------

int DM_GuideHandleList::remove(DM_GuideHandle *h)
{
    // Null stands for the last handle; the size after the pop is the index it had. The handle
    // itself is not deleted.
    if (!h) {
        if (myHandles.empty())
            return -1;
        myHandles.pop_back();
        return int(myHandles.size());
    }
    for (size_t i = 0; i < myHandles.size(); i++)
        if (myHandles[i] == h) {
            myHandles.erase(myHandles.begin() + long(i));
            return int(i);
        }
    return -1;
}

void DM_GuideHandleList::drawAll(RE_OGLRender *r, int x, int y)
{
    for (size_t i = myHandles.size(); i-- > 0;)
        myHandles[i]->draw(r, x, y);
}

void DM_GuideHandleList::drawActiveForPick(RE_OGLRender *r, int x, int y)
{
    for (size_t i = myHandles.size(); i-- > 0;) {
        DM_GuideHandle *h = myHandles[i];
        if (!(h->flags & DM_GuideHandle::ACTIVE))
            continue;
        // The name is the position in the whole list, not among the active handles, because
        // resolvePick indexes the whole list with it.
        if (r)
            r->setPickName(unsigned(i));
        h->drawActiveForPick(r, x, y);
    }
}

int DM_GuideHandleList::anyActive() const
{
    for (DM_GuideHandle *h : myHandles)
        if (h->flags & DM_GuideHandle::ACTIVE)
            return 1;
    return 0;
}

void DM_GuideHandleList::drawForPick(RE_OGLRender *r, int x, int y,
                                     int skipMarked)
{
    for (size_t i = myHandles.size(); i-- > 0;) {
        DM_GuideHandle *h = myHandles[i];
        if (skipMarked && (h->flags & DM_GuideHandle::SKIP_MARKED))
            continue;
        h->drawForPick(r, x, y, int(i));
    }
}

DM_GuideHandle *DM_GuideHandleList::resolvePick(const unsigned *record)
{
    if (!record)
        return nullptr;
    // The record holds a count of names, then the names: {3, 2, 7, 9} picks handle 2 and passes it
    // {7, 9} with count 2, while {1, 2} passes it null and 0.
    const unsigned n = record[0];
    if (n < 1)
        return nullptr;
    const unsigned index = record[1];
    if (index >= myHandles.size())
        return nullptr;
    DM_GuideHandle *h = myHandles[index];
    if (n > 1)
        h->pickHit(record + 2, int(n - 1));
    else
        h->pickHit(nullptr, int(n) - 1);
    return h;
}

// Status line ---------------------------------------------------------------------------

void DM_StatusLine::show(const char *text)
{
    if (!myText)
        return;
    myText->setFormatted("%s", text);
    myText->changed(nullptr);
}

void DM_StatusLine::clear()
{
    UTgetErrorManager()->clearErrors();
    myErrors.clearErrors();
    show(" ");
}

void DM_StatusLine::takeGlobalErrors()
{
    myErrors.stealErrors(*UTgetErrorManager(), 0, -1, 0);
}

void DM_StatusLine::takeErrors(UT_ErrorManager &source)
{
    // The records move: the source does not report them a second time.
    myErrors.stealErrors(source, 0, -1, 0);
}

void DM_StatusLine::report(int severity)
{
    takeGlobalErrors();
    UT_String text;
    myErrors.getErrorMessages(text, severity, 1);
    // With nothing to show at this severity the line keeps its text, and the gathered records stay
    // for a later report.
    if (!text.buffer() || !*text.buffer())
        return;
    // The time of day now, from the utility library's clock (the platform
    // layer reads the calendar time).
    char clock[64];
    UTgetClockText(clock, sizeof(clock), "%r", nullptr);
    std::string line = std::string(clock) + ": " + text.buffer();
    show(line.c_str());
    UTgetErrorManager()->clearErrors();
    myErrors.clearErrors();
}
