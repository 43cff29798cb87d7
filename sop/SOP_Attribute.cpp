/*
 * Renames and deletes attributes on a copy of the input, one attribute class after another in the
 * order point, vertex, primitive, detail. For each class editClass runs the five From/To pairs and
 * then the delete pattern, so a pattern sees the names the pairs have just given. An error ends
 * the class and the cook's loop, while a warning lets both go on. The tables, the tokens of the
 * templates and the shared index cache depend on one layout: five pairs and one pattern per tab.
 */
#include "sop/SOP_Attribute.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "gu/GU_Detail.h"
#include "op/OP_ParmOwner.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

// The four attribute classes in the order the cook edits them, with the
// formats of their parameters.
enum AttributeClass { CLASS_POINT = 0, CLASS_VERTEX, CLASS_PRIM, CLASS_DETAIL };

// The parameter names of one tab. The %d takes the pair number 0 to 4, and the results must match
// the tokens built in SOPgetAttributeTemplates.
struct ClassParms {
    const char *from;     // "frompt%d"
    const char *to;       // "topt%d"
    const char *erase;    // "ptdel"
    const char *missing;  // argument format of a missing From
};

// Indexed by AttributeClass, so the rows have to stay in the order of that enum.
const ClassParms theClasses[4] = {
    {"frompt%d", "topt%d", "ptdel", "%s not found"},
    {"fromvtx%d", "tovtx%d", "vtxdel", "%s (vertex) not found"},
    {"frompr%d", "topr%d", "primdel", "%s not found"},
    {"fromdtl%d", "todtl%d", "dtldel", "%s not found"},
};

// The tab size, the folder counts and the cache layout follow from this number; the static_assert
// below stops a value that would outgrow the cache.
const int thePairs = 5;
// The parameters of one tab: five From/To pairs and the delete pattern.
const int theTabParms = 2 * thePairs + 1;

static_assert(4 * theTabParms <= SOP_Attribute::theIndexCacheSize,
              "every string of the four tabs has its cache entry");

// The parameter indices by name, found once for every attribute node: the
// first node made allocates them.
int *theIndexCache = nullptr;

// The cache entry of a string of a tab: the pair's From (side 0) or To
// (side 1), or the delete pattern (pair thePairs).
int *cacheEntry(int which, int pair, int side)
{
    // A tab takes 11 entries. The To of the vertex tab's pair 2 is 1 * 11 + 2 * 2 + 1 = 16, and
    // the primitive tab's pattern is 2 * 11 + 10 = 32. An entry must be used with one parameter
    // name alone, since it remembers that name's index.
    return &theIndexCache[which * theTabParms + 2 * pair + side];
}

// The parameter text with every white-space character removed.
std::string squeezed(const UT_String &s)
{
    // A null buffer gives an empty string, and text of nothing but white space does too, which
    // makes editClass skip the pair. The cast to unsigned char is needed because isspace is
    // undefined for negative values.
    std::string out;
    for (const char *c = s.buffer(); c && *c; c++)
        if (!std::isspace((unsigned char)*c))
            out += *c;
    return out;
}

// Puts arg in place of each %s and copies everything else, so a % inside a user's attribute name
// is not taken as a format. "%s not found" with "Cd" gives "Cd not found".
std::string formatted(const char *format, const std::string &arg)
{
    std::string out;
    for (const char *c = format; *c; c++) {
        if (c[0] == '%' && c[1] == 's') {
            out += arg;
            c++;
        } else {
            out += *c;
        }
    }
    return out;
}

// Compares the exact name, with upper and lower case distinct, and ignores size and type. The
// first match in list order is returned, or null.
GB_Attribute *findByName(const GB_AttributeDict &dict, const std::string &name)
{
    for (GB_Attribute *a = dict.head(); a; a = a->nextAttrib())
        if (a->getName() && name == a->getName())
            return a;
    return nullptr;
}

} // namespace

PRM_Template *SOPgetAttributeTemplates()
{
    static PRM_Default folders[] = {
        PRM_Default(theTabParms, "Point"), PRM_Default(theTabParms, "Vertex"),
        PRM_Default(theTabParms, "Primitive"), PRM_Default(theTabParms, "Detail")};
    // Tokens and labels of the 44 strings, four tabs of five pairs and a
    // delete pattern each.
    static std::vector<std::string> tokens;
    static std::vector<PRM_Name> names;
    static std::vector<PRM_Template> t;
    if (t.empty()) {
        const char *const prefixes[4][2] = {
            {"frompt", "topt"}, {"fromvtx", "tovtx"}, {"frompr", "topr"}, {"fromdtl", "todtl"}};
        const char *const deletes[4] = {"ptdel", "vtxdel", "primdel", "dtldel"};
        for (int c = 0; c < 4; c++) {
            for (int k = 0; k < thePairs; k++) {
                tokens.push_back(prefixes[c][0] + std::to_string(k));
                tokens.push_back(prefixes[c][1] + std::to_string(k));
            }
            tokens.push_back(deletes[c]);
        }
        // The names are made after the last token was pushed, and the templates after the last
        // name, because each holds pointers into the vector before it.
        names.reserve(tokens.size());
        for (size_t i = 0; i < tokens.size(); i++) {
            // Position in the tab: even is a From, odd a To, and the last one, 10, the pattern.
            // Token 21 gives 21 % 11 = 10 and is "vtxdel". The test for the last position comes
            // first because 10 is even too.
            const size_t inTab = i % theTabParms;
            const char *label = inTab == theTabParms - 1 ? "Delete Attributes"
                                : inTab % 2 ? "To Attribute"
                                            : "From Attribute";
            names.emplace_back(tokens[i].c_str(), label);
        }
        t.push_back(PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, folders));
        for (PRM_Name &n : names)
            t.push_back(PRM_Template(PRM_WORD_STRING, 1, &n));
        t.push_back(PRM_Template());
    }
    return t.data();
}

SOP_Attribute::SOP_Attribute(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    // The cache is shared by all nodes of this type and is not freed by the destructor, since
    // other nodes may still use it.
    if (!theIndexCache)
        theIndexCache = OP_ParmOwner::allocIndexCache(theIndexCacheSize);
}

SOP_Attribute::~SOP_Attribute() {}

// The pairs run in order on the live dictionary, so a later pair can pick up an earlier result:
// "a" to "b" and then "b" to "c" leaves "c".
bool SOP_Attribute::editClass(int which, OP_Context &ctx)
{
    const ClassParms &parms = theClasses[which];
    GB_AttributeDict *own = nullptr;
    switch (which) {
    case CLASS_POINT: own = &gdp->pointAttribs(); break;
    case CLASS_VERTEX: own = &gdp->vertexAttribs(); break;
    case CLASS_PRIM: own = &gdp->primitiveAttribs(); break;
    default: own = &gdp->attribs(); break;
    }
    // Points and vertices share one set of names when a new name is checked, so a point attribute
    // cannot take the name of a vertex attribute, or the reverse.
    const bool pointOrVertex = which == CLASS_POINT || which == CLASS_VERTEX;
    char token[32];
    for (int k = 0; k < thePairs; k++) {
        UT_String fromText, toText;
        std::snprintf(token, sizeof(token), parms.from, k);
        evalString(fromText, token, cacheEntry(which, k, 0), 0, ctx);
        std::snprintf(token, sizeof(token), parms.to, k);
        evalString(toText, token, cacheEntry(which, k, 1), 0, ctx);
        const std::string from = squeezed(fromText), to = squeezed(toText);
        if (from.empty() || to.empty())
            continue;
        // Evaluating the two strings can itself raise an error; it is collected here, before
        // anything is renamed with the result.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            return false;
        // The Point tab also finds vertex attributes; the Vertex tab only
        // its own.
        GB_Attribute *found = findByName(*own, from);
        if (!found && which == CLASS_POINT)
            found = findByName(gdp->vertexAttribs(), from);
        if (!found) {
            UTaddError("SOP", SOP_ERR_BAD_ATTRIBUTE,
                       formatted(parms.missing, from).c_str());
            // The error just added makes the check after the loop return false, so the remaining
            // pairs and the deletion are skipped.
            break;
        }
        const bool taken = pointOrVertex ? findByName(gdp->pointAttribs(), to) ||
                                               findByName(gdp->vertexAttribs(), to)
                                         : findByName(*own, to) != nullptr;
        // A name taken costs this pair alone. It also catches a From equal to its To, which finds
        // itself.
        if (taken) {
            UTaddWarning("SOP", SOP_ERR_BAD_ATTRIBUTE,
                         formatted("%s already exists", to).c_str());
            continue;
        }
        found->setName(to.c_str());
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return false;

    UT_String pattern;
    // The pattern is not squeezed as the names are, because blanks as well as commas separate its
    // parts.
    evalString(pattern, parms.erase, cacheEntry(which, thePairs, 0), 0, ctx);
    if (pattern.buffer() && *pattern.buffer()) {
        struct Doomed {
            std::string name;
            int size, type;
        };
        // The matches are copied out first and destroyed afterwards: destroying inside the walk
        // would free the attribute whose nextAttrib is needed next. The name is copied for the
        // same reason.
        std::vector<Doomed> doomed;
        // A wildcard compares up to its length times a name's: the
        // matches are charged to the cook's budget.
        UT_FrameBudget *budget = ctx.cookingBudget();
        for (GB_Attribute *a = own->head(); a; a = a->nextAttrib()) {
            const int hit = UTbudgetedMultiMatch(a->getName() ? a->getName() : "",
                                                 pattern.buffer(), 1, ", ", budget);
            // A negative result means the budget refused the match. Nothing has been destroyed at
            // that point, since the walk is still collecting.
            if (hit < 0) {
                UTaddError("Common", UT_ERR_TEXT, UTbudgetedMatchRefusal(budget).c_str());
                return false;
            }
            if (hit)
                doomed.push_back({a->getName(), a->getSize(), a->getType()});
        }
        for (const Doomed &d : doomed) {
            // The other three dictionaries are element dictionaries and go through
            // GEO_ElemAttribDict; the detail's own is addressed directly and must not reach that
            // cast.
            if (which == CLASS_DETAIL)
                gdp->attribs().destroyAttribute(d.name.c_str(), d.size, d.type);
            else
                static_cast<GEO_ElemAttribDict *>(own)->destroyAttribute(d.name.c_str(),
                                                                         d.size, d.type);
        }
        if (doomed.empty())
            UTaddWarning("SOP", SOP_ERR_BAD_ATTRIBUTE,
                         formatted("no match for %s", pattern.buffer()).c_str());
    }
    return true;
}

int SOP_Attribute::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);
    stealGlobalErrors();
    // An error in one class leaves the later classes alone.
    for (int which = CLASS_POINT; which <= CLASS_DETAIL; which++) {
        // Collects the errors of the previous class, so the check covers everything raised so far.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            break;
        if (!editClass(which, ctx))
            break;
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
