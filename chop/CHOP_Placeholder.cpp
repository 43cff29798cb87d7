/*
 * Stands in for an operator type that cannot run here: cooking reports an error with the type's
 * name, and loading skips the state entries only the real operator could read.
 */
#include "chop/CHOP_Placeholder.h"

#include <cstring>
#include <istream>
#include <string>

#include "clip/CL_Clip.h"
#include "op/OP_OperatorType.h"
#include "util/UT_ErrorManager.h"

int CHOP_Placeholder::cookMyChop(OP_Context &)
{
    destroyClip();
    std::string text = "The \"";
    const OP_OperatorType *type = getOperator();
    // A missing type or name leaves the quotes empty.
    text += type && type->getName().buffer() ? type->getName().buffer() : "";
    text += "\" channel operator is not available in this player.";
    UTaddError(theFamilyName, CHOP_ERR_TEXT, text.c_str());
    return severity();
}

int CHOP_Placeholder::loadEntry(std::istream &is, int binary,
                                const char *entry, long long size,
                                const char *member)
{
    // Entries of the operator itself (its own state) are skipped: the
    // engine's entries and the family entry are read as usual.
    static const char *const known[] = {
        "bdef", "def", "bop", "op", "bparm", "parm", "bchn", "chn", "bgrp",
        "grp", "brmp", "rmp", "bdata", "data", "bchop", "chop"};
    // A null entry counts as known and goes to the base class.
    bool isKnown = !entry;
    for (const char *k : known)
        if (entry && !std::strcmp(entry, k))
            isKnown = true;
    // Skipping needs the entry's length, so an unknown entry with a negative size is left to the
    // base class too.
    if (!isKnown && size >= 0) {
        is.ignore(size);
        return severity();
    }
    return CHOP_Node::loadEntry(is, binary, entry, size, member);
}
