/*
 * Turns points into channels, either from one geometry or by cooking the surface operator again at
 * the samples of a range. A cook reads the parameters, resolves the surface operator and the
 * transform object, then takes the static or the animated path; both parse the attribute scope
 * against cooked geometry and read samples through one value function. The rename words must be
 * expanded before that parse, which sizes itself by their count. The parse outlives the cook and
 * is checked against the geometry before reuse. The animated path also maps point keys to tracks,
 * so a point keeps its channels when its place in the list changes.
 */
#include "chop/CHOP_Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "chop/CHOP_Objects.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "sop/SOP_Node.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_String.h"

namespace {

// Offsets from myBase, the index of the "object" parameter, so the order here must equal the order
// of the template table below.
enum GeometryParm { GEOP_OBJECT = 0, GEOP_SOP, GEOP_GROUP, GEOP_METHOD, GEOP_ATTRIBSCOPE,
                    GEOP_RENAMESCOPE, GEOP_TRANSOBJ, GEOP_ORGANIZE, GEOP_START, GEOP_END,
                    GEOP_RATE, GEOP_LEFT, GEOP_RIGHT, GEOP_DEFVAL };
static_assert(GEOP_DEFVAL == 13, "Geometry parameters keep their table order");
enum { GEO_STATIC = 0, GEO_ANIMATED = 1 };
enum { CHOP_ERR_BAD_ATTRIB_INDEX = 78, CHOP_ERR_BAD_SOP = 121 };
constexpr int GEO_MAX_WORDS = 256;
// Sample values written between two interrupt tests. With 3 components per point the test comes at
// every 86th point (258 values).
constexpr int GEO_POLL = 256;
// The menu stores this token as the parameter text, and findSop compares against the same constant
// to pick the object's display child.
const char *const GEO_DISPLAY_SOP = "__display_sop__";

// Whitespace-separated words, quotes kept together; at most max.
std::vector<std::string> splitWords(const char *text, size_t max)
{
    // A quote may open in the middle of a word: a"b c"d gives the one word ab cd. An unclosed
    // quote runs to the end of the text, and null text gives no words.
    std::vector<std::string> words;
    std::string cur;
    char quote = 0;
    bool any = false;
    for (const char *c = text ? text : ""; *c; c++) {
        if (quote) {
            if (*c == quote)
                quote = 0;
            else
                cur += *c;
        } else if (*c == '"' || *c == '\'') {
            quote = *c;
            // Set at the opening quote and not at the first character inside, so that "" counts as
            // an empty word.
            any = true;
        } else if (*c == ' ' || *c == '\t' || *c == '\n') {
            // Words past max are dropped without an error, while the scan goes on to the end of
            // the text.
            if (any && words.size() < max)
                words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += *c;
            any = true;
        }
    }
    if (any && words.size() < max)
        words.push_back(cur);
    return words;
}

// The text of a string parameter into out, whose storage is reused.
void evalInto(std::string &out, OP_Node &node, int index, float t)
{
    UT_String s;
    node.evalString(s, index, 0, t);
    out.assign(s.buffer() ? s.buffer() : "");
}

// The point attribute of that name, taking the first of the types in order.
const GB_Attribute *findAttrib(const GB_AttributeDict &dict, const char *name,
                               const int (&types)[3])
{
    // The order of types decides before the order of attributes: a name is looked up as the first
    // type throughout the dictionary before the second type is tried.
    for (int type : types)
        if (const GB_Attribute *a = dict.find(name, type))
            return a;
    return nullptr;
}

// The attribute types a scope word, and the Organize by Attribute name,
// look for, in order.
constexpr int GEO_SCOPE_TYPES[3] = {GB_ATTRIB_FLOAT, GB_ATTRIB_VECTOR, GB_ATTRIB_INT};
// Unlike the scope, integers come first here: where a name exists both as an integer and as a
// float attribute, a scope word reads the float and Organize by Attribute reads the integer.
constexpr int GEO_ORGANIZE_TYPES[3] = {GB_ATTRIB_INT, GB_ATTRIB_FLOAT, GB_ATTRIB_VECTOR};

void sopMenu(void *data, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    // The two fixed items go in when at least four places exist, which leaves room behind them for
    // the end marker. Otherwise n stays 0, so items[n] below is inside the array in both cases.
    if (max > 3) {
        items[n++] = PRM_Name(GEO_DISPLAY_SOP, "Display SOP");
        items[n++] = PRM_Name("_separator_", nullptr);
    }
    auto *self = static_cast<CHOP_Geometry *>(data);
    OBJ_Node *object = nullptr;
    // The menu can be asked for without a node or before its parameters exist; the list then has
    // no children and ends after the fixed items.
    if (self && self->getParmList()) {
        std::string name;
        evalInto(name, *self, self->getParmList()->getParmIndex("object"), 0);
        object = CHOPfindObject(*self, name.c_str());
    }
    if (object)
        OPbuildChildMenu(object, items, max, nullptr, n, nullptr);
    else
        items[n] = PRM_Name();
}

void groupMenu(void *data, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    auto *self = static_cast<CHOP_Geometry *>(data);
    // Without depend, since opening a menu must not make the node depend on the object or surface
    // operator it looks at.
    SOP_Node *sop = self ? self->findSop(0, false) : nullptr;
    if (sop)
        sop->buildGroupMenu(-1, items, max, SOP_GROUP_MENU_POINTS, 0);
    else
        items[0] = PRM_Name();
}

void transformMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    if (max > 3) {
        // The token "none" is the text cookMyChop tests for, and also the parameter's default.
        items[n++] = PRM_Name("none", "None");
        items[n++] = PRM_Name("_separator_", nullptr);
    }
    if (OP_Network *net = CHOPgetObjectNetwork(static_cast<OP_Node *>(owner)))
        OPbuildChildMenu(net, items, max, nullptr, n, nullptr);
    else
        items[n] = PRM_Name();
}

} // namespace

// Builds the table on the first call and returns the same one afterwards. The names, menus and
// defaults are static because the templates are given their addresses.
PRM_Template *CHOPgetGeometryTemplates()
{
    // Seven names for eight parameters: the group parameter, third in the table, takes the shared
    // PRMgroupName instead.
    static PRM_Name names[] = {
        PRM_Name("object", "Object"), PRM_Name("sop", "SOP"),
        PRM_Name("method", "Method"), PRM_Name("attribscope", "Attribute Scope"),
        PRM_Name("renamescope", "Rename Scope"), PRM_Name("transobj", "Transform Object"),
        PRM_Name("organize", "Organize by Attribute")};
    static PRM_Name methodItems[] = {PRM_Name("static", "Static"),
                                     PRM_Name("animated", "Animated"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_ChoiceList sopChoices(PRM_CHOICELIST_SINGLE, sopMenu);
    static PRM_ChoiceList groupChoices(PRM_CHOICELIST_SINGLE, groupMenu);
    static PRM_ChoiceList transformChoices(PRM_CHOICELIST_SINGLE, transformMenu);
    // The defaults fit together: P selects three components and "tx ty tz" supplies three names.
    // Changing one without the other makes a new node fail the count check in parseScope.
    static PRM_Default empty(0, ""), p(0, "P"), rename(0, "tx ty tz"), none(0, "none");
    static char objRoot[] = "/obj";
    static PRM_Template *t = [] {
        // This order must follow GeometryParm, from GEOP_OBJECT to GEOP_ORGANIZE; the shared
        // channel parameters are appended after it and take the places from GEOP_START on.
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_STRING, 1, &names[0], &empty, &CHOPobjectMenu()),
            PRM_Template(PRM_WORD_STRING, 6, 1, &names[1], &empty, &sopChoices, nullptr,
                         nullptr, objRoot),
            PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &groupChoices),
            PRM_Template(PRM_WORD_MENU, 1, &names[2], PRMzeroDefaults, &methodMenu),
            PRM_Template(PRM_WORD_STRING, 1, &names[3], &p),
            PRM_Template(PRM_WORD_STRING, 1, &names[4], &rename),
            PRM_Template(PRM_WORD_STRING, 1, &names[5], &none, &transformChoices),
            PRM_Template(PRM_WORD_STRING, 1, &names[6], &empty)};
        for (const PRM_Template &tp : CHOPchannelPageTemplates(true, true))
            own.push_back(tp);
        // The page sizes split the table where the enum does: 8 own parameters (0 to 7), then 6
        // from GEOP_START to GEOP_DEFVAL (8 to 13).
        return CHOPbuildTemplates({{"Geometry", 8}, {"Channel", 6}}, own);
    }();
    return t;
}

CHOP_Geometry::CHOP_Geometry(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // Parameters of the base class may come before "object", so its index is looked up and the
    // others are counted from it.
    myBase = getParmList() ? getParmList()->getParmIndex("object") : -1;
    myMatrix.identity();
}

// In Animated mode zeros are passed on for both kinds of inputs, so that just the parameters are
// considered. Method is read at time 0, as in cookMyChop, so that both choose the same mode.
void CHOP_Geometry::checkTimeDependencies(int fromParms, int fromInputs, int fromExtraInputs)
{
    if (evalInt(myBase + GEOP_METHOD, 0, 0.0f) == GEO_ANIMATED)
        CHOP_Node::checkTimeDependencies(fromParms, 0, 0);
    else
        CHOP_Node::checkTimeDependencies(fromParms, fromInputs, fromExtraInputs);
}

SOP_Node *CHOP_Geometry::findSop(float t, bool depend)
{
    // An error already on the node ends the search, so callers must take null as "not found or
    // already failed".
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return nullptr;
    evalInto(myObjectText, *this, myBase + GEOP_OBJECT, t);
    OBJ_Node *object = CHOPfindObject(*this, myObjectText.c_str());
    if (!object)
        return nullptr;
    // Added before the child is looked for, so the node depends on the object even when the named
    // surface operator does not exist there.
    if (depend)
        addExtraInput(object, OP_DEP_DATA);
    evalInto(mySopText, *this, myBase + GEOP_SOP, t);
    OP_Node *child = mySopText == GEO_DISPLAY_SOP ? object->getDisplayChild()
                                                  : object->findChild(mySopText.c_str());
    // Gives null both for a missing child and for a child that is not a surface operator.
    auto *sop = dynamic_cast<SOP_Node *>(child);
    if (sop && depend)
        addExtraInput(sop, OP_DEP_DATA);
    return sop;
}

// Besides answering, it refreshes the offsets of the entries it visits. On false some entries may
// be refreshed and others not, which does no harm because parseScope then rebuilds them all.
bool CHOP_Geometry::keptParseHolds(const GU_Detail &geo)
{
    // Each word must find the very attribute (name, type and size) it
    // found before, or again none: then the components and entries stand.
    const GB_AttributeDict &dict = geo.pointAttribs();
    const auto same = [&](int attrib, const GB_Attribute *a) {
        // A word that found nothing before holds when it finds nothing now. If the attribute has
        // appeared since, the components would be incomplete and a new parse is needed.
        if (attrib < 0)
            return !a;
        if (!a)
            return false;
        Attrib &entry = myAttribs[(size_t)attrib];
        if (entry.type != a->getType() || entry.size != a->getSize())
            return false;
        entry.offset = dict.offsetOf(a);
        // A previous animated cook may have left the entry marked missing at its last sample.
        entry.present = true;
        return true;
    };
    for (const ScopeWord &w : myWords)
        if (w.attrib != WORD_POSITION && !same(w.attrib, findAttrib(dict, w.name.c_str(),
                                                                    GEO_SCOPE_TYPES)))
            return false;
    // A missing organize attribute is kept as -1, and "same" then asks that it is missing still.
    return !myParsedKeyed ||
           same(myOrganizeAttrib, findAttrib(dict, myParsedOrganize.c_str(),
                                             GEO_ORGANIZE_TYPES));
}

// Works in two stages: splitting the text into words, which depends on the text alone, and
// matching the words to attributes, which depends on the geometry. Each is redone only when its
// own source has changed.
int CHOP_Geometry::parseScope(const GU_Detail &geo, const std::string &scope,
                              const std::string *organize)
{
    if (scope != myParsedScope) {
        myParsed = false;
        myParsedScope = scope;
        myWords.clear();
        for (std::string &word : splitWords(scope.c_str(), GEO_MAX_WORDS)) {
            ScopeWord w;
            w.name = word;
            const size_t open = word.find('(');
            // Cd(1) becomes the name Cd with only = 1. A word without a closing parenthesis at its
            // end is taken as a plain attribute name.
            if (open != std::string::npos && word.back() == ')') {
                w.name = word.substr(0, open);
                const std::string digits = word.substr(open + 1, word.size() - open - 2);
                char *end = nullptr;
                const long v = std::strtol(digits.c_str(), &end, 10);
                // Index text that is empty, negative, not a number or too large becomes 1 << 20,
                // so that the check against count below reports it instead of the word selecting
                // everything.
                w.only = !digits.empty() && end && *end == '\0' && v >= 0 && v < 1 << 20
                             ? (int)v
                             : 1 << 20;
            }
            w.text = std::move(word);
            myWords.push_back(std::move(w));
        }
    }
    // An empty organize text counts as none given, as in the static cook, which passes null.
    const bool keyed = organize && !organize->empty();
    if (myParsed && (keyed != myParsedKeyed || (keyed && *organize != myParsedOrganize)))
        myParsed = false;
    if (!myParsed || !keptParseHolds(geo)) {
        // Stays false until the end, so that leaving early with a bad index makes the next call
        // parse again.
        myParsed = false;
        myComponents.clear();
        myAttribs.clear();
        const GB_AttributeDict &dict = geo.pointAttribs();
        // Components past the number of rename words are counted, not
        // kept: the counts then differ and nothing is made of them, and a
        // scope of many words over a wide attribute of the synth's
        // geometry never holds them all.
        const size_t room = (size_t)std::max(0, myRename.getCount());
        myScopeCount = 0;
        for (ScopeWord &w : myWords) {
            w.attrib = WORD_MISSING;
            // Starts with attrib -1, which means the position; an attribute word overwrites it.
            Component c;
            int first = 0, count = 0;
            if (w.name == "P" || w.name == "Pw") {
                w.attrib = WORD_POSITION;
                // Positions are indexed x, y, z, w as 0 to 3: P covers 0 to 2 and Pw is 3 alone.
                // P(1) thus gives index 1, and Pw(0) gives 3.
                first = w.name == "P" ? 0 : 3;
                count = w.name == "P" ? 3 : 1;
            } else if (const GB_Attribute *a = findAttrib(dict, w.name.c_str(),
                                                          GEO_SCOPE_TYPES)) {
                c.attrib = w.attrib = attribIndex(*a, dict);
                // Components take four bytes each, so an attribute of size 12 has three.
                count = std::max(0, a->getSize() / 4);
            }
            if (w.only >= 0) {
                // A missing attribute has count 0, so any index on it is an error here. Without an
                // index it adds no components and shows up through the count comparison at the
                // end.
                if (w.only >= count) {
                    UTaddError(theFamilyName, CHOP_ERR_BAD_ATTRIB_INDEX, w.name.c_str());
                    return 0;
                }
                first += w.only;
                count = 1;
            }
            for (int i = 0; i < count && myComponents.size() < room; i++) {
                c.index = first + i;
                myComponents.push_back(c);
            }
            // Adds the full count even when room cut the loop short, so that the error text
            // reports the true number.
            myScopeCount += count;
        }
        myParsedKeyed = keyed;
        // Remains -1 when the name is not found; the animated cook then organizes by point number.
        myOrganizeAttrib = -1;
        if (keyed) {
            myParsedOrganize = *organize;
            if (const GB_Attribute *a = findAttrib(dict, organize->c_str(), GEO_ORGANIZE_TYPES))
                myOrganizeAttrib = attribIndex(*a, dict);
        }
        // A parse that could not keep every component is made again.
        myParsed = myScopeCount == (int64_t)myComponents.size();
    }
    const int64_t k = myScopeCount;
    // Components and rename words pair up by position, so the counts must be equal: P against "tx
    // ty" is 3 to 2 and fails. This is tested on a kept parse too, because the rename words can
    // change while the scope does not.
    if (k == myRename.getCount())
        return 1;
    UTaddError(theFamilyName, 16);
    std::ostringstream attrs, renames;
    attrs << k << " Attribute Token(s): ";
    for (const ScopeWord &w : myWords)
        attrs << " " << w.text;
    renames << myRename.getCount() << " Rename Token(s)   : ";
    for (int i = 0; i < myRename.getCount(); i++)
        renames << " " << myRename.getName(i);
    UTaddError(theFamilyName, CHOP_ERR_TEXT, attrs.str().c_str());
    UTaddError(theFamilyName, CHOP_ERR_TEXT, renames.str().c_str());
    return 0;
}

int CHOP_Geometry::attribIndex(const GB_Attribute &a, const GB_AttributeDict &dict)
{
    const char *name = a.getName() ? a.getName() : "";
    // Words that read the same attribute share one entry, as Cd(0) and Cd(1) do, so a later rebind
    // updates both at once.
    for (size_t i = 0; i < myAttribs.size(); i++)
        if (myAttribs[i].type == a.getType() && myAttribs[i].size == a.getSize() &&
            myAttribs[i].name == name)
            return (int)i;
    Attrib entry;
    entry.name = name;
    entry.type = a.getType();
    entry.size = a.getSize();
    entry.hash = UTkeyedStringHash(entry.name);
    entry.offset = dict.offsetOf(&a);
    myAttribs.push_back(std::move(entry));
    return (int)myAttribs.size() - 1;
}

void CHOP_Geometry::rebind(const GU_Detail &geo)
{
    // One walk of the point attributes, each looked up among the entries
    // by the keyed hash of its name and its type: the cost of a sample
    // stays linear in the number of attributes however many components the
    // scope selects. The first attribute of an entry's name and type is its
    // own (as a lookup by name and type finds it): of another size, the
    // entry is not present.
    const auto before = [](const Attrib &x, uint64_t hash, int type) {
        return x.hash < hash || (x.hash == hash && x.type < type);
    };
    // Comparing sizes cannot tell a new parse with the same number of entries from the old one;
    // cookAnimated therefore clears the order at the start of a cook.
    if (myAttribOrder.size() != myAttribs.size()) {
        myAttribOrder.resize(myAttribs.size());
        for (size_t i = 0; i < myAttribOrder.size(); i++)
            myAttribOrder[i] = (int)i;
        std::sort(myAttribOrder.begin(), myAttribOrder.end(), [&](int x, int y) {
            const Attrib &b = myAttribs[(size_t)y];
            return before(myAttribs[(size_t)x], b.hash, b.type);
        });
    }
    for (Attrib &entry : myAttribs) {
        entry.offset = -1; // -1: not met in this walk
        entry.present = false;
    }
    // The offset is the running sum of the sizes. It is advanced in the loop header, so that
    // attributes skipped for having no name still count.
    int offset = 0;
    for (const GB_Attribute *a = geo.pointAttribs().head(); a;
         offset += a->getSize(), a = a->nextAttrib()) {
        if (!a->getName())
            continue;
        const uint64_t hash = UTkeyedStringHash(a->getName());
        // The 0 is a dummy: the comparison uses the hash and type of the attribute at hand, not
        // the value searched for.
        auto at = std::lower_bound(myAttribOrder.begin(), myAttribOrder.end(), 0,
            [&](int i, int) { return before(myAttribs[(size_t)i], hash, a->getType()); });
        // Several entries can share hash and type, for example one name kept with two sizes, so
        // the whole run of equals is visited.
        for (; at != myAttribOrder.end(); ++at) {
            Attrib &entry = myAttribs[(size_t)*at];
            if (entry.hash != hash || entry.type != a->getType())
                break;
            // An offset already set means an earlier attribute claimed the entry. The full name is
            // compared because different names can have equal hashes.
            if (entry.offset >= 0 || entry.name != a->getName())
                continue;
            entry.offset = offset;
            entry.present = entry.size == a->getSize();
        }
    }
}

// The caller must make sure that the attribute is present, since the offset is used unchecked;
// c.index was limited to the attribute's size by parseScope.
float CHOP_Geometry::value(const GEO_Point &p, const Component &c) const
{
    // Attributes are returned as stored: the transform below applies to the position alone.
    if (c.attrib >= 0) {
        const Attrib &a = myAttribs[(size_t)c.attrib];
        return a.type == GB_ATTRIB_INT ? (float)p.getData().intAt(a.offset)[c.index]
                                       : p.getData().floatAt(a.offset)[c.index];
    }
    const UT_Vector4 &pos = p.getPos();
    if (!myTransform)
        return pos[c.index];
    // The position is a row vector, so component c is the sum over the rows of column c. The sum
    // is kept in double and rounded once at the end.
    double v = 0;
    for (int r = 0; r < 4; r++)
        v += pos[r] * myMatrix(r, c.index);
    return (float)v;
}

int CHOP_Geometry::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // Reset before the first return, so that no matrix from an earlier cook is applied.
    myTransform = false;
    destroyClip();
    const float rate = evalFloat(myBase + GEOP_RATE, 0, t);
    // The finiteness test comes first because NaN would pass the comparison with 1e-5. The
    // animated cook divides by this rate.
    if (!std::isfinite(rate) || std::fabs(rate) <= 1e-5f) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myClip->setRate(rate);
    const int left = evalInt(myBase + GEOP_LEFT, 0, t);
    const int right = evalInt(myBase + GEOP_RIGHT, 0, t);
    const float defval = evalFloat(myBase + GEOP_DEFVAL, 0, t);
    // Both scopes, like Method, are read at time 0, while the group, the range and the extend
    // values follow the cook's time.
    evalInto(myScopeText, *this, myBase + GEOP_ATTRIBSCOPE, 0.0f);
    evalInto(myRenameText, *this, myBase + GEOP_RENAMESCOPE, 0.0f);
    evalInto(myGroupText, *this, myBase + GEOP_GROUP, t);
    const bool animated = evalInt(myBase + GEOP_METHOD, 0, 0.0f) == GEO_ANIMATED;
    float s0 = 0, s1 = 0;
    if (animated) {
        s0 = toSampleIndex(evalFloat(myBase + GEOP_START, 0, t), -1, 0);
        s1 = toSampleIndex(evalFloat(myBase + GEOP_END, 0, t), -1, 1);
        // Start and End may be given in either order; after this s0 is the smaller, which keeps
        // the length positive.
        if (s1 < s0)
            std::swap(s0, s1);
        // A range far outside the sample indices is never made integers.
        if (!(std::fabs(s0) < 1e9f && std::fabs(s1) < 1e9f)) {
            // The test is a negated "both below", so NaN, for which every comparison is false,
            // ends up here as well as large values.
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is not finite.");
            return severity();
        }
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    // Must come before the cook functions, since parseScope reads the number of rename words.
    myRename.expand(myRenameText.c_str(), nullptr);
    SOP_Node *sop = findSop(t, true);
    if (!sop) {
        UTaddError(theFamilyName, CHOP_ERR_BAD_SOP);
        return severity();
    }
    evalInto(myTransformText, *this, myBase + GEOP_TRANSOBJ, 0.0f);
    // "none" and a name that finds no object both leave myTransform false, and positions stay as
    // the geometry has them.
    if (myTransformText != "none")
        if (OBJ_Node *object = CHOPfindObject(*this, myTransformText.c_str())) {
            myTransform = true;
            myMatrix = object->getWorldTransform(ctx);
            addExtraInput(object, OP_DEP_DATA | OP_DEP_NAME);
        }
    if (animated) {
        // Every sample cooks the surface operator: the range must fit the
        // frame's evaluations and a clip of at least one channel first.
        // The clip starts at s0 as it converts, between two samples when
        // Start lies there, and holds the whole samples from s0 to s1.
        const float span = s1 - s0 + 1.0f;
        // With s0 = 0.5 and s1 = 3.2 the span is 3.7 and the length 3: the samples lie at 0.5, 1.5
        // and 2.5.
        const double length = std::max(1.0, std::trunc((double)span));
        if (!checkSampleBudget(length, 1) || !checkFrameBudget(length))
            return severity();
        cookAnimated(ctx, *sop, s0, (int)length);
    } else {
        cookStatic(ctx, *sop);
    }
    // Runs after both paths, so the tracks of a cook that stopped early get their extend settings
    // too.
    for (int i = 0; i < myClip->getNumTracks(); i++)
        CHOPsetTrackExtend(*myClip->getTrack(i), left, right, defval);
    return severity();
}

// The geometry is cooked once, at the cook's time. After opStart has succeeded, every path leads
// through the end of the function, so that the temporary group is freed and opEnd is called.
void CHOP_Geometry::cookStatic(OP_Context &ctx, SOP_Node &sop)
{
    const char *group = myGroupText.c_str();
    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Fetching Static Points"))
        return;
    GU_Detail *geo = sop.getCookedGeo(ctx);
    // Null stands for all points, in the count as well as in the list walk. A group text that does
    // not parse clears geo instead, so that it is not mistaken for "all".
    GB_PointGroup *points = nullptr;
    if (!geo)
        UTaddError(theFamilyName, CHOP_ERR_BAD_SOP);
    else if (*group && !(points = sop.parsePointGroups(group, geo)))
        geo = nullptr;
    if (geo && parseScope(*geo, myScopeText, nullptr)) {
        const int n = points ? points->entries() : (int)geo->numPoints();
        const int k = (int)myComponents.size();
        if (checkSampleBudget(n > 0 ? n : 1, k)) {
            myClip->setStart(0);
            // A clip of at least one sample is made even for an empty geometry or group.
            myClip->setTrackLength(n > 0 ? n : 1);
            for (int c = 0; c < k; c++)
                myClip->addTrack(myRename.getName(c));
            int j = 0, polled = 0;
            const GEO_PointList &list = geo->points();
            for (GB_Element *e = list.head(points); e && j < n; e = list.next(e, points), j++) {
                const auto &p = static_cast<const GEO_Point &>(*e);
                for (int c = 0; c < k; c++)
                    (*myClip->getTrack(c))(j) = value(p, myComponents[(size_t)c]);
                if ((polled += k) >= GEO_POLL) {
                    polled = 0;
                    if (interrupt->opInterrupt())
                        break;
                }
            }
        }
    }
    // Freed after the walk, which still reads the group to find the next point.
    if (points)
        sop.getGroupParser().destroyTempGroup(points);
    interrupt->opEnd();
}

// Empties the table but keeps its slots allocated. The tracks belong to the clip and are just
// forgotten here.
void CHOP_Geometry::clearKeyedTracks()
{
    for (KeySlot &slot : myKeySlots)
        slot.first = -1;
    myKeyTracks.clear();
    myKeyCount = 0;
}

// Sizes run 16, 32, 64 and so on, always a power of two, which lets the mask replace a remainder.
// Keys move to new slots, but their index into myKeyTracks stays the same.
void CHOP_Geometry::growKeySlots()
{
    myKeySpare.assign(std::max<size_t>(16, myKeySlots.size() * 2), KeySlot());
    const size_t mask = myKeySpare.size() - 1;
    for (const KeySlot &slot : myKeySlots)
        if (slot.first >= 0) {
            size_t at = UTkeyedStringHash(std::string_view(
                            reinterpret_cast<const char *>(&slot.key), sizeof slot.key)) &
                        mask;
            while (myKeySpare[at].first >= 0)
                at = (at + 1) & mask;
            myKeySpare[at] = slot;
        }
    // The old array becomes the spare, whose storage the next growth can reuse.
    myKeySlots.swap(myKeySpare);
}

// Returns a reference into myKeyTracks, so the caller can store the new track through it. It must
// be used before the next call, because a new key may move the vector.
CL_Track *&CHOP_Geometry::keyedTrack(long long key, int c, int k, int &slot)
{
    // The hint is believed only if the slot still holds this key; after the table has grown, or
    // when the points are listed in another order, the normal search takes over.
    if (slot >= 0 && slot < (int)myKeySlots.size() && myKeySlots[(size_t)slot].first >= 0 &&
        myKeySlots[(size_t)slot].key == key)
        return myKeyTracks[(size_t)(myKeySlots[(size_t)slot].first + c)];
    // At most half the slots in use: probes stay short.
    if ((size_t)(myKeyCount + 1) * 2 > myKeySlots.size())
        growKeySlots();
    // Keyed: the keys come from attribute values of the synth's geometry.
    const size_t mask = myKeySlots.size() - 1;
    size_t at = UTkeyedStringHash(
                    std::string_view(reinterpret_cast<const char *>(&key), sizeof key)) &
                mask;
    while (myKeySlots[at].first >= 0 && myKeySlots[at].key != key)
        at = (at + 1) & mask;
    if (myKeySlots[at].first < 0) {
        myKeySlots[at].key = key;
        myKeySlots[at].first = (int)myKeyTracks.size();
        // The k places of a key are reserved together and start as null, so component c sits at
        // first + c and its track can be made later.
        myKeyTracks.resize(myKeyTracks.size() + (size_t)k, nullptr);
        myKeyCount++;
    }
    slot = (int)at;
    return myKeyTracks[(size_t)(myKeySlots[at].first + c)];
}

// The components are fixed at the first sample and channels are added as new keys appear, so the
// set of channels can grow during the range.
void CHOP_Geometry::cookAnimated(OP_Context &ctx, SOP_Node &sop, float s0, int length)
{
    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Fetching Animated Points"))
        return;
    myClip->setStart(s0);
    myClip->setTrackLength(length);
    evalInto(myOrganizeText, *this, myBase + GEOP_ORGANIZE, 0.0f);
    const char *group = myGroupText.c_str();
    const double rate = myClip->getRate();
    Component byAttrib;
    bool keyed = false;
    myAttribOrder.clear();
    myPointSlots.clear();
    int polled = 0;
    bool stop = false;
    for (int s = 0; s < length && !stop; s++) {
        // At a rate of 30 with s0 = 15, sample 15 is cooked at (15 + 15) / 30 = 1 second. The sum
        // is made in double to keep long ranges precise.
        OP_Context at = ctx.at((float)((s + (double)s0) / rate));
        GU_Detail *geo = sop.getCookedGeo(at);
        if (!geo) {
            UTaddError(theFamilyName, CHOP_ERR_BAD_SOP);
            break;
        }
        GB_PointGroup *points = nullptr;
        if (*group && !(points = sop.parsePointGroups(group, geo)))
            break;
        if (s == 0) {
            // A scope that fails here ends the cook before a channel exists.
            if (!parseScope(*geo, myScopeText, &myOrganizeText)) {
                if (points)
                    sop.getGroupParser().destroyTempGroup(points);
                break;
            }
            if (myOrganizeAttrib >= 0) {
                byAttrib.attrib = myOrganizeAttrib;
                keyed = true;
            }
            // The channel of each component and point key, made when
            // first met.
            clearKeyedTracks();
        } else {
            // The geometry of this time may hold its point attributes at
            // other offsets, or not at all: a component missing here
            // leaves this sample of its channels as it is.
            rebind(*geo);
        }
        // Without the organizing attribute the points have no key at this time, so the channels
        // keep their 0 for this sample.
        if (keyed && !myAttribs[(size_t)byAttrib.attrib].present) {
            if (points)
                sop.getGroupParser().destroyTempGroup(points);
            continue;
        }
        const int k = (int)myComponents.size();
        const GEO_PointList &list = geo->points();
        size_t listed = 0;
        for (GB_Element *e = list.head(points); e && !stop; e = list.next(e, points), listed++) {
            const auto &p = static_cast<const GEO_Point &>(*e);
            double key = p.getNum();
            // Rounds to the nearest integer, halves upward: 2.5 gives 3 and -2.5 gives -2. Points
            // whose values round to the same key share channels, and the last one listed sets the
            // sample.
            if (keyed)
                key = std::floor((double)value(p, byAttrib) + 0.5);
            // Keys far beyond integers name no channel.
            if (!std::isfinite(key) || std::fabs(key) > 1e15)
                continue;
            // The point at this place of the list most often has the key
            // it had at the sample before.
            if (listed >= myPointSlots.size())
                myPointSlots.push_back(-1);
            int &slot = myPointSlots[listed];
            for (int c = 0; c < k; c++) {
                const int attrib = myComponents[(size_t)c].attrib;
                if (attrib >= 0 && !myAttribs[(size_t)attrib].present)
                    continue;
                CL_Track *&track = keyedTrack((long long)key, c, k, slot);
                if (!track) {
                    // Tested before each new channel, as the number of keys is not known in
                    // advance. A refusal ends both loops through stop, and the group is still
                    // freed.
                    if (!checkSampleBudget(length, myClip->getNumTracks() + 1)) {
                        stop = true;
                        break;
                    }
                    myTrackName.assign(myRename.getName(c));
                    // Room enough for any long long, which takes at most 20 characters with its
                    // sign. The rename word tx and the key 5 give the channel tx5.
                    char digits[24];
                    const auto end =
                        std::to_chars(digits, digits + sizeof digits, (long long)key).ptr;
                    myTrackName.append(digits, end);
                    track = myClip->addTrack(myTrackName.c_str());
                    // A key met first at a later sample, or absent at some, reads 0 wherever no
                    // point writes it.
                    track->constant(0);
                }
                (*track)(s) = value(p, myComponents[(size_t)c]);
            }
            if ((polled += k) >= GEO_POLL) {
                polled = 0;
                stop = stop || interrupt->opInterrupt();
            }
        }
        if (points)
            sop.getGroupParser().destroyTempGroup(points);
    }
    interrupt->opEnd();
}
