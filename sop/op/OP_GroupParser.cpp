// Group patterns: element-number words, group names and wildcards turned
// into groups, and the temporary groups that this needs.

#include "sop/op/OP_GroupParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "geo/GB_Detail.h"
#include "geo/GB_Primitive.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

const char theNumericChars[] = "0123456789.*:,!-^";
const char theSpaces[] = " \t\r\n";

bool
isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Text that holds several words or a wildcard is matched against every group
// name; any other text is one name.
bool
isMultiPattern(const char *s)
{
    for (; *s; ++s)
        if (isSpace(*s) || *s == '?' || *s == '*' || *s == '[')
            return true;
    return false;
}

GB_GroupList &
groupList(GB_Detail *detail, int primitive)
{
    return primitive ? static_cast<GB_GroupList &>(detail->primitiveGroups())
                     : static_cast<GB_GroupList &>(detail->pointGroups());
}

const GB_GroupList &
groupList(const GB_Detail *detail, int primitive)
{
    return primitive ? static_cast<const GB_GroupList &>(detail->primitiveGroups())
                     : static_cast<const GB_GroupList &>(detail->pointGroups());
}

// A new internal group named "__" infix N "__" with the next free N of the
// process-wide counter. A name some group already carries (a file may hold
// any name) is skipped, so a temporary group never takes over a group of the
// detail.
GB_Group *
newTempGroup(GB_GroupList &list, const char *infix)
{
    OP_GroupParserState &state = OPgetGroupParserState();
    // The name is built in the last-name buffer, which keeps its block.
    std::vector<char> &name = state.lastName;
    const char *pre = infix ? infix : "";
    do {
        char number[16];
        std::snprintf(number, sizeof number, "%u", state.counter++);
        name.clear();
        name.insert(name.end(), {'_', '_'});
        name.insert(name.end(), pre, pre + std::strlen(pre));
        name.insert(name.end(), number, number + std::strlen(number));
        name.insert(name.end(), {'_', '_', '\0'});
    } while (list.find(name.data()));
    return list.newGroup(name.data(), 1);
}

void
destroyGroup(GB_Detail *detail, GB_Group *g)
{
    if (g->kind() == GB_Group::KIND_POINT)
        detail->destroyPointGroup(static_cast<GB_PointGroup *>(g));
    else
        detail->destroyPrimitiveGroup(static_cast<GB_PrimitiveGroup *>(g));
}

// State of one element-number word's walk.
struct NumericWalk {
    OP_GroupParser *parser;
    GB_Detail *detail;
    GB_ElementList *elements;
    GB_Group **group;
    int primitive;
    int ordered;
    bool removing;
    GB_Group *(*make)(OP_GroupParser *, GB_Detail *, int);
    UT_Interrupt *interrupt;
    unsigned steps;
    bool stopped;
};

int
visitElement(int element, int vertex, void *data)
{
    NumericWalk *w = static_cast<NumericWalk *>(data);
    if (w->interrupt && ++w->steps % OP_GroupParser::thePollSteps == 0 &&
        w->interrupt->opInterrupt()) {
        w->stopped = true;
        return 0;
    }
    GB_Element *e = w->elements->entry(unsigned(element));
    if (!e)
        return 1;
    // Primitives expose their vertices as sub-elements where they can; a
    // vertex entry without one stands for the whole primitive.
    GB_Element *sub = vertex >= 0 ? e->subElement(vertex) : nullptr;
    if (w->removing) {
        if (!*w->group)
            return 1;
        if (sub)
            (*w->group)->removeEntry(e, sub);
        else
            (*w->group)->remove(e);
        return 1;
    }
    if (!*w->group)
        *w->group = w->make(w->parser, w->detail, w->primitive);
    if (vertex >= 0)
        (*w->group)->addEntry(e, sub);
    else
        (*w->group)->add(e, w->ordered);
    return 1;
}

int
vertexCount(int element, void *data)
{
    NumericWalk *w = static_cast<NumericWalk *>(data);
    const GB_Primitive *p = static_cast<const GB_Primitive *>(w->elements->entry(unsigned(element)));
    return p ? p->getVertexCount() : 0;
}

// Whether a non-internal group's name is matched by the words of a pattern.
// A wildcard compares up to its length times the name's: inside a cook the
// match is charged to the cook's budget (budget not null), and once the
// budget is spent the loop's next poll of the interrupt stops the parse.
bool
namedBy(const GB_Group *g, const char *pattern, UT_FrameBudget *budget = nullptr)
{
    if (g->isInternal())
        return false;
    return UTbudgetedMultiMatch(g->getName() ? g->getName() : "", pattern, 1, theSpaces,
                                budget) > 0;
}

} // namespace

void
OP_GroupParserState::reset()
{
    counter = 0;
    lastName.clear();
}

OP_GroupParserState &
OPgetGroupParserState()
{
    static OP_GroupParserState theState;
    return theState;
}

void
OP_GroupParser::record(GB_Detail *detail, GB_Group *group, bool owned, int primitive)
{
    myRecords.push_back(Record{detail, group, owned, primitive, group ? group->serial() : 0});
}

void
OP_GroupParser::destroyRecorded(const Record &r)
{
    if (!r.owned)
        return;
    // The group is looked for among the detail's live groups before it is
    // read: a destroyed one is parked or gone.
    for (GB_Group *g = groupList(r.detail, r.primitive).head(); g;
         g = GB_GroupList::following(g))
        if (g == r.group) {
            if (g->serial() == r.serial)
                destroyGroup(r.detail, g);
            return;
        }
}

GB_Group *
OP_GroupParser::createTemp(GB_Detail *detail, int primitive, const char *infix)
{
    if (!detail)
        return nullptr;
    GB_Group *g = newTempGroup(groupList(detail, primitive), infix);
    record(detail, g, true, primitive);
    return g;
}

GB_Group *
OP_GroupParser::createTempPointGroup(GB_Detail *detail, const char *prefix)
{
    return createTemp(detail, 0, prefix);
}

GB_Group *
OP_GroupParser::createTempPrimGroup(GB_Detail *detail, const char *prefix)
{
    return createTemp(detail, 1, prefix);
}

int
OP_GroupParser::destroyTempGroup(GB_Group *group)
{
    if (!group)
        return 0;
    for (size_t i = myRecords.size(); i-- > 0;) {
        if (myRecords[i].group != group)
            continue;
        Record r = myRecords[i];
        myRecords.erase(myRecords.begin() + long(i));
        destroyRecorded(r);
        return 1;
    }
    return 0;
}

void
OP_GroupParser::destroyAllTempGroups()
{
    for (size_t i = myRecords.size(); i-- > 0;)
        destroyRecorded(myRecords[i]);
    myRecords.clear();
}

GB_Group *
OP_GroupParser::parseNumeric(char *work, int primitive, GB_Detail *detail, int &allNumeric,
                             int ordered)
{
    allNumeric = 1;
    if (!work || !detail)
        return nullptr;
    GB_GroupList &groups = groupList(detail, primitive);
    GB_ElementList &elements = primitive ? detail->primitiveList() : detail->pointList();
    int count = int(std::min<unsigned>(elements.entries(), 0x7fffffffu));
    GB_Group *group = nullptr;
    NumericWalk walk = {this,    detail, &elements, &group, primitive, ordered, false,
                        [](OP_GroupParser *p, GB_Detail *d, int prim) {
                            return p->createTemp(d, prim, "numericgrp");
                        },
                        myInterrupt, 0, false};

    char *q = work;
    while (*q) {
        while (isSpace(*q))
            ++q;
        if (!*q)
            break;
        char *start = q;
        bool numericChars = true;
        while (*q && !isSpace(*q)) {
            if (!std::strchr(theNumericChars, *q))
                numericChars = false;
            ++q;
        }
        if (!numericChars) {
            allNumeric = 0;
            continue;
        }
        // The word is read in place, ended for the while.
        const char after = *q;
        *q = '\0';
        const bool named = std::strcmp(start, "*") == 0 ||
                           std::strncmp(start, "^*", 2) == 0 || groups.find(start);
        bool used = false;
        if (named) {
            allNumeric = 0;
        } else if (myInterrupt && myInterrupt->opInterrupt()) {
            // A word may walk every element without visiting one (the
            // complement of a whole range): the interrupt is also asked
            // once a word.
            walk.stopped = true;
        } else {
            walk.removing = start[0] == '^';
            const char *body = start + (walk.removing ? 1 : 0);
            // The walk of the numeric pattern decides whether the word is
            // one: a word whose form it rejects stays in the text as it
            // stands. Points have no vertex function, so a vertex form is
            // rejected for them.
            UT_String pattern(body);
            used = pattern.traversePattern(count, &walk, visitElement,
                                           primitive ? vertexCount : nullptr) != 0;
        }
        *q = after;
        if (used || walk.stopped)
            std::memset(start, ' ', size_t(q - start));
        if (walk.stopped) {
            // The cook is stopped: the words left are not read.
            std::memset(q, ' ', std::strlen(q));
            break;
        }
    }
    return group;
}

GB_Group *
OP_GroupParser::parseGroup(const char *pattern, int primitive, GB_Detail *detail,
                           int allowNumbers, int useExisting, int ordered)
{
    if (!pattern || !detail)
        return nullptr;
    // The working copy lives in the parser, keeping its block between cooks.
    const size_t length = strnlen(pattern, size_t(theMaxPatternLength));
    myWork.assign(pattern, pattern + length);
    myWork.push_back('\0');
    char *work = myWork.data();

    GB_Group *numeric = nullptr;
    if (allowNumbers) {
        int allNumeric = 0;
        numeric = parseNumeric(work, primitive, detail, allNumeric, ordered);
        if (allNumeric)
            return numeric;
    }

    GB_GroupList &groups = groupList(detail, primitive);
    if (isMultiPattern(work)) {
        GB_Group *result = numeric;
        // A detail may hold any number of groups, each matched against
        // every word and joined whole: the cook's interrupt is asked once
        // a group.
        for (GB_Group *g = groups.head(); g && !(myInterrupt && myInterrupt->opInterrupt());
             g = GB_GroupList::following(g)) {
            if (g == result || !namedBy(g, work, UTcookingBudget(myInterrupt)))
                continue;
            if (!result)
                result = createTemp(detail, primitive, "multigrp");
            groups.unionGroup(*result, *g);
        }
        return result;
    }

    GB_Group *named = groups.find(work);
    if (!named || named->isInternal())
        return nullptr;
    if (useExisting) {
        record(detail, named, false, primitive);
        return named;
    }
    GB_Group *copy = createTemp(detail, primitive, "multigrp");
    groups.copyGroup(*copy, *named);
    return copy;
}

int
OP_GroupParser::forEachGroup(const char *pattern, OP_GroupCallback callback, void *argument,
                             int primitive, void *owner, GB_Detail *detail, int ordered)
{
    if (!pattern || !detail || !callback)
        return 0;
    std::string work(pattern, strnlen(pattern, size_t(theMaxPatternLength)));
    int allNumeric = 0;
    GB_Group *numeric = parseNumeric(&work[0], primitive, detail, allNumeric, ordered);
    if (numeric) {
        callback(owner, numeric, argument);
        destroyTempGroup(numeric);
    }
    if (allNumeric)
        return 1;

    GB_GroupList &groups = groupList(detail, primitive);
    if (isMultiPattern(work.c_str())) {
        int found = 0;
        for (GB_Group *g = groups.head(); g && !(myInterrupt && myInterrupt->opInterrupt());
             g = GB_GroupList::following(g)) {
            if (namedBy(g, work.c_str(), UTcookingBudget(myInterrupt))) {
                callback(owner, g, argument);
                found = 1;
            }
        }
        return found;
    }
    GB_Group *named = groups.find(work.c_str());
    if (!named || named->isInternal())
        return 0;
    callback(owner, named, argument);
    return 1;
}

void
OPexpandGroupNames(const char *pattern, UT_String &out, int primitive, const GB_Detail *detail)
{
    if (!pattern)
        return;
    if (!isMultiPattern(pattern)) {
        out = pattern;
        return;
    }
    if (!detail)
        return;
    std::string text;
    const GB_GroupList &groups = groupList(detail, primitive);
    for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g)) {
        if (namedBy(g, pattern)) {
            text += g->getName();
            text += ' ';
        }
    }
    if (!text.empty())
        out += text.c_str();
}

namespace {

// Makes the parts of a split, named "__" prefix i "__"; a name some group
// already carries gets a further "_" so no group of the detail is taken over.
GB_Group *
newPart(GB_GroupList &list, const char *prefix, size_t i)
{
    std::string name = "__";
    name += prefix ? prefix : "";
    name += std::to_string(i);
    name += "__";
    while (list.find(name.c_str()))
        name += '_';
    return list.newGroup(name.c_str(), 1);
}

void
splitPrims(OP_GroupCallback callback, GB_Group *group, void *argument, int mode,
           int size, const char *prefix, void *owner, GB_Detail *detail, bool keepEntries,
           bool points = false)
{
    if (!callback || !detail)
        return;
    if (size < 2)
        size = 2;
    GB_GroupList &list = points ? static_cast<GB_GroupList &>(detail->pointGroups())
                                : static_cast<GB_GroupList &>(detail->primitiveGroups());
    const GB_ElementList &prims = points ? detail->pointList() : detail->primitiveList();
    GB_Group *source = group;
    GB_Group *whole = nullptr;
    if (!source) {
        whole = newTempGroup(list, points ? "op_parse_points" : "op_parse_prims");
        list.fillGroup(*whole);
        source = whole;
    }

    // The members in the source's order, with their sub-elements.
    std::vector<std::pair<GB_Element *, GB_Element *>> members;
    GB_Element *e = nullptr;
    GB_Element *sub = nullptr;
    for (int ok = prims.headEntry(source, e, sub); ok; ok = prims.nextEntry(source, e, sub))
        members.emplace_back(e, keepEntries ? sub : nullptr);
    size_t n = members.size();
    size_t k = n / size_t(size);
    bool ordered = source->isOrdered() != 0;

    size_t parts = 0;
    bool roundRobin = false;
    if (mode == 1 && k >= 1) {
        parts = (n + size_t(size) - 1) / size_t(size);
    } else if ((mode == 2 && k >= 2) || (mode != 0 && mode != 1 && mode != 2)) {
        roundRobin = true;
        // Parts past the number of members would stay empty; a huge size from
        // a parameter must not make that many groups.
        parts = std::min(size_t(size), std::max<size_t>(n, 1));
    }

    if (!parts) {
        callback(owner, source, argument);
    } else {
        for (size_t i = 0; i < parts; ++i) {
            GB_Group *part = newPart(list, prefix, i);
            size_t first = roundRobin ? i : i * size_t(size);
            size_t step = roundRobin ? size_t(size) : 1;
            size_t end = roundRobin ? n : std::min(n, first + size_t(size));
            for (size_t j = first; j < end; j += step) {
                if (members[j].second)
                    part->addEntry(members[j].first, members[j].second);
                else
                    part->add(members[j].first, ordered);
            }
            callback(owner, part, argument);
            list.destroyGroup(part);
        }
    }
    if (whole)
        list.destroyGroup(whole);
}

} // namespace

void
OPsplitPrimGroup(OP_GroupCallback callback, GB_PrimitiveGroup *group, void *argument, int mode,
                 int size, const char *prefix, void *owner, GB_Detail *detail)
{
    splitPrims(callback, group, argument, mode, size, prefix, owner, detail, false);
}

void
OPsplitPrimGroupEntries(OP_GroupCallback callback, GB_PrimitiveGroup *group, void *argument,
                        int mode, int size, const char *prefix, void *owner, GB_Detail *detail)
{
    splitPrims(callback, group, argument, mode, size, prefix, owner, detail, group != nullptr);
}

void
OPsplitPointGroup(OP_GroupCallback callback, GB_PointGroup *group, void *argument, int mode,
                  int size, const char *prefix, void *owner, GB_Detail *detail)
{
    splitPrims(callback, group, argument, mode, size, prefix, owner, detail, false, true);
}
