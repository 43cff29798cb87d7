/*
 * Copies the input geometry and writes samples of a clip's tracks into its point attributes. The
 * cook settles the point group, fetches the clip and expands the channel scope into myChannels,
 * and only then does writeChannels turn the attribute scope into targets and pair them with the
 * channels by position. A scope word passes through two stages: prepareWord splits it and makes
 * its attribute, then appendTargets reads the offsets. Making attributes can move offsets, so no
 * offset may be taken before the last attribute is made. Failures go to the global error list,
 * which the cook collects before it tests the severity.
 */
#include "sop/SOP_Channel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_AttribDict.h"
#include "gu/GU_Detail.h"
#include "math/UT_Floor.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ChopFetch.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"

namespace {

// Locations of the position's components among the targets.
enum { LOC_X = -1, LOC_Y = -2, LOC_Z = -3, LOC_W = -4 };

// A null buffer becomes the empty string, since a std::string cannot be built from a null pointer.
std::string text(const UT_String &s) { return s.buffer() ? s.buffer() : ""; }

// The words of a scope, split as command arguments are (blanks part them,
// quotes group, a backslash escapes); a text of more than most words gives
// none.
std::vector<std::string> words(const std::string &s, int most)
{
    UT_String copy(s.c_str());
    // One slot more than the limit is offered to the parser, so a text with too many words can be
    // told from one that exactly fills the limit.
    std::vector<char *> argv(size_t(most) + 1);
    const int n = copy.parseArgs(argv.data(), most + 1);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.emplace_back(argv[size_t(i)]);
    return out;
}

// One word of an attribute scope: the attribute's name and, with a
// bracketed part, the component index.
struct ScopeWord {
    // The text before the opening bracket, or the whole word when there is none: "P(1)" gives name
    // "P" and index 1, while "P" leaves hasIndex false and stands for all its components.
    std::string name;
    bool hasIndex = false;
    int index = 0;
};

// Splits "name(index)"; false (with SOP error 52) when the closing
// bracket is missing.
bool splitWord(const std::string &word, ScopeWord &out)
{
    out = ScopeWord();
    const size_t open = word.find('(');
    if (open == std::string::npos) {
        out.name = word;
        return true;
    }
    out.name = word.substr(0, open);
    // The last closing bracket ends the index and anything after it is ignored. One that stands
    // before the opening bracket counts as missing.
    const size_t close = word.rfind(')');
    if (close == std::string::npos || close < open) {
        UTaddError("SOP", SOP_ERR_MISSING_BRACKET, out.name.c_str());
        return false;
    }
    out.hasIndex = true;
    // A decimal number; what lies beyond int is out of every range anyway.
    const long long index = std::strtoll(word.substr(open + 1, close - open - 1).c_str(),
                                         nullptr, 10);
    // strtoll saturates instead of wrapping, and the clamp keeps the cast to int within range: -7
    // becomes -1 and 9999999 becomes 1048576. The range check itself is left to prepareWord.
    out.index = index < -1 ? -1 : (index > 1 << 20 ? 1 << 20 : int(index));
    return true;
}

// The point attribute a scope word writes: the position, its weight, or a
// float, vector or integer attribute of the name.
struct ScopeAttr {
    // Zero components means that no attribute of the name was found. The offset is in bytes and
    // has no meaning for the position or the weight, which are not in the dictionary.
    int components = 0;
    int offset = 0;
    bool position = false;
    bool weight = false;
    bool integer = false;
};

// P and Pw are answered before the dictionary is asked, so they exist on any detail. Other names
// are tried as float, then vector, then integer, and the first type that has the name wins.
ScopeAttr findAttr(const GEO_PointAttribDict &dict, const std::string &name)
{
    ScopeAttr a;
    if (name == "P") {
        a.position = true;
        a.components = 3;
        return a;
    }
    if (name == "Pw") {
        a.weight = true;
        a.components = 1;
        return a;
    }
    const int types[3] = {GB_ATTRIB_FLOAT, GB_ATTRIB_VECTOR, GB_ATTRIB_INT};
    for (int type : types) {
        if (const GB_Attribute *found = dict.find(name.c_str(), type)) {
            // Components are four bytes wide, so an attribute of 12 bytes has three.
            a.components = found->getSize() / 4;
            a.offset = dict.offsetOf(found);
            a.integer = type == GB_ATTRIB_INT;
            return a;
        }
    }
    return a;
}

// The attribute of a scope word, made as a float attribute when the
// output has none of the name (three floats for N, uv and Cd).
ScopeAttr ensureAttr(GU_Detail &gdp, const std::string &name)
{
    ScopeAttr a = findAttr(gdp.pointAttribs(), name);
    // An empty name, as the word "(1)" gives, is never made into an attribute. It goes back as
    // found, for prepareWord to judge.
    if (a.components > 0 || name.empty())
        return a;
    const bool triple = name == "N" || name == "uv" || name == "Cd";
    const float zeros[3] = {0, 0, 0};
    gdp.pointAttribs().addAttribute(name.c_str(), triple ? 12 : 4, GB_ATTRIB_FLOAT,
                                    zeros);
    // Looked up again because the offset exists only once the dictionary has placed the new
    // attribute.
    return findAttr(gdp.pointAttribs(), name);
}

// The word's attribute made and its index checked (SOP error 54).
bool prepareWord(GU_Detail &gdp, const std::string &word, ScopeWord &w)
{
    if (!splitWord(word, w))
        return false;
    const ScopeAttr a = ensureAttr(gdp, w.name);
    // The index is checked after the attribute is made, against its real size: P(2) passes and
    // P(3) fails, Pw(0) passes and Pw(1) fails. A new attribute "foo" has one float, so "foo(1)"
    // fails although foo has by then been added.
    if (w.hasIndex && (w.index < 0 || w.index >= a.components)) {
        UTaddError("SOP", SOP_ERR_BAD_INDEX, w.name.c_str());
        return false;
    }
    if (a.components < 1) {
        UTaddError("SOP", SOP_ERR_BAD_INDEX, w.name.c_str());
        return false;
    }
    return true;
}

// The targets of a prepared word, from the dictionary as it is now.
void appendTargets(const GU_Detail &gdp, const ScopeWord &w,
                   std::vector<SOP_ChannelTarget> &out)
{
    // Looked up afresh instead of being kept from prepareWord, because words prepared later may
    // have moved the offset. The index in w must already have passed prepareWord, as it is not
    // checked here.
    const ScopeAttr a = findAttr(gdp.pointAttribs(), w.name);
    // Position components map to negative locations, 0, 1 and 2 to -1, -2 and -3, so they cannot
    // collide with byte offsets, which start at 0. Component 2 of an attribute at offset 12 lands
    // at 12 + 4 * 2 = 20.
    auto target = [&a](int c) {
        SOP_ChannelTarget t;
        t.integer = a.integer;
        if (a.weight)
            t.location = LOC_W;
        else if (a.position)
            t.location = -1 - c;
        else
            t.location = a.offset + 4 * c;
        return t;
    };
    if (a.weight || w.hasIndex) {
        out.push_back(target(w.hasIndex ? w.index : 0));
        return;
    }
    // The cap can cut an attribute short: with 255 targets already in the list, a three-float
    // attribute adds only its first component.
    for (int c = 0; c < a.components && out.size() < SOP_CHANNEL_MAX_TARGETS; c++)
        out.push_back(target(c));
}

// Undoes the mapping of appendTargets: location -4 gives index 3, the weight. Writing the weight
// leaves x, y and z as they are.
void store(GEO_Point &pt, const SOP_ChannelTarget &t, float value)
{
    if (t.location < 0) {
        pt.getPos()[-1 - t.location] = value;
        return;
    }
    if (t.integer)
        *pt.getData().intAt(t.location) = UTtruncInt(double(value));
    else
        *pt.getData().floatAt(t.location) = value;
}

// Nearest whole number of a float, with NaN and huge values kept in int.
int roundedInt(double v) { return UTtruncInt(std::floor(v + 0.5)); }

// --- Menus.

void netMenu(void *, PRM_Name *items, int max, int, int)
{
    SOPbuildChopNetMenu(items, max);
}

// An empty network name, as before the user has chosen one, gives a menu with just the end item.
void chopMenu(void *owner, PRM_Name *items, int max, int, int)
{
    UT_String net;
    if (auto *self = static_cast<SOP_Channel *>(owner))
        self->evalString(net, "netmenu", 0, 0.0f);
    SOPbuildChopMenu(net.buffer(), items, max);
}

// Listing the tracks needs the clip itself, so opening this menu can cook the channel operator, at
// the current time. Without a clip the list is empty.
void scopeMenu(void *owner, PRM_Name *items, int max, int, int)
{
    const CL_Clip *clip = nullptr;
    if (auto *self = static_cast<SOP_Channel *>(owner)) {
        OP_Context ctx(self->evalTimeNow());
        clip = self->fetchClip(ctx);
    }
    SOPbuildTrackMenu(clip, items, max);
}

} // namespace

// The returned array outlives the call, so it is static, as are the names, defaults and menus
// handed to it by address. The cook reads parameters by these token strings, so a renamed token
// must change in both places.
PRM_Template *SOPgetChannelTemplates()
{
    static PRM_Name netName("netmenu", "CHOP Net");
    static PRM_Name chopName("chnmenu", "CHOP");
    static PRM_Name methodName("method", "Method");
    static PRM_Name scopeName("chanscope", "Channel Scope");
    static PRM_Name attName("attscope", "Attribute Scope");
    static PRM_Name organizeName("organize", "Organize by Attribute");
    static PRM_Name mappingName("mapping", "Mapping");
    static PRM_Name methodItems[] = {PRM_Name("static", "Static"),
                                     PRM_Name("animated", "Animated"), PRM_Name()};
    static PRM_Name mappingItems[] = {PRM_Name("onetoone", "One Sample to Each Point"),
                                      PRM_Name("scale", "Resample CHOP to Fit SOP"),
                                      PRM_Name()};
    static PRM_Name attItems[] = {
        PRM_Name("P", "P     (Point Position X, Y, Z)"),
        PRM_Name("P(0)", "P(0)  (Point Position X)"),
        PRM_Name("P(1)", "P(1)  (Point Position Y)"),
        PRM_Name("P(2)", "P(2)  (Point Position Z)"),
        PRM_Name("Pw", "Pw    (Point Weight)"),
        PRM_Name("Cd", "Cd    (Point Color red, green, blue)"),
        PRM_Name("Cd(0)", "Cd(0) (Point Color red)"),
        PRM_Name("Cd(1)", "Cd(1) (Point Color green)"),
        PRM_Name("Cd(2)", "Cd(2) (Point Color blue)"),
        PRM_Name("Alpha", "Alpha (Point Alpha)"),
        PRM_Name("N", "N     (Point Normal X, Y, Z)"),
        PRM_Name("N(0)", "N(0)  (Point Normal X)"),
        PRM_Name("N(1)", "N(1)  (Point Normal Y)"),
        PRM_Name("N(2)", "N(2)  (Point Normal Z)"),
        PRM_Name("uv", "uv    (Point Texture Coordinates U,V,W)"),
        PRM_Name("uv(0)", "uv(0) (Point Texture Coordinates U)"),
        PRM_Name("uv(1)", "uv(1) (Point Texture Coordinates V)"),
        PRM_Name("uv(2)", "uv(2) (Point Texture Coordinates W)"),
        PRM_Name()};
    static PRM_ChoiceList netMenuList(PRM_CHOICELIST_SINGLE, netMenu);
    static PRM_ChoiceList chopMenuList(PRM_CHOICELIST_SINGLE, chopMenu);
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_ChoiceList scopeMenuList(PRM_CHOICELIST_TOGGLE, scopeMenu);
    static PRM_ChoiceList attMenu(PRM_CHOICELIST_TOGGLE, attItems);
    static PRM_ChoiceList mappingMenu(PRM_CHOICELIST_SINGLE, mappingItems);
    static PRM_Default empty(0, ""), scopeDefault(0, "t[xyz]"),
        attDefault(0, "P");
    static char chSpare[] = "/ch";
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPpointGroupMenu()),
        PRM_Template(PRM_WORD_STRING, 1, &netName, &empty, &netMenuList),
        PRM_Template(PRM_WORD_STRING, 6, 1, &chopName, &empty, &chopMenuList, nullptr,
                     nullptr, chSpare),
        PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
        PRM_Template(PRM_WORD_STRING, 1, &scopeName, &scopeDefault, &scopeMenuList),
        PRM_Template(PRM_WORD_STRING, 1, &attName, &attDefault, &attMenu),
        PRM_Template(PRM_WORD_STRING, 1, &organizeName, &empty),
        PRM_Template(PRM_WORD_MENU, 1, &mappingName, PRMzeroDefaults, &mappingMenu),
        PRM_Template()};
    return t;
}

SOP_Channel::SOP_Channel(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type),
      myChannels(std::make_unique<UT_PatternList>(SOP_CHANNEL_MAX_TARGETS))
{
}

// Defined here, where UT_PatternList is complete. The header only declares that class, and
// unique_ptr needs the full type to delete it.
SOP_Channel::~SOP_Channel() {}

// Shared by the cook and the channel scope menu, so both see the same clip for the same
// parameters. Null when nothing usable is named.
const CL_Clip *SOP_Channel::fetchClip(OP_Context &ctx)
{
    UT_String net, chop;
    evalString(net, "netmenu", 0, 0.0f);
    evalString(chop, "chnmenu", 0, 0.0f);
    return SOPfetchClip(this, net.buffer(), chop.buffer(), ctx);
}

std::vector<SOP_ChannelTarget> SOP_Channel::parseTargets(const char *scope)
{
    std::vector<SOP_ChannelTarget> targets;
    // Making an attribute may move the offsets of others: every word's
    // attribute is made first, the offsets taken afterwards.
    std::vector<ScopeWord> prepared;
    // Counts the targets the words will give, so that no attributes are made for words past the
    // limit. "P Cd(1) Pw" counts 3 + 1 + 1 = 5.
    size_t count = 0;
    for (const std::string &word : words(scope ? scope : "", SOP_CHANNEL_MAX_TARGETS)) {
        if (count >= SOP_CHANNEL_MAX_TARGETS)
            break;
        ScopeWord w;
        // The list is still empty here, since targets are filled only after every word has passed.
        // One bad word therefore stops all writing, though attributes made for earlier words
        // remain.
        if (!prepareWord(*gdp, word, w))
            return targets;
        const ScopeAttr a = findAttr(gdp->pointAttribs(), w.name);
        count += (w.hasIndex || a.weight) ? 1 : size_t(a.components);
        prepared.push_back(w);
    }
    for (const ScopeWord &w : prepared) {
        if (targets.size() >= SOP_CHANNEL_MAX_TARGETS)
            break;
        appendTargets(*gdp, w, targets);
    }
    return targets;
}

// Expects myChannels to be expanded already. Channel i feeds target i, and a null group means all
// points.
void SOP_Channel::writeChannels(const CL_Clip &clip, const GU_Detail *input,
                                GB_PointGroup *group, float time)
{
    UT_String scope, organize;
    evalString(scope, "attscope", 0, 0.0f);
    evalString(organize, "organize", 0, 0.0f);
    const int method = evalInt("method", 0, 0.0f);

    // The organizing attribute is made before the targets' offsets are
    // taken (making it may move them).
    ScopeWord organizeWord;
    bool byAttribute = false;
    if (method == SOP_CHANNEL_ANIMATED && organize.buffer() && *organize.buffer()) {
        const std::vector<std::string> w = words(text(organize), SOP_CHANNEL_MAX_TARGETS);
        // A word that fails to parse reports its error (52 or 54) as an
        // attribute scope word does, and leaves the point numbers in use.
        byAttribute = !w.empty() && prepareWord(*gdp, w[0], organizeWord);
    }
    // Has to run before the organizing target is taken below, because it may make attributes and
    // so move the offset of the organizing one.
    std::vector<SOP_ChannelTarget> targets = parseTargets(scope.buffer());
    SOP_ChannelTarget organizeTarget{0, false};
    if (byAttribute) {
        std::vector<SOP_ChannelTarget> t;
        appendTargets(*gdp, organizeWord, t);
        byAttribute = !t.empty();
        // Without an index the first component organizes, so "P" works like "P(0)".
        if (byAttribute)
            organizeTarget = t[0];
    }

    // Only as many pairs as both lists can fill are written. With channels tx and ty and the scope
    // "P", x and y are written, z is left alone and a warning tells of the dropped attribute.
    const size_t channels = size_t(myChannels->getCount());
    if (targets.size() > channels) {
        UTaddWarning("SOP", SOP_ERR_TEXT, "Ignoring some attributes.");
        targets.resize(channels);
    } else if (targets.size() < channels) {
        UTaddWarning("SOP", SOP_ERR_TEXT, "Ignoring some channels.");
    }

    // Points outside the group get back what the input has, undoing what
    // earlier cooks wrote there.
    if (group && input) {
        const unsigned n = std::min(gdp->numPoints(), input->numPoints());
        // The output may hold attributes made for the scope that the input lacks, so the copy is
        // limited to the smaller size to stay inside both blocks.
        const int bytes =
            std::min(gdp->pointAttribs().getDataSize(), input->pointAttribs().getDataSize());
        for (unsigned i = 0; i < n; i++) {
            GEO_Point *pt = gdp->point(i);
            if (group->contains(pt))
                continue;
            const GEO_Point *src = input->point(i);
            pt->getPos() = src->getPos();
            if (bytes > 0 && pt->getData().data() && src->getData().data())
                std::memcpy(pt->getData().data(), src->getData().data(), size_t(bytes));
        }
    }

    const GEO_PointList &points = gdp->points();
    const float start = clip.getStart();
    if (method != SOP_CHANNEL_ANIMATED) {
        const int mapping = evalInt("mapping", 0, 0.0f);
        // The ratio a / b is the step in samples per point. A clip of 100 samples on 50 points
        // steps by 2, so point 3 reads sample 6; one to one keeps the step at 1.
        const double a = mapping == SOP_CHANNEL_SCALE ? double(clip.getTrackLength()) : 1.0;
        const double b = mapping == SOP_CHANNEL_SCALE ? double(gdp->numPoints()) : 1.0;
        for (size_t i = 0; i < targets.size(); i++) {
            const CL_Track *track = clip.getTrack(myChannels->getName(int(i)));
            if (!track) {
                // A missing channel ends the static write at once. Targets before it keep the
                // values they were given.
                UTaddError("SOP", SOP_ERR_NO_CHANNEL, myChannels->getName(int(i)));
                return;
            }
            // Counts the points visited, not their numbers, so the first point of a group takes
            // index 0 wherever it lies in the detail.
            double j = 0;
            for (GEO_Point *pt = points.head(group); pt; pt = points.next(pt, group), j++) {
                // Rounded to the nearest whole sample: 10 samples on 3 points give 0, 3 (from
                // 3.33) and 7 (from 6.67).
                const double index = b > 0 ? std::floor(j * a / b + 0.5) : 0.0;
                store(*pt, targets[i], track->evaluateSingle(float(index - start)));
            }
        }
        return;
    }

    // The cook time as a position counted from the clip's start: at time 2, rate 24 and start 10
    // it is 48 - 10 = 38. It is not rounded, so it may fall between two samples.
    const float index = time * clip.getRate() - start;
    std::string name;
    for (size_t i = 0; i < targets.size(); i++) {
        const char *base = myChannels->getName(int(i));
        for (GEO_Point *pt = points.head(group); pt; pt = points.next(pt, group)) {
            // The number that is added to the channel's name: channel "tx" on point 7 reads the
            // track "tx7".
            int n = int(pt->getNum());
            if (byAttribute) {
                const SOP_ChannelTarget &o = organizeTarget;
                double v;
                if (o.location < 0)
                    v = pt->getPos()[-1 - o.location];
                else if (o.integer)
                    v = *pt->getData().intAt(o.location);
                else
                    v = *pt->getData().floatAt(o.location);
                // An integer attribute passes through the double unchanged. Floats and position
                // components are rounded, so 2.6 selects channel 3.
                n = o.integer && o.location >= 0 ? int(v) : roundedInt(v);
            }
            name = std::string(base ? base : "") + std::to_string(n);
            const CL_Track *track = clip.getTrack(name.c_str());
            if (!track) {
                UTaddError("SOP", SOP_ERR_NO_CHANNEL, name.c_str());
                // Leaves only the point loop: the remaining points of this target are skipped,
                // while the next target still runs and can report its own missing channel.
                break;
            }
            store(*pt, targets[i], track->evaluateSingle(index));
        }
    }
    // The values depend on the cook time, so the result must be cooked again when the time
    // changes. The static method returns above and does not set this.
    flags().timeDependent = 1;
}

// Each stage runs only while the severity is below error, and stealGlobalErrors comes before each
// of these tests because the helpers report to the global list.
int SOP_Channel::cookGeometry(OP_Context &ctx)
{
    UT_String scope;
    evalString(scope, "attscope", 0, 0.0f);
    bool changed = false;
    // A null scope and an empty one are different states, which is why myHasScope is kept beside
    // the text. The first cook with a scope counts as a change.
    if (scope.buffer() || myHasScope) {
        if (!scope.buffer() || !myHasScope || myScope != scope.buffer()) {
            changed = true;
            myHasScope = scope.buffer() != nullptr;
            myScope = text(scope);
        }
    }
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // A changed scope starts again from the input, so attributes and values written for the old
    // scope do not linger. With an unchanged scope writeChannels itself restores the points
    // outside the group.
    if (changed)
        duplicateInput(0, ctx);
    else
        duplicateSource(0, ctx);
    unlockInputs();

    const GU_Detail *input = inputGeo(0, ctx);
    UT_String chanScope, pattern;
    evalString(chanScope, "chanscope", 0, 0.0f);
    evalString(pattern, "group", 0, ctx);
    // Null means all points when the pattern is empty. A pattern that fails also leaves it null,
    // but the error raised with it keeps writeChannels from running on every point.
    GB_PointGroup *group = nullptr;
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePointGroups(pattern.buffer());
        if (!group)
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        const CL_Clip *clip = fetchClip(ctx);
        stealGlobalErrors();
        // The general message is added only if fetching the clip reported nothing itself, so a
        // more exact error is not buried under it.
        if (!clip && getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
            UTaddError("SOP", SOP_ERR_INVALID_CHOP, "");
        stealGlobalErrors();
        if (clip && getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            // Must come before writeChannels, which takes both the channel names and their count
            // from this list.
            myChannels->expand(chanScope.buffer() ? chanScope.buffer() : "", nullptr);
            writeChannels(*clip, input, group, ctx.time);
            gdp->markCachesDirty(3);
        }
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
