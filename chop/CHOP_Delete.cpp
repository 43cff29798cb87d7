/*
 * Holds one mark per channel of the first input, then copies the channels that stay into myClip.
 * cookMyChop sets the marks from the name or number patterns, clears some by value and by
 * animation, sets more from the second input's names, and only then reads them to choose what to
 * copy. The stages must keep that order, since a later one overrides an earlier one. Parameters
 * are read by position, as myBase plus an enum value, so the enums and the template list have to
 * change together.
 */
#include "chop/CHOP_Delete.h"

#include <algorithm>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from myBase, in the order of the templates below. The range takes one slot although it
// has two components, which is why DEL_CONSTANT is 6 and not 7.
enum DeleteParm { DEL_DISCARD = 0, DEL_SELECT = 1, DEL_NAMES = 2, DEL_NUMBERS = 3, DEL_VALUE = 4,
                  DEL_RANGE = 5, DEL_CONSTANT = 6 };
enum { DEL_DELETE_SCOPED = 0, DEL_DELETE_NONSCOPED = 1 };
enum { DEL_SELECT_BY_NAME = 0, DEL_SELECT_BY_NUMBER = 1 };
enum { DEL_VALUE_OFF = 0, DEL_VALUE_WITHIN = 1, DEL_VALUE_PARTIAL = 2, DEL_VALUE_OUTSIDE = 3 };
static_assert(DEL_CONSTANT == 6 && DEL_VALUE_OUTSIDE == 3,
              "Delete parameters keep their template order and menu items");

const int DEL_WARN_NO_EFFECT = 30;

// Marks channel n; the marks hold each listed number once, at no search
// per number.
int collectChannelNumber(int n, int, void *data)
{
    (*static_cast<std::vector<char> *>(data))[(size_t)n] = 1;
    return 1;
}

} // namespace

PRM_Template *CHOPgetDeleteTemplates()
{
    // Names, menus and defaults are static because the templates take their addresses and outlive
    // the call. Each menu lists its items in the order of the matching enum, and an empty PRM_Name
    // ends the list.
    static PRM_Name discardItems[] = {PRM_Name("scoped", "Scoped Channels"),
                                      PRM_Name("nonscoped", "Non-scoped Channels"),
                                      PRM_Name()};
    static PRM_Name selectItems[] = {PRM_Name("byname", "By Channel Name"),
                                     PRM_Name("bynum", "By Channel Number"),
                                     PRM_Name()};
    static PRM_Name valueItems[] = {
        PRM_Name("off", "Off"),
        PRM_Name("complete", "Channel Completely Within Range"),
        PRM_Name("partial", "Channel Partially Within Range"),
        PRM_Name("outside", "Channel Completely Outside Range"), PRM_Name()};
    static PRM_ChoiceList discardMenu(PRM_CHOICELIST_SINGLE, discardItems);
    static PRM_ChoiceList selectMenu(PRM_CHOICELIST_SINGLE, selectItems);
    static PRM_ChoiceList valueMenu(PRM_CHOICELIST_SINGLE, valueItems);
    static PRM_Name discardName("discard", "Delete");
    static PRM_Name selectName("select", "Select Channels");
    static PRM_Name namesName("delscope", "Channel Names");
    static PRM_Name numbersName("selnumbers", "Channel Numbers");
    static PRM_Name valueName("chanvalue", "Channel Value");
    static PRM_Name rangeName("selrange", "Value Range");
    static PRM_Name constName("selconst", "Select Constant Valued Channels");
    static PRM_Default &all = CHOPstarDefault();
    static PRM_Default numbers(0, "0-100:2");
    static PRM_Default range[] = {PRM_Default(-1), PRM_Default(1)};
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Delete", 7}},
        {PRM_Template(PRM_WORD_MENU, 1, &discardName, PRMzeroDefaults, &discardMenu),
         PRM_Template(PRM_WORD_MENU, 1, &selectName, PRMzeroDefaults, &selectMenu),
         PRM_Template(PRM_WORD_STRING, 1, &namesName, &all, &CHOPscopeMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &numbersName, &numbers),
         PRM_Template(PRM_WORD_MENU, 1, &valueName, PRMzeroDefaults, &valueMenu),
         PRM_Template(PRM_WORD_FLOAT, 2, &rangeName, range),
         PRM_Template(PRM_WORD_TOGGLE, 1, &constName, PRMzeroDefaults)});
    return t;
}

CHOP_Delete::CHOP_Delete(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // Stays -1 when the node has no parameter list. The first template's index serves as the base
    // for the other offsets.
    myBase = getParmList() ? getParmList()->getParmIndex("discard") : -1;
}

int CHOP_Delete::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const int select = evalInt(myBase + DEL_SELECT, 0, t);
    const int discard = evalInt(myBase + DEL_DISCARD, 0, t);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    UT_String numberText, nameText;
    evalString(numberText, myBase + DEL_NUMBERS, 0, t);
    evalString(nameText, myBase + DEL_NAMES, 0, t);
    const int valueMode = evalInt(myBase + DEL_VALUE, 0, t);
    const float lo = evalFloat(myBase + DEL_RANGE, 0, t);
    const float hi = evalFloat(myBase + DEL_RANGE, 1, t);
    const int constantOnly = evalInt(myBase + DEL_CONSTANT, 0, t);

    CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const CL_Clip *names = getInputClip(1, ctx);
    const int n = in->getNumTracks();
    // Kept between cooks: a cook of as many channels makes no heap call.
    std::vector<char> &selected = mySelected;
    // The vector is a member, so the marks of the previous cook must be wiped before any are set.
    selected.assign((size_t)n, 0);

    if (select == DEL_SELECT_BY_NUMBER) {
        // A number past the last channel names none: a range past it
        // selects nothing rather than the last channel.
        const int words = myNumbers.expand(numberText.buffer(), nullptr);
        // Words add to each other's marks. A word whose traversal returns 0 ends the loop, and the
        // marks made up to then stay.
        for (int w = 0; w < words; w++) {
            UT_String word(myNumbers.getName(w));
            if (!word.traversePatternBelow(n, &selected, collectChannelNumber))
                break;
        }
    } else {
        myNames.expand(nameText.buffer(), nullptr);
        const UT_String &pattern = myNames.getPattern();
        // A null pattern selects nothing and is never handed to the matcher.
        for (int i = 0; i < n; i++)
            selected[(size_t)i] =
                pattern.buffer() && matchesNamePattern(in->getTrack(i)->getName(), pattern.buffer());
    }

    UT_Interrupt *interrupt = ctx.interrupt;
    interrupt->opStart("Deleting Channels");
    bool stopped = false;
    // Asks for an interrupt at channels 0, 256, 512 and so on, passing the percentage done:
    // channel 256 of 1000 reports 25. Once set, stopped holds for the loops that follow, so a stop
    // while marks are being narrowed also keeps the copy loop from adding channels by
    // half-finished marks.
    auto poll = [&](int i) {
        if ((i & 255) == 0 && interrupt->opInterrupt(i * 100 / std::max(1, n)))
            stopped = true;
        return stopped;
    };
    if (valueMode != DEL_VALUE_OFF) {
        for (int i = 0; i < n && !poll(i); i++) {
            // Values can clear a mark but never set one.
            if (!selected[(size_t)i])
                continue;
            const CL_Track *track = in->getTrack(i);
            if (valueMode == DEL_VALUE_WITHIN)
                selected[(size_t)i] = (char)track->isWithinRange(lo, hi, 1);
            else if (valueMode == DEL_VALUE_PARTIAL)
                selected[(size_t)i] = (char)track->isWithinRange(lo, hi, 0);
            else if (track->isWithinRange(lo, hi, 1))
                selected[(size_t)i] = 0;
        }
    }
    if (constantOnly)
        for (int i = 0; i < n && !poll(i); i++)
            if (selected[(size_t)i] && in->getTrack(i)->isAnimated())
                selected[(size_t)i] = 0;
    // Comes after the value and constant tests, so a channel named in the second input is selected
    // whatever its samples are.
    if (names)
        for (int i = 0; i < n && !poll(i); i++)
            if (!selected[(size_t)i] && names->getTrack(in->getTrack(i)->getName()))
                selected[(size_t)i] = 1;
    for (int i = 0; i < n && !poll(i); i++) {
        // With channels a, b, c and only b marked, the scoped setting keeps a and c, and the
        // nonscoped setting keeps b.
        const bool gone = discard == DEL_DELETE_NONSCOPED ? !selected[(size_t)i]
                                                      : selected[(size_t)i] != 0;
        if (gone)
            continue;
        const CL_Track *src = in->getTrack(i);
        if (CL_Track *out = myClip->addTrack(src->getName()))
            *out = *src;
    }
    interrupt->opEnd();
    // Equal counts mean that nothing was left out. An input without channels warns too, as 0
    // equals 0.
    if (myClip->getNumTracks() == n)
        UTaddWarning(theFamilyName, DEL_WARN_NO_EFFECT);
    myClip->copyRotations(*in, 1);
    return severity();
}
