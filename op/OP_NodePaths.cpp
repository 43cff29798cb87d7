// Pattern walks over node paths: node lists, channels, and node resets.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "math/UT_Matrix4.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_ParmChannel.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"

namespace {

// What one pattern walk may examine: children matched against a component,
// nodes reached and channels looked at. Components that climb back (".."
// after a wildcard) make a walk revisit a network once for every child it
// matched, so a pattern of a few dozen characters could otherwise ask for
// more matches than there are atoms; past this many steps the walk ends
// with what it found so far and says so.
const size_t theMaxWalkSteps = 20 * size_t(OP_DEFAULT_NODE_BUDGET);

struct WalkSteps {
    size_t left = theMaxWalkSteps;
    bool over = false;
    // Counts n steps; false once the walk has used its steps.
    bool take(size_t n)
    {
        if (over)
            return false;
        if (n > left) {
            left = 0;
            over = true;
            return false;
        }
        left -= n;
        return true;
    }
};

// Calls fn with each child of node matching one path component: an exact
// name first, else "@group" members (networks only), else a wildcard
// pattern list. No list is made, and the last component is looked up where
// it stands in the path, so expanding a pattern on every cook makes no heap
// call, however long the node's name.
template <class Fn>
void matchComponent(OP_Node *node, std::string_view comp, WalkSteps &steps,
                    Fn &&fn)
{
    if (comp.empty() || !steps.take(1))
        return;
    // The component as a terminated text, for the lookups that take one;
    // copied only when it is not the end of the path.
    std::string copy;
    auto text = [&]() -> const char * {
        if (comp.data()[comp.size()] == '\0')
            return comp.data();
        copy.assign(comp.data(), comp.size());
        return copy.c_str();
    };
    if (comp[0] == '@') {
        if (!node->isNetwork())
            return;
        OP_Network *net = static_cast<OP_Network *>(node);
        OP_Group *g = net->findGroup(text() + 1);
        if (g)
            for (int i = 0; i < net->nChildren() && steps.take(1); i++)
                if (g->contains(net->getChild(i)))
                    fn(net->getChild(i));
        return;
    }
    if (OP_Node *exact = node->findChild(text())) {
        fn(exact);
        return;
    }
    // Each child costs a step, and a step more for every
    // OP_PATH_CHARS_PER_STEP characters its match compared: a long
    // wildcard pattern against long names costs the product of their
    // lengths, and would otherwise take seconds within a few steps.
    const char *pattern = text();
    for (int i = 0; i < node->nChildren() && steps.take(1); i++) {
        OP_Node *c = node->getChild(i);
        if (!c)
            continue;
        size_t work = 0;
        // The match stops once it has compared more than the steps left.
        const size_t cap = steps.left > SIZE_MAX / OP_PATH_CHARS_PER_STEP
                               ? SIZE_MAX
                               : (steps.left + 1) * OP_PATH_CHARS_PER_STEP;
        const int hit = UTmultiMatch(c->getName().buffer(), pattern, 1, ", ",
                                     nullptr, &work, cap);
        if (!steps.take(work / OP_PATH_CHARS_PER_STEP))
            return;
        if (hit)
            fn(c);
    }
}

OP_Node *rootOf(OP_Node *n)
{
    while (n->getParent())
        n = n->getParent();
    return n;
}

// leaf is the rest of the path (terminated); prefix the path text of the
// node reached, or null when the caller keeps no text.
typedef void (*LeafFn)(OP_Node *node, const char *leaf,
                       const std::string *prefix, WalkSteps &steps,
                       void *data);

// Walks path components from node; calls fn at the last component with
// the node reached and the leaf text. The prefix texts are built only
// when prefix is given.
void walk(OP_Node *node, const char *path, const std::string *prefix,
          LeafFn fn, void *data, WalkSteps &steps, int depth)
{
    if (!node || depth > 256 || !steps.take(1))
        return;
    const char *slash = strchr(path, '/');
    if (!slash) {
        fn(node, path, prefix, steps, data);
        return;
    }
    const std::string_view comp(path, size_t(slash - path));
    while (*slash == '/')
        slash++;
    if (comp == "..") {
        if (!prefix) {
            walk(node->getParent(), slash, nullptr, fn, data, steps,
                 depth + 1);
            return;
        }
        const std::string next = *prefix + "../";
        walk(node->getParent(), slash, &next, fn, data, steps, depth + 1);
        return;
    }
    matchComponent(node, comp, steps, [&](OP_Node *c) {
        if (!prefix) {
            walk(c, slash, nullptr, fn, data, steps, depth + 1);
            return;
        }
        const std::string next = *prefix + c->getName().buffer() + "/";
        walk(c, slash, &next, fn, data, steps, depth + 1);
    });
}

const char *startOf(OP_Node *&node, const char *path, std::string &prefix,
                    const std::string &absPrefix, bool skipDotSlash)
{
    if (!strncmp(path, "op:/", 4))
        path += 4;
    if (*path == '/') {
        node = rootOf(node);
        while (*path == '/')
            path++;
        prefix = absPrefix;
    }
    if (skipDotSlash && !strncmp(path, "./", 2))
        path += 2;
    return path;
}

// A walk reads its pattern whole (components cut out, looked up and
// matched): a long pattern costs steps by its length, so that one tried
// again for each of many words stays within the steps they share. False
// when the steps run out.
bool takeReading(const char *pattern, WalkSteps &steps)
{
    return steps.take(std::strlen(pattern) / OP_PATH_CHARS_PER_STEP);
}

// The walk of the channel and parameter operations: "./" skipped, an
// empty rest names no leaf.
void walkToLeaves(OP_Node *start, const char *pattern, LeafFn fn, void *data,
                  WalkSteps &steps)
{
    if (!takeReading(pattern, steps))
        return;
    std::string p;
    const char *rest = startOf(start, pattern, p, "", true);
    if (*rest)
        walk(start, rest, nullptr, fn, data, steps, 0);
}


struct NodeCollect {
    UT_PtrArray *nodes;
    std::string *out;
    // The text stays within room bytes; the matches past it are counted
    // and cut is raised.
    size_t room;
    int matches;
    bool cut;
};

void nodeLeaf(OP_Node *node, const char *leaf, const std::string *prefix,
              WalkSteps &steps, void *data)
{
    NodeCollect *c = static_cast<NodeCollect *>(data);
    auto add = [&](OP_Node *n, const char *label) {
        c->matches++;
        if (c->nodes)
            c->nodes->append(n);
        if (!prefix || !c->out || c->cut)
            return;
        const size_t length = prefix->size() + std::strlen(label);
        if (c->out->size() > c->room ||
            length > c->room - c->out->size()) {
            c->cut = true;
            return;
        }
        *c->out += *prefix;
        *c->out += label;
    };
    if (!strcmp(leaf, ".")) {
        add(node, ".");
        return;
    }
    if (!strcmp(leaf, "..")) {
        if (node->getParent())
            add(node->getParent(), "..");
        return;
    }
    matchComponent(node, leaf, steps,
                   [&](OP_Node *m) { add(m, m->getName().buffer()); });
}

} // namespace

namespace {

int collectNodes(OP_Node *start, const char *pattern, std::string *out,
                 size_t room, UT_PtrArray *nodes, const char *prefix,
                 bool *cut, size_t *stepsLeft = nullptr)
{
    if (cut)
        *cut = false;
    if (!pattern)
        return 0;
    std::string pre = prefix ? prefix : "";
    std::string p = pre;
    const char *rest = startOf(start, pattern, p, pre + "/", false);
    NodeCollect c{nodes, out, room, 0, false};
    WalkSteps steps;
    if (stepsLeft && *stepsLeft < steps.left)
        steps.left = *stepsLeft;
    if (*rest && takeReading(rest, steps))
        walk(start, rest, out ? &p : nullptr, nodeLeaf, &c, steps, 0);
    if (stepsLeft)
        *stepsLeft = steps.left;
    if (cut)
        *cut = c.cut || steps.over;
    return c.matches;
}

} // namespace

void OP_Node::expandNodePattern(const char *pattern, UT_String *text,
                                UT_PtrArray *nodes, const char *prefix,
                                size_t *stepsLeft)
{
    std::string out = text && text->buffer() ? text->buffer() : "";
    collectNodes(this, pattern, text ? &out : nullptr, std::string::npos,
                 nodes, prefix, nullptr, stepsLeft);
    if (text)
        text->assign(out.c_str());
}

int OP_Node::expandNodePatternText(const char *pattern, std::string &out,
                                   size_t room, const char *prefix,
                                   bool &cut)
{
    return collectNodes(this, pattern, &out, room, nullptr, prefix, &cut);
}

int OP_Node::expandNodePatternArgs(std::vector<char *> &args, UT_String &text,
                                   const char *pattern, size_t room,
                                   size_t maxWords)
{
    args.assign(1, nullptr);
    text.assign("");
    if (!pattern)
        return 0;
    // Every match is counted, those past the room too, so that too many
    // names are refused before the text is split.
    std::string out;
    bool cut = false;
    const int matches = expandNodePatternText(pattern, out, room, " ", cut);
    if (matches > 0 && size_t(matches) > maxWords)
        return OP_PATTERN_ARGS_TOO_MANY;
    if (cut)
        return OP_PATTERN_ARGS_TOO_LONG;
    if (out.empty())
        return 0;
    text.assign(out.c_str());
    // At most maxWords words and the null that ends them.
    args.assign(maxWords + 1, nullptr);
    const int n = text.parseArgs(args.data(), int(args.size()));
    if (n < 0) {
        args.assign(1, nullptr);
        return OP_PATTERN_ARGS_TOO_MANY;
    }
    args.resize(size_t(n) + 1);
    return n;
}

namespace {
struct ChannelCollect {
    UT_PtrArray *channels;
    OP_Node *dependent;
    int count;
};

void channelLeaf(OP_Node *node, const char *leaf, const std::string *,
                 WalkSteps &steps, void *data)
{
    ChannelCollect *c = static_cast<ChannelCollect *>(data);
    CH_Collection *col = node->getChannels();
    if (!col || !steps.take(col->getChannelCount()))
        return;
    // A step more for every OP_PATH_CHARS_PER_STEP characters the names
    // compared, as for the children of a path: the search stops where the
    // walk's steps end.
    UT_PtrArray found;
    size_t work = 0;
    const size_t limit = steps.left > SIZE_MAX / OP_PATH_CHARS_PER_STEP
                             ? SIZE_MAX
                             : steps.left * OP_PATH_CHARS_PER_STEP;
    col->findChannels(found, leaf, &work, limit);
    if (!steps.take(work / OP_PATH_CHARS_PER_STEP))
        return;
    for (unsigned i = 0; i < found.count(); i++)
        c->channels->append(found[i]);
    c->count += (int)found.count();
    if (!c->dependent)
        return;
    PRM_ParmList *list = node->getParmList();
    for (unsigned i = found.count(); i-- > 0;) {
        CH_Channel *ch = (CH_Channel *)found[i];
        int component = 0;
        int index = list ? list->getParmIndexByComponent(
                               ch->getName().buffer(), &component)
                         : -1;
        // Only an animated parameter's component carries a channel: a
        // channel named as a text or toggle parameter is a channel of its
        // own, and a reference of that parameter would never hear it change.
        PRM_Parm *parm = index >= 0 ? list->getParmPtr(index) : nullptr;
        PRM_Template *t = parm ? parm->getTemplate() : nullptr;
        if (!t || t->getValueClass() != PRM_TYPE_FLOAT)
            index = -1;
        if (index >= 0)
            c->dependent->addParmReference(node, index, -1);
        else
            c->dependent->addChannelReference(node, ch, -1);
    }
}

struct TextCollect {
    std::string out;
};

void channelTextLeaf(OP_Node *node, const char *leaf,
                     const std::string *prefix, WalkSteps &steps, void *data)
{
    TextCollect *t = static_cast<TextCollect *>(data);
    CH_Collection *col = node->getChannels();
    if (!col || !steps.take(col->getChannelCount()))
        return;
    if (leaf[0] == '@') {
        // The channels of every channel group whose name matches, each by
        // its full path.
        UT_PtrArray found;
        size_t work = 0;
        const size_t limit = steps.left > SIZE_MAX / OP_PATH_CHARS_PER_STEP
                                 ? SIZE_MAX
                                 : steps.left * OP_PATH_CHARS_PER_STEP;
        col->findChannels(found, leaf, &work, limit);
        if (!steps.take(work / OP_PATH_CHARS_PER_STEP))
            return;
        for (unsigned i = 0; i < found.count(); i++) {
            CH_Channel *ch = (CH_Channel *)found[i];
            UT_String path;
            if (CH_Collection *owner = ch->getCollection())
                owner->getChannelPath(ch, path);
            t->out += " ";
            t->out += path.buffer() ? path.buffer() : "";
        }
        return;
    }
    // A step more for every OP_PATH_CHARS_PER_STEP characters a match
    // compared, as for the children of a path.
    for (unsigned i = 0; i < col->getChannelCount(); i++) {
        CH_Channel *ch = col->getChannelAt(i);
        size_t work = 0;
        const int hit = UTmultiMatch(ch->getName().buffer() ? ch->getName().buffer() : "", leaf,
                                     1, ", ", nullptr, &work);
        if (!steps.take(work / OP_PATH_CHARS_PER_STEP))
            return;
        if (hit)
            t->out += (prefix ? *prefix : std::string()) + ch->getName().buffer();
    }
}
} // namespace

int OP_Node::findChannels(const char *pattern, UT_PtrArray &channels,
                          OP_Node *dependent, size_t *stepsLeft)
{
    if (!pattern)
        return 0;
    ChannelCollect c{&channels, dependent, 0};
    WalkSteps steps;
    if (stepsLeft && *stepsLeft < steps.left)
        steps.left = *stepsLeft;
    walkToLeaves(this, pattern, channelLeaf, &c, steps);
    if (stepsLeft)
        *stepsLeft = steps.left;
    return c.count;
}

void OP_Node::expandChannelPattern(const char *pattern, UT_String &text,
                                   const char *prefix)
{
    if (!pattern)
        return;
    std::string pre = prefix ? prefix : "";
    OP_Node *start = this;
    std::string p = pre;
    // Only an absolute pattern names the root when nothing follows its
    // slashes; an empty rest of a relative one names nothing.
    const bool absolute = pattern[strncmp(pattern, "op:/", 4) ? 0 : 4] == '/';
    const char *rest = startOf(start, pattern, p, pre + "/", true);
    TextCollect t;
    WalkSteps steps;
    if (!*rest) {
        if (absolute)
            t.out = " /";
    } else {
        walk(start, rest, &p, channelTextLeaf, &t, steps, 0);
    }
    std::string all = text.buffer() ? text.buffer() : "";
    all += t.out;
    text.assign(all.c_str());
}

namespace {
struct ParmChannelCollect {
    std::vector<OP_ParmChannel> *records;
    OP_Node *dependent;
    int withChannels;
    int count;
};

void parmChannelLeaf(OP_Node *node, const char *leaf, const std::string *,
                     WalkSteps &steps, void *data)
{
    ParmChannelCollect *c = static_cast<ParmChannelCollect *>(data);
    PRM_ParmList *list = node->getParmList();
    if (!list || !steps.take(size_t(list->getEntries())))
        return;
    for (int i = 0; i < list->getEntries(); i++) {
        PRM_Parm *parm = list->getParmPtr(i);
        PRM_Template *t = parm ? parm->getTemplate() : nullptr;
        PRM_Value *value = parm ? parm->getValue() : nullptr;
        // Every component of an animated parameter can carry a channel,
        // whether or not it has one yet.
        if (!t || !value || t->getValueClass() != PRM_TYPE_FLOAT)
            continue;
        bool matched = false;
        for (int k = 0; k < t->getVectorSize(); k++) {
            UT_String token;
            t->getComponentToken(token, k);
            if (!token.buffer())
                continue;
            size_t work = 0;
            const int hit = UTmultiMatch(token.buffer(), leaf, 1, ", ", nullptr, &work);
            if (!steps.take(work / OP_PATH_CHARS_PER_STEP))
                break;
            if (!hit)
                continue;
            OP_ParmChannel r;
            r.channel = c->withChannels ? value->getChannel(k) : nullptr;
            r.name = token.buffer();
            r.node = node;
            r.nodeId = node->getUniqueId();
            r.parm = i;
            r.component = k;
            c->records->push_back(std::move(r));
            c->count++;
            matched = true;
        }
        if (matched && c->dependent)
            c->dependent->addParmReference(node, i, -1);
        if (steps.over)
            return;
    }
}
} // namespace

int OP_Node::findParmChannels(const char *pattern, int,
                              std::vector<OP_ParmChannel> &records,
                              OP_Node *dependent, int withChannels,
                              size_t *stepsLeft)
{
    if (!pattern)
        return 0;
    ParmChannelCollect c{&records, dependent, withChannels, 0};
    WalkSteps steps;
    if (stepsLeft && *stepsLeft < steps.left)
        steps.left = *stepsLeft;
    walkToLeaves(this, pattern, parmChannelLeaf, &c, steps);
    if (stepsLeft)
        *stepsLeft = steps.left;
    return c.count;
}

int OP_Node::getAllChannels(UT_PtrArray &channels, int scopedOnly)
{
    int n = 0;
    if (CH_Collection *col = getChannels())
        for (unsigned i = 0; i < col->getChannelCount(); i++) {
            CH_Channel *ch = col->getChannelAt(i);
            if (!scopedOnly || ch->isScoped()) {
                channels.append(ch);
                n++;
            }
        }
    for (int i = 0; i < nChildren(); i++)
        if (OP_Node *c = getChild(i))
            n += c->getAllChannels(channels, scopedOnly);
    return n;
}

CH_Channel *OP_Node::findChannel(const char *path)
{
    if (!path || !getChannels())
        return nullptr;
    if (!strncmp(path, "op:/", 4))
        path += 4;
    return getChannels()->findChannel(path);
}

void OP_Node::clearAll()
{
    myFlags = OP_NodeFlags();
    myFlags.word = OP_FLAG_EXPOSED;
    myFlags.modified = 0;
    destroyCookedData();
    UTgetErrorManager()->clearErrors();
    getErrorManager().clearErrors();
    deleteExtraInputs();
    deleteInputs();
    myComment.assign("");
    opChanged(OP_INPUT_REFERENCE, -1);
}

const UT_DMatrix4 &OP_Node::getWorldTransform(OP_Context &)
{
    // Built on first use and shared by every node that is not an object.
    static const UT_DMatrix4 identity = [] {
        UT_DMatrix4 m;
        m.identity();
        return m;
    }();
    return identity;
}

const UT_DMatrix4 &OP_Node::getInverseWorldTransform(OP_Context &ctx)
{
    return OP_Node::getWorldTransform(ctx);
}

int OP_Node::getRelativeTransform(OP_Node *, UT_Matrix4 &, OP_Context &)
{
    return 0;
}
