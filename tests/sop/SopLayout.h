// One line per parameter template, "token|type|size|defaults|range|menu":
// the stored form of a type's parameters, to compare with a table written
// from its description (labels are not stored and are not compared). Ranges
// read "h" (hard) or "s" (soft) before each bound; a menu lists its fixed
// items' tokens, or "*" when a generator builds it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"

namespace soppacktest {

inline std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

inline std::string describe(const PRM_Template &t)
{
    PRM_Name *name = t.getNamePtr();
    std::string s = name && name->getToken() ? name->getToken() : "";
    char type[16];
    std::snprintf(type, sizeof type, "|0x%x|%d|", t.getType(),
                  t.getVectorSize());
    s += type;
    for (int i = 0; i < t.getVectorSize(); i++) {
        const PRM_Default *d = t.getDefault(i);
        if (i)
            s += ",";
        if (!d)
            s += "-";
        else if (t.getValueClass() == PRM_TYPE_STRING)
            s += d->getString() ? d->getString() : "";
        else
            s += number(d->getFloat());
    }
    s += "|";
    if (const PRM_Range *r = t.getRangePtr()) {
        auto bound = [](int flags, float v) {
            return std::string((flags & PRM_RANGE_RESTRICTED) ? "h" : "s") +
                   number(v);
        };
        s += bound(r->getMinFlags(), r->getMinValue()) + ".." +
             bound(r->getMaxFlags(), r->getMaxValue());
    }
    s += "|";
    if (const PRM_ChoiceList *c = t.getChoiceListPtr()) {
        if (const PRM_Name *items = c->getItems()) {
            for (int i = 0; items[i].getToken(); i++)
                s += std::string(i ? "," : "") + items[i].getToken();
        } else {
            s += "*";
        }
    }
    return s;
}

inline std::vector<std::string> describeAll(const PRM_Template *t)
{
    std::vector<std::string> out;
    for (; t && t->getType() != 0; t++)
        out.push_back(describe(*t));
    return out;
}

// Which bounds of the named template's range its values are clamped to:
// "min", "max", "both" or "none" ("no range", "no such parameter").
inline std::string enforcedBounds(const PRM_Template *t, const char *token)
{
    for (; t && t->getType() != 0; t++) {
        if (!t->getToken() || std::string(t->getToken()) != token)
            continue;
        const PRM_Range *r = t->getRangePtr();
        if (!r)
            return "no range";
        const int lo = r->isMinRestricted(), hi = r->isMaxRestricted();
        return lo && hi ? "both" : lo ? "min" : hi ? "max" : "none";
    }
    return "no such parameter";
}

} // namespace soppacktest
