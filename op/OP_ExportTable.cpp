#include "op/OP_ExportTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeBudget.h"
#include "prm/PRM_Animated.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

namespace {
OP_ExportClipFn theClipFn = nullptr;

// The component token of parameter parm, component c of node.
bool tokenEquals(OP_Node *node, int parm, int c, const char *name)
{
    PRM_ParmList *list = node ? node->getParmList() : nullptr;
    PRM_Parm *p = list ? list->getParmPtr(parm) : nullptr;
    PRM_Template *t = p ? p->getTemplate() : nullptr;
    if (!t)
        return false;
    UT_String token;
    t->getComponentToken(token, c);
    return token.buffer() && std::strcmp(token.buffer(), name) == 0;
}

OP_Node *outermost(OP_Node *n)
{
    while (n && n->getParent())
        n = n->getParent();
    return n;
}

// Whether text is the full path of node (as getFullPath writes it),
// compared name by name from the end, with no copy made.
bool fullPathIs(const OP_Node *node, const char *text)
{
    if (!text)
        return false;
    size_t end = std::strlen(text);
    for (const OP_Node *n = node; n && n->getParent(); n = n->getParent()) {
        const char *name = n->getName().buffer() ? n->getName().buffer() : "";
        const size_t len = std::strlen(name);
        if (end < len + 1 || text[end - len - 1] != '/' ||
            std::memcmp(text + end - len, name, len) != 0)
            return false;
        end -= len + 1;
    }
    return end == 0;
}
} // namespace

void OPsetExportClipFunction(OP_ExportClipFn fn) { theClipFn = fn; }
OP_ExportClipFn OPgetExportClipFunction() { return theClipFn; }

float OPexportHook(int index, float time, int *status, int *enabled,
                   float *value)
{
    OP_ExportTable &table = OP_ExportTable::get();
    if (value) {
        // A value set on an exported component: refused while the export
        // is in force, since the export would replace it at once.
        const OP_ExportEntry *e = table.getEntry(index);
        return (e && e->active && OP_Node::lookupNode(e->sourceId)) ? 1.0f
                                                                   : 0.0f;
    }
    return table.evaluate(index, time, status, enabled);
}

// ---------------------------------------------------------------------
// Destination patterns.

OP_ExportPattern::OP_ExportPattern(OP_Node *owner)
    : myOwnerId(owner ? owner->getUniqueId() : -1)
{
}

void OP_ExportPattern::setPattern(const char *text)
{
    std::string t = text ? text : "";
    if (t != myPattern) {
        myPattern = t;
        myChanged = 1;
    }
}

void OP_ExportPattern::split()
{
    // The words of the text, each with its bracket ranges expanded. The
    // word array grows by doubling while a split fills it, up to a bound,
    // so that a huge pattern is cut rather than allocated whole.
    UT_String text(myPattern.c_str());
    std::vector<char *> raw(myPattern.size() / 2 + 2, nullptr);
    int n = text.parseArgs(raw.data(), (int)raw.size());
    for (;;) {
        myWords.clear();
        for (int i = 0; i < n && (int)myWords.size() < myCapacity; i++) {
            int room = myCapacity - (int)myWords.size();
            std::vector<char *> out((size_t)room, nullptr);
            UT_String word(raw[i]);
            int got = word.expandArrays(out.data(), room);
            for (int k = 0; k < got; k++) {
                myWords.emplace_back(out[k]);
                std::free(out[k]);
            }
        }
        if ((int)myWords.size() >= myCapacity - 1 &&
            myCapacity < MAX_CAPACITY) {
            myCapacity *= 2;
            continue;
        }
        break;
    }
    myChanged = 0;
}

const std::vector<OP_Node *> &OP_ExportPattern::resolveKept(size_t &stepsLeft)
{
    myResolved.clear();
    resolve(myResolved, &stepsLeft);
    return myResolved;
}

void OP_ExportPattern::resolve(std::vector<OP_Node *> &list, size_t *stepsLeft)
{
    if (myChanged)
        split();
    OP_Node *owner = OP_Node::lookupNode(myOwnerId);
    if (!owner)
        return;
    bool rootAdded = false;
    for (const std::string &w : myWords) {
        // Thousands of words each matching thousands of nodes would make
        // a list of millions: the steps bound the words' walks and the
        // networks they add together.
        if (stepsLeft && *stepsLeft == 0)
            break;
        if (w == "/") {
            if (!rootAdded) {
                list.push_back(outermost(owner));
                rootAdded = true;
            }
            continue;
        }
        myNodes.clear();
        owner->expandNodePattern(w.c_str(), nullptr, &myNodes, " ", stepsLeft);
        for (unsigned i = 0; i < myNodes.count(); i++) {
            if (stepsLeft) {
                if (*stepsLeft == 0)
                    break;
                --*stepsLeft;
            }
            list.push_back((OP_Node *)myNodes[i]);
        }
    }
}

// ---------------------------------------------------------------------
// The table.

OP_ExportTable::OP_ExportTable() = default;

OP_ExportTable &OP_ExportTable::get()
{
    // Made on first use by whichever thread asks first: threads cooking
    // networks of their own may both be first.
    static OP_ExportTable *const table = new OP_ExportTable;
    return *table;
}

void OP_ExportTable::reset()
{
    OP_ExportTable &t = get();
    t.myEntries.clear();
    t.myPlaces.clear();
    t.myTrackPlaces.clear();
    t.myNodePlaces.clear();
    t.mySourcePlaces.clear();
    t.myPreviousPlaces.clear();
    t.myActiveCount = 0;
    t.myFreeFrom = 0;
    t.myChanged.clear();
    t.myDescription.clear();
}

int OP_ExportTable::findEntry(OP_Node *node, int parm, int component)
{
    int id = node ? node->getUniqueId() : -1;
    const auto place = myPlaces.find(EntryKey{id, parm, component});
    if (place != myPlaces.end() && place->second < myEntries.size()) {
        OP_ExportEntry &e = *myEntries[place->second];
        if (e.active && e.nodeId == id && e.parm == parm &&
            e.component == component)
            return (int)place->second;
    }
    for (size_t i = myFreeFrom; i < myEntries.size(); i++) {
        OP_ExportEntry &e = *myEntries[i];
        // An entry whose target node is gone is free as well.
        if (!e.active || !OP_Node::lookupNode(e.nodeId)) {
            if (e.active)
                myActiveCount--;
            e.active = false;
            e.sourceId = -1;
            e.previousId = -1;
            // Taken by the caller or not, the search goes on from here.
            myFreeFrom = i;
            return (int)i;
        }
    }
    myFreeFrom = myEntries.size();
    return -1;
}

int OP_ExportTable::addEntry(OP_Node *node, int parm, int component,
                             OP_Node *source, int track, int enableTrack)
{
    int i = findEntry(node, parm, component);
    if (i < 0) {
        myEntries.push_back(std::make_unique<OP_ExportEntry>());
        i = (int)myEntries.size() - 1;
    }
    OP_ExportEntry &e = *myEntries[i];
    const int nodeId = node ? node->getUniqueId() : -1;
    // An entry the target keeps is in its list already, one its exporter
    // keeps in that one's.
    const bool kept = e.active && e.nodeId == nodeId;
    const int sid = source ? source->getUniqueId() : -1;
    const bool keptSource = e.active && e.sourceId == sid;
    e.nodeId = nodeId;
    e.parm = parm;
    e.component = component;
    e.track = track;
    e.enableTrack = enableTrack;
    if (!e.active)
        myActiveCount++;
    e.active = true;
    e.flag = true;
    bool newPrevious = false;
    if (sid != e.sourceId) {
        if (e.sourceId >= 0) {
            e.previousId = e.sourceId;
            newPrevious = true;
        }
        e.sourceId = sid;
    }
    // Places of targets long gone are dropped once they outnumber the
    // entries, so the places stay as many as the table's entries.
    const size_t most = 2 * myEntries.size() + 64;
    if (myPlaces.size() > most || myTrackPlaces.size() > most ||
        myNodePlaces.size() > most || mySourcePlaces.size() > most ||
        myPreviousPlaces.size() > most) {
        myPlaces.clear();
        myTrackPlaces.clear();
        myNodePlaces.clear();
        mySourcePlaces.clear();
        myPreviousPlaces.clear();
        for (size_t k = 0; k < myEntries.size(); k++) {
            const OP_ExportEntry &a = *myEntries[k];
            if (!a.active)
                continue;
            myPlaces[EntryKey{a.nodeId, a.parm, a.component}] = k;
            myTrackPlaces[EntryKey{a.nodeId, a.sourceId, a.track}] = k;
            addPlace(BY_NODE, a.nodeId, k);
            addPlace(BY_SOURCE, a.sourceId, k);
            if (a.previousId >= 0)
                addPlace(BY_PREVIOUS, a.previousId, k);
        }
    } else {
        if (!kept)
            addPlace(BY_NODE, e.nodeId, size_t(i));
        if (!keptSource)
            addPlace(BY_SOURCE, e.sourceId, size_t(i));
        if (newPrevious)
            addPlace(BY_PREVIOUS, e.previousId, size_t(i));
    }
    myPlaces[EntryKey{e.nodeId, parm, component}] = size_t(i);
    myTrackPlaces[EntryKey{e.nodeId, e.sourceId, track}] = size_t(i);
    return i;
}

std::unordered_map<int, std::vector<size_t>> &
OP_ExportTable::placeLists(PlaceKind kind) const
{
    return kind == BY_NODE ? myNodePlaces : kind == BY_SOURCE ? mySourcePlaces : myPreviousPlaces;
}

bool OP_ExportTable::belongs(size_t place, PlaceKind kind, int id) const
{
    if (place >= myEntries.size())
        return false;
    const OP_ExportEntry &a = *myEntries[place];
    if (!a.active)
        return false;
    return (kind == BY_NODE ? a.nodeId : kind == BY_SOURCE ? a.sourceId : a.previousId) == id;
}

void OP_ExportTable::addPlace(PlaceKind kind, int id, size_t place)
{
    std::vector<size_t> &places = placeLists(kind)[id];
    // At every doubling, places no longer id's (and repeats) go.
    const size_t n = places.size();
    if (n >= 16 && (n & (n - 1)) == 0) {
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        places.erase(std::remove_if(places.begin(), places.end(),
                                    [&](size_t k) { return !belongs(k, kind, id); }),
                     places.end());
    }
    places.push_back(place);
}

const std::vector<size_t> &OP_ExportTable::currentPlaces(PlaceKind kind, int id) const
{
    auto &lists = placeLists(kind);
    const auto found = lists.find(id);
    if (found == lists.end())
        return myNoPlaces;
    // Places whose entries are freed or taken by others go; an entry id
    // keeps is never passed over, so what is kept is what a copy would
    // hold. The list only shrinks: nothing is allocated.
    std::vector<size_t> &places = found->second;
    places.erase(std::remove_if(places.begin(), places.end(),
                                [&](size_t k) { return !belongs(k, kind, id); }),
                 places.end());
    if (!std::is_sorted(places.begin(), places.end()))
        std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

float OP_ExportTable::evaluate(int index, float time, int *animated,
                               int *enabled)
{
    if (enabled)
        *enabled = 1;
    const OP_ExportEntry *e = getEntry(index);
    OP_Node *source = e && e->active ? OP_Node::lookupNode(e->sourceId)
                                     : nullptr;
    const OP_ExportClip *clip = nullptr;
    if (source && theClipFn) {
        // Asked for by the cook of the parameter's node, the source cooks
        // at the global time of the frame that cook serves; the track is
        // read at the evaluation's time.
        OP_Context ctx(time);
        const OP_Node *target = OP_Node::lookupNode(e->nodeId);
        if (const OP_Context *cook = target ? target->getCookContext() : nullptr)
            ctx.setGlobalTime(cook->globalTime());
        clip = theClipFn(source, ctx);
    }
    const OP_ExportTrack *track =
        clip && e->track >= 0 && e->track < clip->getNumTracks()
            ? clip->getTrack(e->track)
            : nullptr;
    const OP_ExportTrack *enable =
        clip && e->enableTrack >= 0 && e->enableTrack < clip->getNumTracks()
            ? clip->getTrack(e->enableTrack)
            : nullptr;
    if (animated)
        *animated = (!track || (e && e->enableTrack >= 0) ||
                     (source && source->flags().alwaysCook) ||
                     track->isAnimated())
                        ? 1
                        : 0;
    if (!track)
        return 0.0f;
    if (OP_Node *target = OP_Node::lookupNode(e->nodeId))
        target->addExtraInput(source, OP_DEP_DATA);
    const float position = time * clip->getSampleRate() - clip->getStart();
    if (enable) {
        // The switch is read at the sample positions of its own clip.
        const float at = time * clip->getTrackSampleRate(e->enableTrack) -
                         clip->getTrackStart(e->enableTrack);
        if (enable->evaluateSingle(at) > 0.0f) {
            if (enabled)
                *enabled = 1;
        } else if (enabled) {
            *enabled = 0;
            return 0.0f;
        }
    }
    return track->evaluateSingle(position);
}

void OP_ExportTable::markChanged(OP_Node *node, int parm)
{
    if (!node)
        return;
    {
        std::lock_guard<std::mutex> hold(myChangedLock);
        myChanged.emplace_back(node->getUniqueId(), parm);
    }
    if (PRM_ParmList *list = node->getParmList())
        list->addFlags(PRM_LIST_CHANGED);
}

int OP_ExportTable::exportTrack(OP_Node *node, int parm, int component,
                                OP_Node *source, int track, int enableTrack)
{
    PRM_ParmList *list = node ? node->getParmList() : nullptr;
    PRM_Parm *p = list ? list->getParmPtr(parm) : nullptr;
    if (!p || !source)
        return 0;
    int index = addEntry(node, parm, component, source, track, enableTrack);
    // The label names the source: one the component holds already is
    // kept, so that exporting the same link again copies no path.
    const char *held = p->getValue() ? p->getValue()->getOverrideLabel(component)
                                     : nullptr;
    if (fullPathIs(source, held)) {
        p->setOverride(component, index, held);
    } else {
        UT_String path;
        source->getFullPath(path);
        p->setOverride(component, index, path.buffer());
    }
    if (p->getValue())
        p->getValue()->setChanged(1);
    markChanged(node, parm);
    return 1;
}

void OP_ExportTable::clearFlags(OP_Node *source)
{
    // Only the source's own entries are read for their flags.
    const int sid = source ? source->getUniqueId() : -1;
    for (size_t k : currentPlaces(BY_SOURCE, sid))
        myEntries[k]->flag = false;
}

void OP_ExportTable::exportMatch(OP_Node *node, int parm, int component,
                                 OP_Node *source, int track,
                                 CH_Collection *channels,
                                 const char *channelName, int copyMode,
                                 int &count)
{
    if (!copyMode) {
        count += exportTrack(node, parm, component, source, track, -1);
        return;
    }
    // A copy: the component gets its own channel holding the source
    // channel's segments, and no live link.
    CH_Channel *src = channels ? channels->getChannel(channelName) : nullptr;
    PRM_Parm *p = node->getParmList()->getParmPtr(parm);
    if (!src || !p || !p->getValue())
        return;
    if (!p->getValue()->getChannel(component))
        p->addChannel(component, nullptr);
    if (CH_Channel *dest = p->getValue()->getChannel(component)) {
        dest->copyFrom(*src);
        p->getValue()->setChanged(1);
        markChanged(node, parm);
        count++;
    }
}

int OP_ExportTable::exportName(OP_Node *source, const char *name, int track,
                               OP_Node *const *networks,
                               size_t networkCount, CH_Collection *channels,
                               int copyMode, size_t &stepsLeft)
{
    if (!name)
        return 0;
    const char *sep = std::strrchr(name, ':');
    if (!sep)
        sep = std::strrchr(name, '/');
    // An empty node path (":tx") names the destination network itself.
    if (!sep || !sep[1])
        return 0;
    std::string nodePath(name, sep - name);
    const char *parmName = sep + 1;
    int count = 0;
    int sourceId = source->getUniqueId();
    // One step per network tried, node reached and parameter component
    // compared: a name reaching a node of many parameters costs as much
    // as it looks at. Each try also reads the whole name (its segments are
    // cut out and looked up, empty ones passed over, the parameter's token
    // compared), so a long name costs a step more for every
    // OP_PATH_CHARS_PER_STEP of its characters.
    const size_t tryCost = 1 + std::strlen(name) / OP_PATH_CHARS_PER_STEP;
    auto take = [&](size_t steps = 1) {
        if (stepsLeft < steps) {
            stepsLeft = 0;
            myPassCut = true;
            return false;
        }
        stepsLeft -= steps;
        return true;
    };
    std::string seg;
    for (size_t n = 0; n < networkCount && take(tryCost); n++) {
        OP_Node *net = networks[n];
        // The node path, one segment at a time among the children.
        OP_Node *node = net;
        size_t pos = 0;
        while (node && pos <= nodePath.size()) {
            size_t end = nodePath.find_first_of(":/", pos);
            if (end == std::string::npos)
                end = nodePath.size();
            seg.assign(nodePath, pos, end - pos);
            if (!seg.empty())
                node = take() ? node->findChild(seg.c_str()) : nullptr;
            pos = end + 1;
        }
        if (myPassCut)
            break;
        if (!node)
            continue;
        PRM_ParmList *list = node->getParmList();
        if (!list)
            continue;
        int parm = -1, component = -1;
        int nodeId = node->getUniqueId();
        // The component this track drives on the node already, if any.
        const auto place = myTrackPlaces.find(EntryKey{nodeId, sourceId, track});
        if (place != myTrackPlaces.end() && place->second < myEntries.size()) {
            const OP_ExportEntry &e = *myEntries[place->second];
            if (e.active && e.sourceId == sourceId && e.track == track &&
                e.nodeId == nodeId &&
                tokenEquals(node, e.parm, e.component, parmName)) {
                parm = e.parm;
                component = e.component;
            }
        }
        // A name no component of the node has (what a synth's tracks
        // that bind nothing meet at every cook) is answered by the list's
        // own lookup, one step, with no walk of the parameters.
        if (parm < 0 && take() && list->getParmIndexByComponent(parmName, nullptr) < 0)
            continue;
        for (int i = 0; parm < 0 && !myPassCut && i < list->getEntries(); i++) {
            PRM_Template *t = list->getParmPtr(i)->getTemplate();
            if (!t || t->getValueClass() != PRM_TYPE_FLOAT)
                continue;
            // The template's own lookup compares its components' tokens
            // in place, each a step.
            if (!take(size_t(std::max(1, t->getVectorSize()))))
                break;
            const int c = t->findComponent(parmName);
            if (c >= 0) {
                parm = i;
                component = c;
            }
        }
        if (myPassCut)
            break;
        if (parm >= 0)
            exportMatch(node, parm, component, source, track, channels,
                        name, copyMode, count);
    }
    return count;
}

int OP_ExportTable::exportByPattern(OP_Node *source,
                                    const OP_ExportClip *clip,
                                    CH_Collection *channels,
                                    OP_ExportPattern *pattern, int copyMode,
                                    const OP_ExportTargets *targets)
{
    if (!source)
        return 0;
    clearFlags(source);
    myPassCut = false;
    size_t steps = MAX_LOOKUP_STEPS;
    const std::vector<OP_Node *> none;
    const std::vector<OP_Node *> &networks = pattern ? pattern->resolveKept(steps) : none;
    if (steps == 0)
        myPassCut = true;
    OP_Node *const outer = outermost(source);
    // A track's explicit target, when it has one, replaces its name.
    auto exportOne = [&](const char *name, int track, CH_Collection *chans) {
        const char *target = targets ? targets->getTarget(track) : nullptr;
        if (!target)
            return exportName(source, name, track, networks.data(),
                              networks.size(), chans, copyMode, steps);
        if (target[0] == '/')
            return exportName(source, target, track, &outer, 1, chans, copyMode,
                              steps);
        return exportName(source, target, track, networks.data(),
                          networks.size(), chans, copyMode, steps);
    };
    int count = 0;
    if (channels) {
        for (unsigned i = 0; i < channels->getChannelCount() && !myPassCut; i++)
            if (CH_Channel *ch = channels->getChannelAt(i))
                count += exportOne(ch->getName().buffer(), (int)i, channels);
    } else if (clip) {
        for (int i = 0; i < clip->getNumTracks() && !myPassCut; i++)
            if (const OP_ExportTrack *t = clip->getTrack(i))
                count += exportOne(t->getName(), i, nullptr);
    }
    unexportSource(source, 1);
    return count;
}

namespace {

// A listed binding takes a float parameter's existing component.
bool acceptsBinding(const OP_ExportTarget &t)
{
    PRM_ParmList *list = t.node ? t.node->getParmList() : nullptr;
    PRM_Parm *p = list && t.parm >= 0 ? list->getParmPtr(t.parm) : nullptr;
    const PRM_Template *tp = p ? p->getTemplate() : nullptr;
    return tp && tp->getValueClass() == PRM_TYPE_FLOAT && t.component >= 0 &&
           t.component < tp->getVectorSize();
}

} // namespace

int OP_ExportTable::exportListed(OP_Node *source, const OP_ExportClip *clip,
                                 CH_Collection *channels,
                                 OP_ExportPattern *pattern,
                                 OP_ExportList &list)
{
    if (!source)
        return 0;
    clearFlags(source);
    myPassCut = false;
    int count = 0;
    int tracks = clip ? clip->getNumTracks()
                      : channels ? (int)channels->getChannelCount() : 0;
    for (int i = 0; i < tracks; i++) {
        if (list.getKind(i) != 1)
            continue;
        list.resolveTargets(i, source);
        for (int k = 0; k < list.getTargetCount(i); k++) {
            OP_ExportTarget t = list.getTarget(i, k);
            if (acceptsBinding(t))
                count += exportTrack(t.node, t.parm, t.component, source, i,
                                     list.getEnableTrack(i));
        }
    }
    if (pattern && !pattern->getPattern().empty()) {
        size_t steps = MAX_LOOKUP_STEPS;
        const std::vector<OP_Node *> &networks = pattern->resolveKept(steps);
        if (steps == 0)
            myPassCut = true;
        for (int i = 0; i < tracks && !myPassCut; i++) {
            const char *name = nullptr;
            if (clip) {
                const OP_ExportTrack *t = clip->getTrack(i);
                name = t ? t->getName() : nullptr;
            } else if (CH_Channel *ch = channels->getChannelAt((unsigned)i)) {
                name = ch->getName().buffer();
            }
            count += exportName(source, name, i, networks.data(),
                                networks.size(), nullptr, 0, steps);
        }
    }
    unexportSource(source, 1);
    return count;
}

void OP_ExportTable::releaseEntry(OP_ExportEntry &e)
{
    e.sourceId = -1;
    e.previousId = -1;
    e.active = false;
    myActiveCount--;
    myFreeFrom = 0;
    OP_Node *node = OP_Node::lookupNode(e.nodeId);
    PRM_ParmList *list = node ? node->getParmList() : nullptr;
    if (PRM_Parm *p = list ? list->getParmPtr(e.parm) : nullptr) {
        p->setOverride(e.component, -1, nullptr);
        if (p->getValue())
            p->getValue()->setChanged(1);
        markChanged(node, e.parm);
    }
}

void OP_ExportTable::unexportSource(OP_Node *source, int keepFlagged)
{
    if (!myActiveCount)
        return;
    int sid = source ? source->getUniqueId() : -1;
    for (size_t k : currentPlaces(BY_PREVIOUS, sid))
        myEntries[k]->previousId = -1;
    for (size_t k : currentPlaces(BY_SOURCE, sid)) {
        OP_ExportEntry &e = *myEntries[k];
        if (!(keepFlagged && e.flag))
            releaseEntry(e);
    }
}

void OP_ExportTable::unexportBelow(OP_Node *top)
{
    if (!myActiveCount)
        return;
    // The exporters that are top or lie below it, each looked at once;
    // then one walk releases their entries, as releasing each exporter in
    // turn would.
    std::unordered_map<int, bool> below;
    for (auto &e : myEntries) {
        if (!e->active || below.count(e->sourceId))
            continue;
        bool inside = false;
        for (OP_Node *n = OP_Node::lookupNode(e->sourceId); n && !inside; n = n->getParent())
            inside = n == top;
        below[e->sourceId] = inside;
    }
    auto released = [&](int id) {
        const auto found = below.find(id);
        return found != below.end() && found->second;
    };
    for (auto &ep : myEntries) {
        OP_ExportEntry &e = *ep;
        if (!e.active)
            continue;
        if (released(e.previousId))
            e.previousId = -1;
        if (released(e.sourceId))
            releaseEntry(e);
    }
}

void OP_ExportTable::unexportNode(OP_Node *node)
{
    int id = node ? node->getUniqueId() : -1;
    const auto places = myNodePlaces.find(id);
    if (places == myNodePlaces.end())
        return;
    for (size_t k : places->second)
        if (k < myEntries.size() && myEntries[k]->nodeId == id) {
            if (myEntries[k]->active)
                myActiveCount--;
            myEntries[k]->active = false;
            myFreeFrom = 0;
        }
    myNodePlaces.erase(places);
}

OP_Node *OP_ExportTable::previousExporter(OP_Node *source)
{
    int sid = source ? source->getUniqueId() : -1;
    for (size_t k : currentPlaces(BY_SOURCE, sid)) {
        const OP_ExportEntry &e = *myEntries[k];
        if (e.previousId >= 0)
            if (OP_Node *n = OP_Node::lookupNode(e.previousId))
                return n;
    }
    return nullptr;
}

int OP_ExportTable::previousExporters(OP_Node *source,
                                      std::vector<OP_Node *> &list)
{
    int sid = source ? source->getUniqueId() : -1;
    int added = 0;
    for (size_t k : currentPlaces(BY_SOURCE, sid)) {
        const OP_ExportEntry *e = myEntries[k].get();
        if (e->previousId < 0)
            continue;
        OP_Node *n = OP_Node::lookupNode(e->previousId);
        if (!n)
            continue;
        bool seen = false;
        for (OP_Node *m : list)
            seen = seen || m == n;
        if (!seen) {
            list.push_back(n);
            added++;
        }
    }
    return added;
}

const char *OP_ExportTable::describe(OP_Node *source, int track)
{
    int sid = source ? source->getUniqueId() : -1;
    myDescription.clear();
    for (size_t k : currentPlaces(BY_SOURCE, sid)) {
        const OP_ExportEntry *e = myEntries[k].get();
        if (e->track != track)
            continue;
        OP_Node *node = OP_Node::lookupNode(e->nodeId);
        if (!node)
            continue;
        if (!myDescription.empty()) {
            myDescription += "...";
            break;
        }
        UT_String path, token;
        node->getFullPath(path);
        PRM_Parm *p = node->getParmList()
                          ? node->getParmList()->getParmPtr(e->parm)
                          : nullptr;
        if (p && p->getTemplate())
            p->getTemplate()->getComponentToken(token, e->component);
        myDescription = std::string(path.buffer() ? path.buffer() : "") +
                        "/" + (token.buffer() ? token.buffer() : "");
    }
    return myDescription.c_str();
}

void OP_ExportTable::drivenTracks(OP_Node *source,
                                 std::vector<char> &driven) const
{
    std::fill(driven.begin(), driven.end(), 0);
    const int sid = source ? source->getUniqueId() : -1;
    for (size_t k : currentPlaces(BY_SOURCE, sid)) {
        const OP_ExportEntry &e = *myEntries[k];
        if (e.track >= 0 && size_t(e.track) < driven.size() &&
            !driven[size_t(e.track)] && OP_Node::lookupNode(e.nodeId))
            driven[size_t(e.track)] = 1;
    }
}

std::vector<std::pair<int, int>> OP_ExportTable::takeChangedNodes()
{
    std::vector<std::pair<int, int>> out;
    std::lock_guard<std::mutex> hold(myChangedLock);
    out.swap(myChanged);
    return out;
}

void OP_ExportTable::notifyChangedNodes()
{
    // The changes are taken out first (a node told of its change may mark
    // more for the next round); the two lists trade storage.
    std::vector<std::pair<int, int>> changed;
    {
        std::lock_guard<std::mutex> hold(myChangedLock);
        changed.swap(mySpare);
        changed.swap(myChanged);
    }
    for (auto &c : changed)
        if (OP_Node *n = OP_Node::lookupNode(c.first))
            n->opChanged(OP_PARM_CHANGED, c.second);
    changed.clear();
    std::lock_guard<std::mutex> hold(myChangedLock);
    if (changed.capacity() > mySpare.capacity())
        mySpare.swap(changed);
}
