// The commands that list nodes (opls), walk their dependencies (opdepend),
// set their flags (opset) and cook them over a range of frames (opcook).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_CommandArgs.h"
#include "op/OP_Commands.h"
#include "op/OP_Context.h"
#include "op/OP_IndirectInput.h"
#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "util/UT_NumberString.h"

namespace {

using opcmd::currentNetwork;

OP_Node *findNode(const char *path)
{
    OP_Node *net = currentNetwork();
    return net && path ? net->findNode(path) : nullptr;
}

// ---------------------------------------------------------------------
// opls

struct ListOptions {
    bool all, longForm, recursive;
};

void writeEntry(std::ostream &os, OP_Node *n, const ListOptions &o)
{
    if (!n->getExposed() && !o.all)
        return;
    if (!o.longForm) {
        os << n->getName().buffer() << "\n";
        return;
    }
    char lock = n->getLock() == OP_HARD_LOCK   ? 'L'
                : n->getLock() == OP_SOFT_LOCK ? 'l'
                                               : '-';
    std::string name = n->getName().buffer() ? n->getName().buffer() : "";
    if (n->nChildren() > 0)
        name += " (" + std::to_string(n->nChildren()) + ")";
    char line[64];
    std::snprintf(line, sizeof(line), "%c%c%c%c%c%c%c%c ",
                  n->getDisplay() ? 'd' : '-', n->getRender() ? 'r' : '-',
                  n->getTemplate() ? 't' : '-', lock,
                  n->getExposed() ? 'e' : 'h', n->getBypass() ? 'b' : '-',
                  n->getCurrent() ? 'c' : '-', n->getPicked() ? 's' : '-');
    os << line << name;
    for (size_t i = name.size(); i < 30; i++)
        os << ' ';
    os << "\n";
}

void listChildren(std::ostream &os, OP_Node *n, bool heading,
                  const ListOptions &o)
{
    if (heading) {
        UT_String path;
        n->getFullPath(path);
        os << "\n" << (path.buffer() ? path.buffer() : "") << ":\n";
    }
    for (int i = 0; i < n->nChildren(); i++)
        if (OP_Node *c = n->getChild(i))
            writeEntry(os, c, o);
    if (o.recursive)
        for (int i = 0; i < n->nChildren(); i++)
            if (OP_Node *c = n->getChild(i))
                if (c->nChildren() > 0)
                    listChildren(os, c, true, o);
}

void cmdOpls(CMD_Args &args)
{
    ListOptions o{args.found('a') != 0, args.found('l') != 0,
                  args.found('R') != 0};
    bool hadArgs = args.argc() > 1;
    OP_CommandWords words;
    int n;
    if (hadArgs) {
        n = OPexpandCommandArgs(currentNetwork(), args, words);
        if (n == 0) {
            args.showUsage();
            return;
        }
    } else {
        words.append(args.argv(0));
        words.append(".");
        n = 2;
    }
    std::ostream &os = args.out();
    for (int i = 1; i < n; i++) {
        OP_Node *node = findNode(words[i]);
        if (!node) {
            args.err() << "\nError:  Cannot find " << words[i] << "\n";
            continue;
        }
        if (!node->getExposed() && !o.all)
            continue;
        if (args.found('d')) {
            writeEntry(os, node, o);
        } else if (node->nChildren() == 0) {
            if (hadArgs)
                writeEntry(os, node, o);
        } else {
            listChildren(os, node, !(n == 2 && !o.recursive), o);
        }
    }
    os.flush();
}

// ---------------------------------------------------------------------
// opdepend

// The dependency walk: depth first, a node's inputs in input order, then
// its extra inputs, then its outputs, each node once. The walk keeps its
// own stack, so a chain as long as a synth may build does not run the
// program out of stack, and its visited set answers in constant time.
struct DependWalk {
    std::ostream *os;
    // Any depth is walked without -l; with it, a node deeper than the limit
    // is skipped (a negative limit skips the start node too).
    bool limited;
    int limit;
    bool names, extra, inputs, indirects, outputs, pick, silent;
    OP_Node *start;
    std::unordered_set<int> visited;

    void print(OP_Node *n)
    {
        if (silent)
            return;
        if (names) {
            *os << n->getName().buffer() << std::endl;
        } else {
            UT_String path;
            n->getFullPath(path);
            *os << (path.buffer() ? path.buffer() : "") << std::endl;
        }
    }

    // One step left to take: a node to visit at a depth, or the number of
    // the indirect input feeding an empty input slot to print.
    struct Step {
        OP_Node *node;
        int depth;
        int indirect;
    };

    void walk(OP_Node *first, int firstDepth)
    {
        std::vector<Step> todo{{first, firstDepth, -1}};
        std::vector<Step> next;
        while (!todo.empty()) {
            const Step step = todo.back();
            todo.pop_back();
            // The depth limit holds for an empty slot as for a node.
            if (limited && step.depth > limit)
                continue;
            if (!step.node) {
                if (!silent)
                    *os << step.indirect << std::endl;
                continue;
            }
            OP_Node *n = step.node;
            if (!visited.insert(n->getUniqueId()).second)
                continue;
            if (pick)
                n->setPicked(1);
            if (n != start)
                print(n);
            // The steps of this node in the order they are taken, then onto
            // the stack last first.
            next.clear();
            const int depth = step.depth + 1;
            if (inputs || indirects) {
                for (int i = 0; i < n->nInputs(); i++) {
                    if (OP_Node *in = n->getInput(i)) {
                        next.push_back({in, depth, -1});
                    } else if (indirects) {
                        OP_Input *slot = n->getInputObject(i, 0);
                        OP_IndirectInput *ind = slot ? slot->getIndirect() : nullptr;
                        if (ind)
                            next.push_back({nullptr, depth, ind->getInputIndex()});
                    }
                }
            }
            if (extra)
                for (int i = 0; i < n->nExtraInputs(); i++)
                    if (OP_Node *x = n->getExtraInputNode(i))
                        next.push_back({x, depth, -1});
            if (outputs)
                for (OP_Node *o : n->getOutputs())
                    if (o)
                        next.push_back({o, depth, -1});
            todo.insert(todo.end(), next.rbegin(), next.rend());
        }
    }
};

bool isInteger(const char *w)
{
    if (!w)
        return false;
    while (*w == '-' || *w == '+')
        w++;
    if (!*w)
        return false;
    for (; *w; w++)
        if (!std::isdigit((unsigned char)*w))
            return false;
    return true;
}

void cmdOpdepend(CMD_Args &args)
{
    OP_CommandWords words;
    int n = OPexpandCommandArgs(currentNetwork(), args, words);
    if (n != 2) {
        args.showUsage();
        return;
    }
    const char *word = words[1];
    OP_Node *net = currentNetwork();
    OP_Node *node = findNode(word);
    OP_IndirectInput *indirect = nullptr;
    if (!node && isInteger(word) && net && net->isSubnetOfFamily() &&
        net->isNetwork())
        indirect = static_cast<OP_Network *>(net)->getIndirectInput(
            UTleadingInt(word));
    if (!node && !indirect) {
        args.err() << "\nError:  Cannot find " << word << "\n";
        return;
    }
    DependWalk w;
    w.os = &args.out();
    w.limited = args.found('l') != 0;
    w.limit = w.limited ? UTleadingInt(args.argp('l')) : 0;
    w.names = args.found('b') != 0;
    w.extra = args.found('e') != 0;
    w.inputs = args.found('i') != 0;
    w.indirects = args.found('I') != 0;
    w.outputs = args.found('o') != 0;
    w.pick = args.found('p') != 0;
    w.silent = args.found('s') != 0;
    if (!w.extra && !w.inputs && !w.outputs && !w.pick && !w.silent &&
        !w.indirects)
        w.extra = w.inputs = w.outputs = true;
    w.start = node;
    if (node) {
        if (w.pick && node->getParent()) {
            OP_Network *parent = node->getParent();
            for (int i = 0; i < parent->nChildren(); i++)
                if (OP_Node *c = parent->getChild(i))
                    c->setPicked(0);
        }
        w.walk(node, 0);
    } else if (w.outputs) {
        std::vector<OP_Node *> outs = indirect->getOutputs();
        for (int i = (int)outs.size() - 1; i >= 0; i--) {
            w.start = nullptr;
            w.walk(outs[i], 1);
        }
    }
}

// ---------------------------------------------------------------------
// opset

void (*theFamilySwitch)(OP_Node *, int) = nullptr;

int onOff(const char *v) { return v && std::strcmp(v, "on") == 0; }

void cmdOpset(CMD_Args &args)
{
    OP_CommandWords words;
    int n = OPexpandCommandArgs(currentNetwork(), args, words);
    if (n < 2) {
        args.showUsage();
        return;
    }
    bool quiet = args.found('q') != 0;
    static const char flagLetters[] = "derbtpsucC";
    bool anyFlag = args.found('l') || args.found('x');
    for (const char *c = flagLetters; *c; c++)
        anyFlag = anyFlag || args.found(*c);
    OP_Node *root = OPgetRootNode();
    for (int i = 1; i < n; i++) {
        OP_Node *node = findNode(words[i]);
        if (!node) {
            if (!quiet)
                args.err() << "Can't find " << words[i] << std::endl;
            continue;
        }
        if (!node->getParent() || node->getParent() == root) {
            if (!quiet)
                args.err() << "Can't modify " << words[i] << std::endl;
            continue;
        }
        if (const char *letters = node->flags().myOpLetters)
            for (const char *l = letters; *l; l++)
                if (args.found(*l))
                    node->setFlag(*l, onOff(args.argp(*l)));
        if (!anyFlag)
            continue;
        node->setParmsChanged();
        auto flag = [&](char c, int (OP_Node::*set)(int)) {
            if (args.found(c))
                (node->*set)(onOff(args.argp(c)));
        };
        flag('d', &OP_Node::setDisplay);
        flag('r', &OP_Node::setRender);
        flag('t', &OP_Node::setTemplate);
        flag('b', &OP_Node::setBypass);
        flag('e', &OP_Node::setExposed);
        if (args.found('l')) {
            const char *v = args.argp('l');
            int lock = OP_UNLOCKED;
            if (v && (!std::strcmp(v, "on") || !std::strcmp(v, "hard")))
                lock = OP_HARD_LOCK;
            else if (v && !std::strcmp(v, "soft"))
                lock = OP_SOFT_LOCK;
            if (lock != node->getLock())
                node->setLock(lock);
        }
        flag('p', &OP_Node::setPicked);
        flag('s', &OP_Node::setSaveData);
        flag('u', &OP_Node::setUnload);
        flag('C', &OP_Node::setCurrent);
        flag('c', &OP_Node::setCompress);
        if (args.found('x') && theFamilySwitch)
            theFamilySwitch(node, onOff(args.argp('x')));
    }
}

// ---------------------------------------------------------------------
// opcook

void cmdOpcook(CMD_Args &args)
{
    bool recooked = false;
    OP_Node *root = OPgetRootNode();
    if (root && (root->flags().word & OP_FLAG_INTERRUPTED)) {
        root->clearInterruptMarks();
        args.out() << "Re-cooking interrupted OPs\n";
        recooked = true;
    }
    OP_CommandWords words;
    int n = OPexpandCommandArgs(currentNetwork(), args, words);
    std::vector<int> nodes;
    for (int i = 1; i < n; i++) {
        if (OP_Node *node = findNode(words[i]))
            nodes.push_back(node->getUniqueId());
        else
            args.err() << "opcook: can't find " << words[i] << "\n";
    }
    if (nodes.empty()) {
        if (!recooked)
            args.showUsage();
        return;
    }
    CMD_Manager *mgr = CMDgetManager();
    float start = 1, end = 1, step = 1;
    if (mgr)
        mgr->getFrameRange(args, 'f', 'i', start, end, step);
    if (step == 0)
        step = 1;
    float fps = mgr ? mgr->getFramesPerSecond() : 24.0f;
    bool verbose = args.found('v') != 0;
    // The frames run from the start by the increment while the frame is at
    // most the end, the increment added to the frame as the frames are
    // stepped. Two of those steps would never end, so they depart: past
    // 2^24 a float frame stepped by 1 stops moving, and from there the
    // frames are counted from the last one that moved (a long range then
    // stops when the run's budget is used up; a synth can ask for any
    // range); a single frame stepped below zero never passes its end, so it
    // is cooked once. Counted steps that leave the frame where it is are
    // passed over to the first that moves it (an increment too small to
    // move even the count ends the frames), and every frame is one
    // iteration of the run's budget: a trusted run has no time budget, and
    // a range of tiny increments would otherwise cook without end.
    float frame = start;
    double counted = start;
    bool stuck = false;
    while (frame <= end) {
        if (mgr && !mgr->countIteration())
            break;
        float time = fps != 0.0f ? (frame - 1.0f) / fps : 0.0f;
        if (mgr)
            mgr->startFrame();
        if (verbose)
            args.out() << "Cooking frame:  " << frame << std::endl;
        for (int id : nodes) {
            // A cook may delete nodes: each is looked up again.
            OP_Node *node = OP_Node::lookupNode(id);
            if (!node)
                continue;
            if (verbose && nodes.size() > 1)
                args.out() << "  " << node->getName().buffer() << std::endl;
            OP_Context ctx(time);
            ctx.type = node->getDataKind();
            if (args.found('F'))
                node->opChanged(OP_PARM_CHANNELS, -1);
            node->cook(ctx);
            node->stealGlobalErrors();
            if (node->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                args.err() << "Error cooking " << node->getName().buffer()
                           << std::endl;
        }
        if (step < 0)
            break;
        if (!stuck) {
            const float next = frame + step;
            if (next != frame) {
                frame = next;
                continue;
            }
            stuck = true;
            counted = frame;
        }
        const double next = counted + step;
        if (next == counted)
            break;
        counted = next;
        if ((float)counted == frame) {
            const double up = std::nextafter(frame, INFINITY);
            counted += std::ceil((up - counted) / step) * step;
            if ((float)counted == frame)
                counted = up;
        }
        if (counted > end)
            break;
        frame = (float)counted;
    }
}

} // namespace

void OPsetFamilySwitchHook(OP_FamilySwitchHook fn) { theFamilySwitch = fn; }
OP_FamilySwitchHook OPgetFamilySwitchHook() { return theFamilySwitch; }

void OPinstallListCommands(CMD_Manager &mgr)
{
    if (mgr.findCommand("opdepend", 1) >= 0)
        return;
    mgr.installCommand("opls", "adlR", cmdOpls, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opcook", "Ff::i:v", cmdOpcook, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opset", "d:e:r:b:a:o:t:l:p:qs:u:c:C:x:", cmdOpset,
                       CMD_SYNTH_ALLOWED);
    mgr.installCommand("opdepend", "beiIol:ps", cmdOpdepend, CMD_SYNTH_ALLOWED);
}
