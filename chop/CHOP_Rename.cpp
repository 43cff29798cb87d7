/*
 * Copies the first input's tracks into the output clip under new names, taken from a second
 * input's track names when one is connected and from the From/To patterns otherwise. A cook first
 * asks whether the names stored by an earlier full cook still apply; if so, it copies the input
 * and puts the stored names back on. Otherwise one of two rename methods builds the tracks, and
 * the names are stored if no error came up. The flag those methods set is kept by a cook that
 * reuses names, so the no-effect warning comes up again then.
 */
#include "chop/CHOP_Rename.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"
#include "util/UT_NumberString.h"

namespace {

const int theCaptures = 256;
const size_t theMaxName = 8191;
const int CHOP_ERR_MISSING_BRACKET = 15;
const int CHOP_WARN_NO_EFFECT = 30;

// The number after "(" up to ")" at text; false without a ")".
bool readIndex(const char *&p, int &value)
{
    // On entry p is just past the "(", on success just past the ")": for "1)b" the value is 1 and
    // p points at "b". Without a bracket both stay as they were.
    const char *close = std::strchr(p, ')');
    if (!close) {
        UTaddError(CHOP_Node::theFamilyName, CHOP_ERR_MISSING_BRACKET, p);
        return false;
    }
    value = UTleadingInt(p);
    p = close + 1;
    return true;
}

// Appends text to the name up to the longest name a channel keeps: a To
// word of many wildcards over a long capture would otherwise build a name
// of megabytes, only to be cut to that bound at the end.
void appendBounded(std::string &out, const char *text)
{
    if (out.size() >= theMaxName)
        return;
    out.append(text, std::min(std::strlen(text), theMaxName - out.size()));
}

} // namespace

// Walks the To word once, with s and q as the next "*" and "?" capture, both counted from 0. The
// name is assigned only after the whole word is read, so a missing bracket leaves it unchanged.
// With captured words "x" and "y", "a*_*" gives "ax_y" and "*(1)*" gives "yy".
int CHOPsubstituteName(std::string &name, const char *channel,
                       const char *from)
{
    if (name.find_first_of("*?") == std::string::npos)
        return 1;
    char chars[theCaptures];
    char *words[theCaptures];
    int nchars = 0, nwords = 0;
    UT_String source(channel);
    // Matches the channel name again to get its captures. The captured words belong to this
    // function and are freed on success and failure alike. If the match fails, the To word stays
    // as it is, wildcards included, and the answer is still 1.
    if (!source.multiMatchCapture(from, theCaptures, chars, &nchars, words,
                                  &nwords, 1, ", "))
    {
        for (int i = 0; i < nwords; i++)
            std::free(words[i]);
        return 1;
    }
    std::string out;
    int s = 0, q = 0;
    bool ok = true;
    const std::string to = name;
    for (const char *p = to.c_str(); *p && ok;) {
        const char c = *p++;
        if (c != '*' && c != '?') {
            if (out.size() < theMaxName)
                out += c;
            continue;
        }
        // An index moves the counter itself, so later wildcards of the same kind go on from there.
        if (*p == '(') {
            p++;
            int n = 0;
            if (!readIndex(p, n)) {
                ok = false;
                break;
            }
            (c == '*' ? s : q) = n;
        }
        if (c == '*') {
            // An index outside the captures adds nothing, and the counter stays there until
            // another index moves it. In range, it stops at the last capture: with two words, a
            // third "*" repeats the second.
            if (s >= 0 && s < nwords) {
                appendBounded(out, words[s] ? words[s] : "");
                if (s < nwords - 1)
                    s++;
            }
        } else if (q >= 0 && q < nchars) {
            if (chars[q] && out.size() < theMaxName)
                out += chars[q];
            if (q < nchars - 1)
                q++;
        }
    }
    for (int i = 0; i < nwords; i++)
        std::free(words[i]);
    if (!ok)
        return 0;
    if (out.size() > theMaxName)
        out.resize(theMaxName);
    name = out;
    return 1;
}

PRM_Template *CHOPgetRenameTemplates()
{
    static PRM_Name fromName("renamefrom", "From");
    static PRM_Name toName("renameto", "To");
    static PRM_Default &all = CHOPstarDefault();
    static PRM_Default empty(0, "");
    // The cook reads From at myBase and To right after it, so these two must keep their order.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Rename", 2}},
        {PRM_Template(PRM_WORD_STRING, 1, &fromName, &all, &CHOPscopeMenuList()),
         PRM_Template(PRM_WORD_STRING, 1, &toName, &empty, &CHOPscopeMenuList())});
    return t;
}

CHOP_Rename::CHOP_Rename(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("renamefrom") : -1;
}

int CHOP_Rename::renameFromInput(const CL_Clip &in, const CL_Clip &names)
{
    // j moves on only for tracks in scope: if a and c of a, b, c are in scope, the names x, y give
    // x, b, y. Once the names run out, the other tracks keep their own.
    int j = 0;
    for (int i = 0; i < in.getNumTracks(); i++) {
        const CL_Track *t = in.getTrack(i);
        const char *name = t->getName();
        if (isTrackScoped(t) && j < names.getNumTracks()) {
            name = names.getTrack(j++)->getName();
            myRenamed = 1;
        }
        myClip->addTrack(*t, 1, name);
    }
    return severity();
}

int CHOP_Rename::renameByPatterns(const CL_Clip &in, float t)
{
    const int n = in.getNumTracks();
    // For track i, the To word it takes (-1 for none) and the From word that matched it, which the
    // substitution needs for its captures.
    std::vector<int> toIndex((size_t)n, -1), fromIndex((size_t)n, 0);
    UT_String from, to;
    evalString(from, myBase, 0, t);
    evalString(to, myBase + 1, 0, t);
    const int nfrom = myFrom.expand(from.buffer() ? from.buffer() : "", nullptr);
    const int nto = myTo.expand(to.buffer() ? to.buffer() : "", nullptr);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    if (nto > 0) {
        // c is the To word in turn. A plain word names one track and gives way to the next; a word
        // with a wildcard stays for the remaining matches, so words after it are not reached.
        // Channels a, b, c with From "*" and To "x y*" become x, yb, yc.
        int c = 0;
        auto wild = [&](int k) {
            return std::strpbrk(myTo.getName(k), "*?") != nullptr;
        };
        bool isWild = wild(0);
        for (int k = 0; k < nfrom && c < nto; k++) {
            for (int i = 0; i < n && c < nto; i++) {
                const CL_Track *track = in.getTrack(i);
                if (toIndex[(size_t)i] >= 0 || !isTrackScoped(track) ||
                    !matchesNamePattern(track->getName(), myFrom.getName(k)))
                    continue;
                toIndex[(size_t)i] = c;
                fromIndex[(size_t)i] = k;
                myRenamed = 1;
                if (!isWild && ++c < nto)
                    isWild = wild(c);
            }
        }
    }
    // The tracks are added in input order, whatever order the patterns matched in; copying the
    // rotations by position relies on this.
    for (int i = 0; i < n; i++) {
        const CL_Track *track = in.getTrack(i);
        if (toIndex[(size_t)i] < 0) {
            myClip->addTrack(*track, 1, track->getName());
            continue;
        }
        std::string name = myTo.getName(toIndex[(size_t)i]);
        if (!CHOPsubstituteName(name, track->getName(),
                                myFrom.getName(fromIndex[(size_t)i])))
            break;
        myClip->addTrack(*track, 1, name.c_str());
    }
    return severity();
}

namespace {

std::string renameText(const UT_String &s) { return s.buffer() ? s.buffer() : ""; }

bool sameNames(const CL_Clip *clip, const std::vector<std::string> &names)
{
    // A missing clip counts as one without names, so an absent second input agrees with an empty
    // stored list.
    const int n = clip ? clip->getNumTracks() : 0;
    if (n != (int)names.size())
        return false;
    for (int i = 0; i < n; i++)
        if (names[(size_t)i] != clip->getTrack(i)->getName())
            return false;
    return true;
}

void namesOf(const CL_Clip *clip, std::vector<std::string> &out)
{
    out.clear();
    for (int i = 0; clip && i < clip->getNumTracks(); i++)
        out.emplace_back(clip->getTrack(i)->getName());
}

} // namespace

bool CHOP_Rename::isCacheValid(const CL_Clip *in, const CL_Clip *names,
                               const std::string &scope,
                               const std::string &from,
                               const std::string &to) const
{
    if (!in)
        return false;
    // With a second input the patterns are not evaluated and arrive empty, so they are compared
    // only without one.
    if (!names && (from != myCachedFrom || to != myCachedTo))
        return false;
    return scope == myCachedScope && sameNames(in, myInputNames) &&
           sameNames(names, myNameInputNames) &&
           (int)myOutputNames.size() == myClip->getNumTracks();
}

void CHOP_Rename::storeCache(const CL_Clip &in, const CL_Clip *names,
                             const std::string &scope,
                             const std::string &from, const std::string &to)
{
    myCachedScope = scope;
    if (!names) {
        myCachedFrom = from;
        myCachedTo = to;
    }
    namesOf(&in, myInputNames);
    namesOf(names, myNameInputNames);
    namesOf(myClip, myOutputNames);
}

int CHOP_Rename::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    CL_Clip *in = getInputClip(0, ctx);
    CL_Clip *names = getInputClip(1, ctx);
    UT_String scope, from, to;
    // The scope is read at time 0 but From and To at the cook's time, so animated patterns can
    // force a full cook.
    if (getCommonIndex() >= 0)
        evalString(scope, getCommonIndex() + CHOP_COMMON_SCOPE, 0, 0.0f);
    if (!names) {
        evalString(from, myBase + 0, 0, t);
        evalString(to, myBase + 1, 0, t);
    }
    const std::string scopeText = renameText(scope), fromText = renameText(from),
                      toText = renameText(to);
    myCacheHit = isCacheValid(in, names, scopeText, fromText, toText);
    int result;
    if (myCacheHit) {
        // Only the data is new: the names of the last full cook apply.
        copyInputClip(*myClip, 0, ctx);
        // The input's names equal the stored ones, and a cook that stored names added one output
        // track per input track, so these indices fit myOutputNames.
        for (int i = myClip->getNumTracks(); i-- > 0;)
            myClip->getTrack(i)->setName(myOutputNames[(size_t)i].c_str());
        result = severity();
    } else {
        myRenamed = 0;
        in = copyInputAttributes(1, ctx);
        if (!in) {
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
            result = severity();
        } else {
            result = names ? renameFromInput(*in, *names)
                           : renameByPatterns(*in, t);
            // A failed cook stores no names: its output may hold fewer
            // tracks than the input, and a later cook of the same input
            // would give names to tracks that have none stored. Nor does it
            // take the triples, whose positions may lie past its tracks.
            // The tracks keep their positions, so the triples go by
            // position onto the renamed tracks (by name, a renamed triple
            // would be lost).
            if (result < UT_SEVERITY_ERROR) {
                myClip->copyRotations(*in, 0);
                storeCache(*in, names, scopeText, fromText, toText);
            }
        }
    }
    if (!myRenamed)
        UTaddWarning(theFamilyName, CHOP_WARN_NO_EFFECT);
    return std::max(result, severity());
}
