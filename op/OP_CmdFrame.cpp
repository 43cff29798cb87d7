// Frame and group commands: the project's time base and playback settings,
// channel groups, node groups of the current network, finding and
// rewriting references, refreshing, errors and recooks of every node,
// operator statistics, and printing or viewing files.
#include "op/OP_CommandsB.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Group.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_Group.h"
#include "op/OP_OperatorType.h"
#include "sys/SYS_Process.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_NumberString.h"

using namespace opcmd;

namespace {

void defaultViewFile(const char *path)
{
    // The desktop's opener, started on its own and never waited for.
    std::string file = path ? path : "";
    // The path is a single element of the argument list, so blanks in it need no quoting. Both
    // strings are handed over as writable pointers: file is a local copy that stays alive until
    // the call returns.
    char *argv[] = {const_cast<char *>("xdg-open"), &file[0], nullptr};
    SYS_SpawnOptions opts;
    // The opener gets null streams, so it neither reads the program's input nor writes into its
    // output.
    opts.stdinFd = SYS_STREAM_NULL;
    opts.stdoutFd = SYS_STREAM_NULL;
    opts.stderrFd = SYS_STREAM_NULL;
    opts.detached = true;
    long pid = SYSspawn(argv, opts);
    // A finished child must be collected or it would remain as a zombie. When the start fails
    // there is no child, and the command ends without a message.
    if (pid > 0)
        SYSreapInBackground(pid);
}

// Holds the handler in a static that is set up at the first call, so it is ready however early
// another part of the program asks for it. Returning a reference lets the setter assign through
// it. It is never null, because OPsetViewFileHandler puts the default in place of null.
OP_ViewFileFn &viewFileFn()
{
    static OP_ViewFileFn fn = defaultViewFile;
    return fn;
}

// Works like viewFileFn but starts out null, so callers must test it before they call it.
OP_TextureFlushFn &textureFlushFn()
{
    static OP_TextureFlushFn fn = nullptr;
    return fn;
}

// Walks every node from the root; children of networks from the last to
// the first. Node-first visits a node before its children.
void walkNodeFirst(OP_Node *node, const std::function<void(OP_Node *)> &fn)
{
    // Goes through the live tree, so fn must not add or delete nodes. Commands that change nodes
    // use this walk just to collect identifiers and do their work afterwards.
    fn(node);
    if (node->isNetwork())
        for (int i = node->nChildren() - 1; i >= 0; i--)
            if (OP_Node *c = node->getChild(i))
                walkNodeFirst(c, fn);
}

// The identifiers of the nodes in a children-first walk, so that a visit
// that changes the tree does not disturb the walk.
void collectChildrenFirst(OP_Node *node, std::vector<int> &ids)
{
    // The children's identifiers are stored before the node's own, which gives the order of the
    // walk.
    if (node->isNetwork())
        for (int i = node->nChildren() - 1; i >= 0; i--)
            if (OP_Node *c = node->getChild(i))
                collectChildrenFirst(c, ids);
    ids.push_back(node->getUniqueId());
}

// The list is complete before the first visit. A node that an earlier visit deleted is no longer
// found and is skipped; one created during the visits is not in the list and gets none.
void forChildrenFirst(OP_Node *top, const std::function<void(OP_Node *)> &fn)
{
    std::vector<int> ids;
    collectChildrenFirst(top, ids);
    for (int id : ids)
        if (OP_Node *n = OP_Node::lookupNode(id))
            fn(n);
}

// ---------------------------------------------------------------------------
// Time base.

void frameReport(CMD_Args &args, bool timecode)
{
    // Uses the manager without a test, so callers must have made sure that there is one.
    CMD_Manager *m = manager();
    float t = m->getEvaluateTime();
    // Rounded to five digits and then snapped to a whole frame, so float error does not show: 0.5
    // seconds at 24 frames per second prints as frame 13.
    float f = snapFrame(frameOf(t, m->getFramesPerSecond()));
    std::ostream &os = args.out();
    os << "Frame " << f << " (";
    if (timecode) {
        char buf[128];
        m->formatTimecode(buf, t);
        os << buf;
    } else {
        os << t << " sec.";
    }
    os << ")\n";
}

// Needs a manager as well; fset, fps and tset test for it before they come here.
void timeBaseReport(CMD_Args &args)
{
    CMD_Manager *m = manager();
    float fps = m->getFramesPerSecond();
    float start = m->getGlobalStart(), end = m->getGlobalEnd();
    std::ostream &os = args.out();
    // This is the frame number of the end time. At 24 frames per second an end of 9.95833 seconds
    // is 239 frames after time 0, so 240 is printed.
    os << " Number of Frames: " << UTround(CHroundToDigits(end * fps + 1, 5))
       << "\n";
    os << "Frames Per Second: " << fps << "\n";
    os << "       Start Time: " << start << " sec.\n";
    // The last frame lasts a whole frame itself, hence the added 1 / fps: from 0 to 9.95833
    // seconds at 24 frames per second makes 10 seconds.
    os << "       Total Time: " << (end - start + 1 / fps) << " sec.\n";
}

void clearInterrupts()
{
    if (OP_RootNetwork *r = root())
        r->clearInterruptMarks();
}

void cmdFcur(CMD_Args &args)
{
    // There is no manager without a root, so this one test also covers the calls on root() below.
    // The other time commands rely on the same.
    if (!manager())
        return;
    // Exactly one argument sets the frame; any other number prints the current one.
    if (args.argc() != 2) {
        frameReport(args, false);
        return;
    }
    float fps = manager()->getFramesPerSecond();
    // Frames count from 1: "fcur 25" at 24 frames per second goes to 1 second.
    root()->setTime(((float)std::atof(args.argv(1)) - 1) / fps);
    clearInterrupts();
}

void cmdTcur(CMD_Args &args)
{
    if (!manager())
        return;
    // Takes seconds where fcur takes a frame, and prints the same report without an argument.
    if (args.argc() != 2) {
        frameReport(args, false);
        return;
    }
    root()->setTime((float)std::atof(args.argv(1)));
    clearInterrupts();
}

void cmdFtimecode(CMD_Args &args)
{
    if (!manager())
        return;
    // An argument moves the time before the report, which then shows the new time. Text that
    // cannot be parsed leaves the time alone and prints no report.
    if (args.argc() == 2) {
        float t;
        if (!manager()->parseTimecode(args.argv(1), &t)) {
            args.err(1) << "Error in time code format" << std::endl;
            return;
        }
        root()->setTime(t);
    }
    frameReport(args, true);
}

void cmdFset(CMD_Args &args)
{
    if (!manager())
        return;
    if (args.argc() == 1) {
        timeBaseReport(args);
    } else if (args.argc() == 2) {
        // The count becomes a whole number: keep it within what one holds.
        double n = std::atof(args.argv(1));
        // Written as a negated comparison so that "nan", which atof accepts, also ends at the
        // lower limit. The limits are 2^31 - 128, the largest float below 2^31: 2147483647 itself
        // would become 2147483648 in the conversion to float and no longer fit an int.
        if (!(n > -2147483520.0))
            n = -2147483520.0;
        if (n > 2147483520.0)
            n = 2147483520.0;
        root()->setFrameCount((float)n);
        clearInterrupts();
    } else {
        args.err(1) << "Error on number of options." << std::endl;
    }
}

void cmdFps(CMD_Args &args)
{
    if (!manager())
        return;
    // With one argument the rate is set; otherwise the time base is printed.
    if (args.argc() != 2) {
        timeBaseReport(args);
        return;
    }
    root()->setFramesPerSecond((float)std::atof(args.argv(1)));
    clearInterrupts();
}

void cmdTset(CMD_Args &args)
{
    if (!manager())
        return;
    // Start and end must come together, in seconds; with any other count the command prints and
    // changes nothing.
    if (args.argc() != 3) {
        timeBaseReport(args);
        return;
    }
    root()->setTimeRange((float)std::atof(args.argv(1)),
                         (float)std::atof(args.argv(2)));
}

void cmdFrange(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    if (args.argc() == 3) {
        float a = (float)std::atof(args.argv(1));
        float b = (float)std::atof(args.argv(2));
        // The ends may come in either order: "frange 50 10" sets 10 to 50.
        if (a <= b)
            m->setPlaybackRange(a, b);
        else
            m->setPlaybackRange(b, a);
        return;
    }
    // Reached with any number of arguments other than two, and prints the range in force.
    args.out() << "Frame range: " << snapFrame(m->getPlaybackStartFrame())
               << " to " << snapFrame(m->getPlaybackEndFrame()) << std::endl;
}

void cmdFplayback(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    // Options are applied as they are read, so an error does not undo what came before: "-i on -r
    // maybe" turns integer frames on and then reports r. When i and r are both wrong, r is the one
    // named.
    char bad = 0;
    bool took = false;
    if (args.found('i')) {
        const char *v = args.argp('i');
        if (!std::strcmp(v, "on") || !std::strcmp(v, "off")) {
            m->setIntegerFrames(!std::strcmp(v, "on"));
            took = true;
        } else {
            bad = 'i';
        }
    }
    if (args.found('r')) {
        const char *v = args.argp('r');
        if (!std::strcmp(v, "on") || !std::strcmp(v, "off")) {
            m->setRealTimePlayback(!std::strcmp(v, "on"));
            took = true;
        } else {
            bad = 'r';
        }
    }
    if (args.found('f')) {
        m->setRealTimeFactor((float)std::atof(args.argp('f')));
        took = true;
    }
    if (args.found('s')) {
        m->setPlaybackStep((float)std::atof(args.argp('s')));
        took = true;
    }
    if (bad) {
        args.showUsage();
        args.err(1) << "Error on option " << bad << std::endl;
        return;
    }
    // The settings are printed when no option was given. After a change the command is silent.
    if (took)
        return;
    std::ostream &os = args.out();
    os << (m->getIntegerFrames() ? "Integer" : "Floating point")
       << " frame values\n";
    // The factor matters for real-time playback and the step for the other kind, so just the one
    // in force is shown.
    if (m->getRealTimePlayback())
        os << "Real-time playback (" << m->getRealTimeFactor() << " factor)\n";
    else
        os << "Playback every " << m->getPlaybackStep() << " frames\n";
}

// ---------------------------------------------------------------------------
// Channel groups.

std::string channelPath(const CH_Channel *ch)
{
    UT_String p;
    // A null channel, or one outside a collection, gives an empty path.
    if (ch && ch->getCollection())
        ch->getCollection()->getChannelPath(ch, p);
    return p.buffer() ? p.buffer() : "";
}

void cmdChgadd(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    for (int i = args.argc() - 1; i >= 1; i--) {
        const char *name = args.argv(i);
        // A name already taken is skipped, while -f goes on and lets the manager settle the name.
        if (m->findGroup(name) && !args.found('f')) {
            args.err(1) << "Warning: group " << name
                        << " already exists - skipping\n";
            continue;
        }
        CH_Group *g = new CH_Group(name);
        // The group belongs to the manager from here on; this command does not free it.
        m->addGroup(g, 0);
        // Adding may have changed the name to keep it apart from an existing group, so the result
        // is compared with what was asked for and the user is told the real name.
        if (std::strcmp(g->getName() ? g->getName() : "", name))
            args.err(1) << "Warning: group " << name
                        << " already existed.  Created group "
                        << g->getName() << std::endl;
    }
    // Sorted once at the end and not after each new group.
    m->sortGroups();
}

void cmdChgls(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    m->sortGroups();
    if (m->getNumGroups() == 0) {
        args.err(1) << "No channel groups to list\n";
        return;
    }
    std::vector<CH_Group *> list;
    if (args.argc() == 1) {
        for (int i = 0; i < m->getNumGroups(); i++)
            list.push_back(m->getGroup(i));
    } else {
        // Groups appear in the order of the arguments, and one that matches two patterns is listed
        // twice.
        for (int a = 1; a < args.argc(); a++)
            for (int i = 0; i < m->getNumGroups(); i++)
                if (matches(m->getGroup(i)->getName(), args.argv(a)))
                    list.push_back(m->getGroup(i));
    }
    bool script = args.found('G') || args.found('g');
    std::ostream &os = args.out();
    for (CH_Group *g : list) {
        const char *name = g->getName() ? g->getName() : "";
        UT_PtrArray channels;
        // Members are collected just for the forms that print them; the plain listing needs names
        // alone.
        if (script || args.found('l'))
            g->collectChannels(root()->getChannels(), channels, 0);
        if (!script) {
            os << name << std::endl;
            if (!args.found('l'))
                continue;
            if (channels.count() == 0)
                os << "  (empty)\n";
            for (unsigned i = 0; i < channels.count(); i++)
                os << "  " << channelPath((CH_Channel *)channels[i])
                   << std::endl;
            continue;
        }
        // The output can be run again as commands: chgadd creates the group, the first chgop sets
        // its channels and further ones add to them.
        os << "# Automatically generated script for channel group " << name
           << "\n";
        os << "chgadd " << name << std::endl;
        unsigned n = channels.count();
        if (n == 0)
            continue;
        os << "chgop " << name << " set";
        for (unsigned i = 0; i < n; i++) {
            // Long member lists are broken into several commands. With 20 channels the line breaks
            // before the fifteenth, leaving 14 on the first and 6 on the second. With 17 it does
            // not, since 14 + 3 is not below 17, so a short rest stays on its line. The later
            // lines must say "add", as another "set" would empty the group again.
            if (i % 15 == 14 && i + 3 < n)
                os << "\nchgop " << name << " add";
            os << " " << channelPath((CH_Channel *)channels[i]);
        }
        os << "\n";
    }
}

void cmdChgrm(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    for (int a = 1; a < args.argc(); a++) {
        int removed = 0;
        // Runs from the last group to the first, so a removal does not shift the groups still to
        // be looked at.
        for (int i = m->getNumGroups() - 1; i >= 0; i--) {
            CH_Group *g = m->getGroup(i);
            if (matches(g->getName(), args.argv(a))) {
                m->removeGroup(g);
                removed++;
            }
        }
        // The message is given for each pattern that removed nothing, and the other patterns still
        // run.
        if (!removed)
            args.err(1) << "Group " << args.argv(a) << " not found\n";
    }
}

void cmdChgop(CMD_Args &args)
{
    CMD_Manager *m = manager();
    OP_Node *cur = currentNetwork();
    // Four words at least: the command, the group, the operation and one channel pattern.
    if (!m || !cur || args.argc() < 4) {
        args.showUsage();
        return;
    }
    // The group of exactly that name: the manager's lookup also takes a
    // name that is only numerically equal (g01 for g1).
    CH_Group *g = nullptr;
    for (int i = 0; i < m->getNumGroups() && !g; i++)
        if (CH_Group *c = m->getGroup(i))
            if (std::strcmp(c->getName(), args.argv(1)) == 0)
                g = c;
    if (!g) {
        args.err(1) << "Group " << args.argv(1) << " not found\n";
        return;
    }
    // The first letter decides, so "set" and "s" do the same. An unknown letter ends the command
    // before the group is touched.
    char op = args.argv(2)[0];
    if (op != 's' && op != 'a' && op != 'r') {
        args.err(1) << "Invalid group operation " << args.argv(2)
                    << std::endl;
        return;
    }
    UT_PtrArray channels;
    for (int a = 3; a < args.argc(); a++)
        cur->findChannels(args.argv(a), channels, nullptr);
    // Comes before the group is emptied: a "set" whose patterns find nothing leaves the old
    // members in place.
    if (channels.count() == 0) {
        args.err(1) << "No channels found\n";
        return;
    }
    if (op == 's')
        g->clear();
    for (unsigned i = channels.count(); i-- > 0;) {
        CH_Channel *ch = (CH_Channel *)channels[i];
        if (op == 'r')
            g->removeChannel(ch);
        else
            g->addChannel(ch);
    }
}

// ---------------------------------------------------------------------------
// Inputs and references.

void cmdOpgetinput(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    if (args.argc() != 2) {
        args.err(1) << "Invalid number of arguments.\n";
        args.showUsage();
        return;
    }
    // A node can be found only when there is a current network, so cur is used below without
    // another test.
    OP_Node *node = cur ? cur->findNode(args.argv(1)) : nullptr;
    if (!node) {
        args.err(1) << "Can't find node " << args.argv(1) << ".\n";
        args.showUsage();
        return;
    }
    bool n = args.found('n') != 0, o = args.found('o') != 0;
    if (n && o) {
        args.err(1) << "Can't specify both -n and -o options.\n";
        args.showUsage();
        return;
    }
    // Exactly one of the two must be given: -n asks which node feeds an input, -o asks which input
    // a node feeds.
    if (!n && !o) {
        args.err(1) << "Must specify -n or -o option.\n";
        args.showUsage();
        return;
    }
    if (n) {
        // An input with nothing connected prints nothing. The answer has no line break after it in
        // either form.
        if (OP_Node *in = node->getInput(UTleadingInt(args.argp('n'))))
            args.out() << nameOf(in);
        args.out().flush();
        return;
    }
    OP_Node *other = cur->findNode(args.argp('o'));
    if (!other) {
        args.err(1) << "Can't find node " << args.argp('o') << ".\n";
        args.showUsage();
        return;
    }
    // Stays -1 when the other node is not connected. The search begins at the last input, so a
    // node wired to inputs 0 and 2 gives 2.
    int index = -1;
    for (int i = node->nInputs() - 1; i >= 0; i--)
        if (node->getInput(i) == other) {
            index = i;
            break;
        }
    args.out() << index;
    args.out().flush();
}

void cmdOpfind(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    // The words are joined with one blank, so a text with single blanks can be searched for
    // without quotes.
    std::string text;
    for (int i = 1; i < args.argc(); i++) {
        if (i > 1)
            text += ' ';
        text += args.argv(i);
    }
    // Text beyond the limit for an expanded command is cut off, and the search uses what is left.
    if (text.size() > CMD_Manager::MAX_EXPANDED)
        text.resize(CMD_Manager::MAX_EXPANDED);
    if (!root())
        return;
    walkNodeFirst(root(), [&](OP_Node *node) {
        if (node->refersTo(text.c_str()))
            args.out() << "    " << fullPath(node) << "\n";
    });
}

void cmdOpchange(CMD_Args &args)
{
    if (args.argc() != 3) {
        args.showUsage();
        return;
    }
    if (!root())
        return;
    bool quiet = args.found('s') != 0;
    const char *oldText = args.argv(1), *newText = args.argv(2);
    if (!quiet)
        args.out() << "Changing " << oldText << " to " << newText << "\n";
    CH_RenameReport report;
    int count = 0;
    // Identifiers are collected first because the visits change nodes, and a node gone by its turn
    // is skipped.
    std::vector<int> ids;
    walkNodeFirst(root(), [&](OP_Node *n) { ids.push_back(n->getUniqueId()); });
    for (int id : ids) {
        OP_Node *node = OP_Node::lookupNode(id);
        if (!node || !node->renameReferencesHere(oldText, newText, report))
            continue;
        // Counts nodes: one in which several references changed adds 1.
        count++;
        if (!quiet)
            args.out() << "    " << fullPath(node) << "\n";
    }
    if (quiet)
        return;
    if (count == 0)
        args.out() << "No references to " << oldText << " found.\n";
    else if (count == 1)
        args.out() << "Changed one reference\n";
    else
        args.out() << "Changed " << count << " references\n";
}

void cmdVarchange(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m || !root())
        return;
    // -V includes -v: it prints the variable names and also the path of each node concerned.
    bool all = args.found('V') != 0;
    bool verbose = all || args.found('v');
    CH_RenameReport report;
    std::vector<std::string> names;
    m->listVariables(names, 1);
    // Variables are handled from the last in the list to the first.
    for (size_t k = names.size(); k-- > 0;) {
        if (verbose)
            args.out() << "Variable: " << names[k] << "\n";
        // The reference is renamed to itself, so the text stays the same. The call is made for its
        // result, which tells whether the node uses the variable; such a node is then told that
        // its parameters changed.
        std::string text = "$" + names[k];
        // Collected again for each variable, so each round works on the tree as it is by then.
        std::vector<int> ids;
        walkNodeFirst(root(),
                      [&](OP_Node *n) { ids.push_back(n->getUniqueId()); });
        for (int id : ids) {
            OP_Node *node = OP_Node::lookupNode(id);
            if (!node ||
                !node->renameReferencesHere(text.c_str(), text.c_str(), report))
                continue;
            node->opChanged(OP_PARM_CHANGED, 0);
            if (all)
                args.out() << "    " << fullPath(node) << "\n";
        }
    }
    m->countChangedVariables();
}

// ---------------------------------------------------------------------------
// Refreshing, errors and recooking.

void cmdOpupdate(CMD_Args &)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    // Runs ahead of the walk, so textures are flushed before any node is told to change. Without a
    // handler this step is skipped.
    if (textureFlushFn())
        textureFlushFn()(1);
    float t = m->getEvaluateTime();
    forChildrenFirst(root(), [&](OP_Node *node) {
        if (node->fileChanged(t)) {
            // The old result is dropped before the change is announced, so whatever reacts to the
            // notice does not find it any more. Nodes whose files did not change keep their data.
            node->destroyCookedData();
            node->opChanged(OP_PARM_CHANGED, 0);
        }
    });
}

void cmdOperror(CMD_Args &args)
{
    if (!root())
        return;
    forChildrenFirst(root(), [&](OP_Node *node) {
        // Errors waiting in the global list are taken over first, so that the text fetched next
        // includes them. Nodes without messages print nothing.
        node->stealGlobalErrors();
        UT_String text;
        node->getErrorManager().getErrorMessages(text, 0, 1);
        if (text.buffer() && *text.buffer())
            args.out() << fullPath(node) << ":" << text.buffer() << std::endl
                       << std::endl;
    });
}

void cmdOprecook(CMD_Args &)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    float t = m->getEvaluateTime();
    m->startFrame();
    // Marking and cooking are two separate walks. In a single one, a node could cook from an input
    // that has not been marked yet and take over its old result. The root has no parent and is
    // left out of both.
    forChildrenFirst(root(), [&](OP_Node *node) {
        if (node->getParent())
            node->opChanged(OP_PARM_CHANGED, 0);
    });
    forChildrenFirst(root(), [&](OP_Node *node) {
        if (node->getParent()) {
            // Each node cooks with a context of its own, so what a cook does to it cannot reach
            // the next node.
            OP_Context ctx(t);
            node->cook(ctx);
        }
    });
}

// ---------------------------------------------------------------------------
// Node groups.

OP_Network *groupNetwork(CMD_Args &args, bool adding)
{
    OP_Node *cur = currentNetwork();
    if (!cur)
        return nullptr;
    // This test is what makes the static_cast below valid. The flag adding selects the wording of
    // the error and nothing else.
    if (!cur->isNetwork()) {
        if (adding)
            args.err(1) << "Can't add groups to a node that is not a network: "
                        << fullPath(cur) << std::endl;
        else
            args.err(1) << fullPath(cur) << " is not a network operator."
                        << std::endl;
        return nullptr;
    }
    return static_cast<OP_Network *>(cur);
}

std::vector<OP_Group *> visibleGroups(OP_Network *net)
{
    // Copies the pointers into a list of the caller's own, which opgrm needs because it destroys
    // groups while it goes through them.
    UT_PtrArray groups;
    net->getGroupList().getGroups(groups, 0);
    std::vector<OP_Group *> out;
    for (unsigned i = 0; i < groups.count(); i++)
        out.push_back((OP_Group *)groups[i]);
    return out;
}

void cmdOpgadd(CMD_Args &args)
{
    OP_Network *net = groupNetwork(args, true);
    if (!net)
        return;
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    for (int i = 1; i < args.argc(); i++) {
        // A group that exists is handed back like a new one, so naming it again is no error.
        OP_Group *g = net->findOrCreateGroup(args.argv(i));
        if (!g) {
            args.err(1) << "Unable to create group " << args.argv(i)
                        << std::endl;
            continue;
        }
        // Prints the name the group really has, not the argument.
        if (args.found('v'))
            args.out() << g->getName().buffer() << std::endl;
    }
}

void cmdOpgls(CMD_Args &args)
{
    OP_Network *net = groupNetwork(args, false);
    if (!net)
        return;
    std::vector<OP_Group *> all = visibleGroups(net), list;
    // Without patterns all groups are listed. With them the order is that of the arguments, and a
    // group that matches two of them comes twice.
    if (args.argc() == 1)
        list = all;
    for (int a = 1; a < args.argc(); a++)
        for (OP_Group *g : all)
            if (matches(g->getName().buffer(), args.argv(a)))
                list.push_back(g);
    bool script = args.found('G') || args.found('g');
    std::ostream &os = args.out();
    std::string path = fullPath(net);
    // The script stores the network it is run from, moves to this one, and at its end goes back
    // and removes the variable, so running it leaves the current network as it was.
    if (script) {
        os << "# Group commands for " << path << std::endl;
        os << "set save_path = `oppwf()`\n";
        os << "opcf " << path << std::endl;
    }
    for (OP_Group *g : list) {
        const char *name = g->getName().buffer() ? g->getName().buffer() : "";
        UT_PtrArray members;
        g->getMembers(members, 0);
        if (script) {
            os << "opgadd " << name << "\n";
            // An empty group gets its opgadd line alone, as opgop with no node after "set" has too
            // few arguments and would print its usage.
            if (members.count()) {
                os << "opgop " << name << " set";
                for (unsigned i = 0; i < members.count(); i++)
                    os << " " << nameOf((OP_Node *)members[i]);
                os << "\n";
            }
            continue;
        }
        os << name << std::endl;
        if (!args.found('l'))
            continue;
        if (members.count() == 0)
            os << "  (empty)\n";
        for (unsigned i = 0; i < members.count(); i++)
            os << "  " << nameOf((OP_Node *)members[i]) << std::endl;
    }
    if (script)
        os << "opcf $save_path\n"
           << "set -u save_path\n";
}

void cmdOpgrm(CMD_Args &args)
{
    OP_Network *net = groupNetwork(args, false);
    if (!net)
        return;
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    std::vector<OP_Group *> groups = visibleGroups(net);
    // The list still holds the pointers of destroyed groups. The flag is tested before the name is
    // read, so a group that matches a second pattern is neither read nor destroyed again.
    std::vector<bool> gone(groups.size(), false);
    for (int a = 1; a < args.argc(); a++)
        for (size_t i = 0; i < groups.size(); i++) {
            if (gone[i] || !matches(groups[i]->getName().buffer(), args.argv(a)))
                continue;
            // Printed before the group is destroyed, because the name belongs to it.
            if (args.found('v'))
                args.out() << "removing " << groups[i]->getName().buffer()
                           << std::endl;
            gone[i] = true;
            net->destroyGroup(groups[i]);
        }
}

void cmdOpgop(CMD_Args &args)
{
    if (args.argc() < 4) {
        args.showUsage();
        return;
    }
    OP_Network *net = groupNetwork(args, false);
    if (!net)
        return;
    OP_Group *g = net->findGroup(args.argv(1));
    if (!g) {
        args.err(1) << "Group " << args.argv(1) << " not found\n";
        return;
    }
    // Any other operation letter changes nothing and gives no error; with
    // -v it still reports its count of 0 as a removal.
    char op = args.argv(2)[0];
    bool adds = op == 's' || op == 'a';
    int sum = 0;
    // Emptied before the patterns are tried: unlike chgop, a "set" that matches no node leaves the
    // group empty.
    if (op == 's')
        g->removeAllMembers(1);
    // The sum adds up what each pattern reports, and -v prints it.
    if (adds || op == 'r')
        for (int a = 3; a < args.argc(); a++)
            sum += adds ? g->addMatching(args.argv(a))
                        : g->removeMatching(args.argv(a));
    if (args.found('v'))
        args.out() << sum << " nodes "
                   << (adds ? "placed in " : "removed from ")
                   << g->getName().buffer() << std::endl;
}

// ---------------------------------------------------------------------------
// Operator statistics and files.

void cmdOpstats(CMD_Args &args)
{
    // One of -l, -n and -a must choose what is listed; -c just adds the counts and is not enough
    // alone.
    if (!args.found('l') && !args.found('n') && !args.found('a')) {
        args.showUsage();
        return;
    }
    std::vector<OP_OperatorTable *> tables;
    OPgetOperatorTables(tables);
    // The counts are kept in the types, so they must be cleared before each count or those of an
    // earlier run would be added in.
    for (OP_OperatorTable *t : tables)
        t->clearUsageCounts();
    // Begins with the root's children, so the root itself is not counted.
    if (OP_RootNetwork *r = root())
        for (int i = 0; i < r->nChildren(); i++)
            OPcountTypeUsage(r->getChild(i));
    OP_ListTypesOptions opts;
    opts.out = &args.out();
    opts.all = args.found('a') != 0;
    opts.used = args.found('l') != 0;
    opts.unused = args.found('n') != 0;
    opts.withCounts = args.found('c') != 0;
    // The arguments pass on as the table names to list; each table then applies the same options,
    // with its own name as prefix.
    for (int i = 1; i < args.argc(); i++)
        opts.tables.push_back(args.argv(i));
    for (OP_OperatorTable *t : tables) {
        opts.prefix = t->getName().buffer() ? t->getName().buffer() : "";
        t->listTypes(opts);
    }
}

void cmdType(CMD_Args &args)
{
    for (int i = 1; i < args.argc(); i++) {
        InputFile file(args.argv(i), false);
        // A file that does not open is reported, and the remaining ones are still printed.
        if (!file.stream()) {
            args.err(1) << "Cannot open " << args.argv(i) << std::endl;
            continue;
        }
        std::istream &is = *file.stream();
        std::ostream &out = args.out();
        CMD_Manager *m = manager();
        // Copied in pieces of 8192 bytes. The read of the last, shorter piece fails, but gcount
        // still tells how many bytes came in: 10000 bytes arrive as 8192 and then 1808, so both
        // conditions are needed to print the end of the file.
        char buf[8192];
        // A file typed into itself grows as it is read: the copy ends when
        // the output fails (a synth's scratch quota) or the run's budget is
        // used up.
        while ((is.read(buf, sizeof(buf)) || is.gcount() > 0) && out) {
            out.write(buf, is.gcount());
            // Leaves the whole command, so files named after this one are not printed either.
            if (m && !m->checkBudget())
                return;
        }
        out << std::endl;
    }
}

void cmdViewfile(CMD_Args &args)
{
    // Takes exactly one file; the handler in force decides how it is shown.
    if (args.argc() != 2) {
        args.showUsage();
        return;
    }
    if (viewFileFn())
        viewFileFn()(args.argv(1));
}

} // namespace

void OPsetViewFileHandler(OP_ViewFileFn fn)
{
    // Null brings back the default opener, which keeps viewFileFn from ever holding null.
    viewFileFn() = fn ? fn : defaultViewFile;
}

// Null is allowed here and turns the flush of opupdate off.
void OPsetTextureFlushHandler(OP_TextureFlushFn fn) { textureFlushFn() = fn; }
OP_TextureFlushFn OPgetTextureFlushHandler() { return textureFlushFn(); }
OP_ViewFileFn OPgetViewFileHandler() { return viewFileFn(); }

void OPinstallFrameCommandSet(CMD_Manager &mgr)
{
    // A command set holds these once, whoever made it first.
    if (mgr.findCommand("fcur", 1) >= 0)
        return;
    // fcur must stay in this set, because the test above takes its presence as the sign that the
    // rest is installed too.
    mgr.installCommand("fcur", "", cmdFcur, CMD_SYNTH_ALLOWED);
    mgr.installCommand("ftimecode", "", cmdFtimecode, CMD_SYNTH_ALLOWED);
    mgr.installCommand("fps", "", cmdFps, CMD_SYNTH_ALLOWED);
    mgr.installCommand("fset", "", cmdFset, CMD_SYNTH_ALLOWED);
    mgr.installCommand("frange", "", cmdFrange, CMD_SYNTH_ALLOWED);
    // Each letter has one colon and thus takes one value, the one the handler reads with argp. A
    // letter without a colon, as in "Ggl", is a plain flag.
    mgr.installCommand("fplayback", "i:r:f:s:", cmdFplayback,
                       CMD_SYNTH_ALLOWED);
    mgr.installCommand("tcur", "", cmdTcur, CMD_SYNTH_ALLOWED);
    mgr.installCommand("tset", "", cmdTset, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chgadd", "f", cmdChgadd, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chgls", "Ggl", cmdChgls, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chgrm", "", cmdChgrm, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chgop", "", cmdChgop, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opgetinput", "n:o:", cmdOpgetinput, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opfind", "", cmdOpfind, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opchange", "s", cmdOpchange, CMD_SYNTH_ALLOWED);
    mgr.installCommand("varchange", "vV", cmdVarchange, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opgadd", "v", cmdOpgadd, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opgls", "Ggl", cmdOpgls, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opgrm", "v", cmdOpgrm, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opgop", "v", cmdOpgop, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opupdate", "", cmdOpupdate, CMD_SYNTH_ALLOWED);
    mgr.installCommand("operror", "", cmdOperror, CMD_SYNTH_ALLOWED);
    mgr.installCommand("oprecook", "", cmdOprecook, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opstats", "lnac", cmdOpstats, CMD_SYNTH_ALLOWED);
    // Synth content may not run this one, as it starts a program on the desktop; the text says
    // what is being refused.
    mgr.installCommand("viewfile", "", cmdViewfile, CMD_SYNTH_REFUSED,
                       "opening files on the desktop");
    // Synth content may use it within limits: the file is opened through InputFile, which decides
    // what the command can reach.
    mgr.installCommand("type", "", cmdType, CMD_SYNTH_CONFINED);
}

void OPinstallFrameCommands(OP_RootNetwork *r)
{
    // Does nothing without a root or when the root has no command manager.
    if (r && r->getCommandManager())
        OPinstallFrameCommandSet(*r->getCommandManager());
}
