// Channel commands: add, delete, rename, list, reverse, stretch and key the
// animation channels of nodes, and round their key times to whole frames.
#include "op/OP_CommandsB.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Segment.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_NodeChannelCollection.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"

using namespace opcmd;

namespace {

// Segment lengths of one channel that fit on the stack.
enum { STACK_SEGMENTS = 2000 };

// Gives the node whose channel collection holds ch, or null when the channel has no collection or
// sits in one of another kind, since dynamic_cast yields null in both cases. Callers must be ready
// for null.
OP_Node *ownerOf(const CH_Channel *ch)
{
    auto *c = dynamic_cast<OP_NodeChannelCollection *>(ch->getCollection());
    return c ? c->getOwner() : nullptr;
}

std::string channelPath(const CH_Channel *ch)
{
    // The buffer of a UT_String can be null, and a std::string must not be built from a null
    // pointer, so such a path comes back empty.
    UT_String p;
    if (ch->getCollection())
        ch->getCollection()->getChannelPath(ch, p);
    return p.buffer() ? p.buffer() : "";
}

// Sets the parameters-changed mark once for each run of channels of one
// node.
class RunMarker {
public:
    // Compares with the owner of the previous channel alone: channels of nodes A, A, B, A mark A,
    // B and A again. A channel without an owner resets the memory, so the next channel of any node
    // marks it anew. Works best on lists where the channels of a node stand together.
    void mark(const CH_Channel *ch)
    {
        OP_Node *n = ownerOf(ch);
        if (n && n != myLast)
            n->setParmsChanged();
        myLast = n;
    }

private:
    // Compared but never dereferenced here, so it does no harm when the node has gone in the
    // meantime.
    OP_Node *myLast = nullptr;
};

std::vector<CH_Channel *> findChannels(OP_Node *net, const char *pattern)
{
    // The matches are copied out before the caller touches any channel, so the command loops run
    // over a list of their own. A null network or pattern gives an empty list, which is why
    // commands can pass currentNetwork() here without testing it.
    std::vector<CH_Channel *> out;
    if (!net || !pattern)
        return out;
    UT_PtrArray list;
    net->findChannels(pattern, list, nullptr);
    for (unsigned i = 0; i < list.count(); i++)
        out.push_back((CH_Channel *)list[i]);
    return out;
}

float fps()
{
    // The result is above zero in each case, as callers divide by it: without a manager, or with a
    // rate of zero or less, it is 1.
    CMD_Manager *m = manager();
    float f = m ? m->getFramesPerSecond() : 1.0f;
    return f > 0 ? f : 1.0f;
}

float frameTime(const char *frame)
{
    // Frames count from 1, so frame 1 is time 0; at 24 frames per second frame 25 gives (25 - 1) /
    // 24 = 1 second. Null text or text that is no number reads as frame 0, one frame before time
    // 0.
    return ((float)std::atof(frame ? frame : "") - 1.0f) / fps();
}

// The time of -t (seconds) or -f (frame); -t wins. False without either.
bool keyTime(CMD_Args &args, float &t)
{
    // t is left unset when neither option is there, so a caller must return on false before it
    // reads the time.
    if (args.found('t'))
        t = (float)std::atof(args.argp('t'));
    else if (args.found('f'))
        t = frameTime(args.argp('f'));
    else
        return false;
    return true;
}

// Splits at blanks and commas.
std::vector<std::string> splitNames(const char *text)
{
    std::vector<std::string> out;
    std::string cur;
    // The closing zero byte is handled like a separator, so the last name is stored before the
    // loop ends. Empty pieces are dropped: "tx, ty" gives tx and ty, with nothing for the gap
    // between comma and blank.
    for (const char *p = text; ; p++) {
        if (!*p || *p == ' ' || *p == ',' || *p == '\t') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
            if (!*p)
                break;
        } else {
            cur += *p;
        }
    }
    return out;
}

// Expands the node pattern and settles the time range first, then creates the channels node by
// node. The words from the third on are channel names, and each word may hold several of them.
void cmdChadd(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    CMD_Manager *m = manager();
    if (!cur || !m || args.argc() < 3) {
        args.showUsage();
        return;
    }
    const char *pattern = args.argv(1);
    // Every matching node is taken. A fixed table of 2048 names would skip
    // the nodes beyond it without a word, and the command would seem to
    // have added the channels everywhere the pattern matched.
    UT_PtrArray nodes;
    cur->expandNodePattern(pattern, nullptr, &nodes, nullptr);
    if (nodes.count() == 0) {
        args.err(1) << "Object(s) " << pattern << " not found\n";
        return;
    }
    // The range defaults to the project's whole range. When both options are given -f wins here,
    // while keyTime lets -t win.
    float start = m->getGlobalStart(), end = m->getGlobalEnd();
    if (args.found('f')) {
        start = frameTime(args.argp('f', 0));
        end = frameTime(args.argp('f', 1));
    } else if (args.found('t')) {
        start = (float)std::atof(args.argp('t', 0));
        end = (float)std::atof(args.argp('t', 1));
    }
    // Nodes are kept by identifier and looked up again at their turn, so one that has disappeared
    // since the pattern was expanded is skipped instead of being reached through a stale pointer.
    std::vector<int> ids;
    for (unsigned i = 0; i < nodes.count(); i++)
        ids.push_back(((OP_Node *)nodes[i])->getUniqueId());
    int count = 0;
    for (int id : ids) {
        OP_Node *node = OP_Node::lookupNode(id);
        if (!node)
            continue;
        bool marked = false;
        for (int a = 2; a < args.argc(); a++) {
            for (const std::string &piece : splitNames(args.argv(a))) {
                // A bad name costs just that name: the message is given and the remaining names
                // and nodes still get their channels.
                if (!isValidName(piece.c_str())) {
                    args.err(1) << "Invalid channel name: " << piece
                                << std::endl;
                    continue;
                }
                // A refusal ends the whole command. Channels made up to then stay, and the summary
                // of -v is not printed.
                if (!m->allowsBytes(&args, args.argv(0),
                                    CHnewChannelBytes(piece.c_str())))
                    return;
                // Marked once per node and only when a valid name has passed the memory check, so
                // a node that gets nothing but bad names stays unmarked.
                if (!marked)
                    node->setParmsChanged();
                marked = true;
                CH_Channel *ch = node->getOrCreateChannel(piece.c_str());
                if (!ch)
                    continue;
                // Counts each channel handed back, also one that already has segments.
                count++;
                // A channel that has segments keeps its animation and its start. An empty one gets
                // a single cubic segment over the range: with -f 1 25 at 24 frames per second it
                // starts at 0 and is 1 second long.
                if (ch->getNSegments() == 0) {
                    ch->appendSegment(new CH_Segment("cubic()", ch, end - start));
                    ch->setStart(start, 1);
                }
            }
        }
    }
    if (args.found('v'))
        args.out() << "Added " << count << " channels" << std::endl;
}

// The search runs afresh for each argument, after the deletions of the one before, so with "tx t*"
// the second pattern no longer meets tx.
void cmdChrm(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    int count = 0;
    RunMarker marker;
    for (int a = 1; a < args.argc(); a++) {
        for (CH_Channel *ch : findChannels(cur, args.argv(a))) {
            OP_Node *node = ownerOf(ch);
            count++;
            if (!node)
                continue;
            // Must come before the deletion, as the marker reads the owner through the channel.
            marker.mark(ch);
            // Copied because the name lives in the channel that is about to be destroyed.
            std::string name = ch->getName().buffer();
            node->destroyChannel(name.c_str());
        }
    }
    if (args.found('v'))
        args.out() << "Deleted " << count << " channels" << std::endl;
}

void cmdChrename(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    OP_ExpandedArgs w;
    // Three words are needed after expansion: the command, the channel and its new name. A pattern
    // that expands to several channels gives another count and ends in the usage text.
    if (!cur || OPexpandCommandArgs(cur, args, w) != 3) {
        args.showUsage();
        return;
    }
    const char *newName = w.argv(2);
    if (!isValidName(newName)) {
        args.err(1) << "Invalid name for a channel '" << newName << "'\n";
        return;
    }
    CH_Channel *ch = cur->findChannel(w.argv(1));
    // A non-null owner also proves that the channel has a collection, which the rename below uses
    // without a further test.
    OP_Node *node = ch ? ownerOf(ch) : nullptr;
    if (!ch || !node) {
        args.err(1) << "Can't find channel " << args.argv(1)
                    << " for renaming" << std::endl;
        return;
    }
    // Taken before the rename, so that the error message can name the path that was asked for.
    std::string oldPath = channelPath(ch);
    int ok = ch->getCollection()->renameChannel(ch, newName);
    // Runs after the rename, so the parameter list attaches its channels under the names they have
    // now. This step and the change notice take place whether or not the rename worked.
    if (node->getParmList())
        node->getParmList()->attachChannels();
    node->opChanged(OP_PARM_CHANNELS, -1);
    if (!ok)
        args.err(1) << "Unable to rename " << oldPath << std::endl;
}

// The animatable parameter names of a node, last parameter first.
void listAnimatable(std::ostream &os, OP_Node *node)
{
    PRM_ParmList *list = node->getParmList();
    if (!list || list->getEntries() == 0)
        return;
    os << fullPath(node) << ": ";
    for (int i = list->getEntries() - 1; i >= 0; i--) {
        PRM_Parm *p = list->getParmPtr(i);
        PRM_Template *t = p ? p->getTemplate() : nullptr;
        // Parameters whose values are not floats are left out. One with a vector size of 3 prints
        // three names, one token for each component.
        if (!t || t->getValueClass() != PRM_TYPE_FLOAT)
            continue;
        for (int c = 0; c < t->getVectorSize(); c++) {
            UT_String token;
            t->getComponentToken(token, c);
            os << (token.buffer() ? token.buffer() : "") << " ";
        }
    }
    os << std::endl;
}

// The four numbers go through a fixed buffer, where %g keeps each of them short. The expression
// can have any length and is therefore written straight to the stream.
void printKey(std::ostream &os, float t, float v, float s, float a,
              const char *expr)
{
    char buf[160];
    std::snprintf(buf, sizeof(buf), "%8g %8g %8g %8g ", t, v, s, a);
    os << buf << (expr ? expr : "");
}

// With keys set, a channel of n segments prints n + 1 rows: the start of the first segment, then
// the end of each one. Two segments give three keys.
void listChannel(std::ostream &os, CH_Channel *ch, bool keys)
{
    OP_Node *node = ownerOf(ch);
    os << (node ? fullPath(node) : std::string()) << "/"
       << (ch->getName().buffer() ? ch->getName().buffer() : "");
    if (keys) {
        os << "\n  Keys:\t";
        unsigned n = ch->getNSegments();
        if (n == 0) {
            os << "# No segments defined #";
        } else {
            char buf[80];
            std::snprintf(buf, sizeof(buf), "%8s %8s %8s %8s %8s\n\t", "Time",
                          "Value", "Slope", "Accel", "Function");
            os << buf;
            CH_Segment *first = ch->getSegment(0);
            // Segment times count from the channel's start, so the start is added to print project
            // time. The first key has no segment before it, hence its value, slope and
            // acceleration come from the in side.
            printKey(os, ch->getStart() + first->getStart(),
                     first->getInValue(), first->getInSlope(),
                     first->getInAcceleration(), first->getExpressionText());
            for (unsigned i = 0; i < n; i++) {
                CH_Segment *s = ch->getSegment(i);
                CH_Segment *next = i + 1 < n ? ch->getSegment(i + 1) : nullptr;
                os << "\n\t";
                // The row of a key shows the incoming values of the segment that ends there, but
                // the expression of the segment that begins there. The last key has no following
                // segment and shows none.
                printKey(os, ch->getStart() + s->getEnd(), s->getOutValue(),
                         s->getOutSlope(), s->getOutAcceleration(),
                         next ? next->getExpressionText() : "");
            }
        }
    }
    os << std::endl;
}

void cmdChls(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    if (!cur)
        return;
    // The parameter names come first; the channel listing below follows with -a too.
    if (args.found('a')) {
        if (args.argc() == 1) {
            listAnimatable(args.out(), cur);
        } else {
            for (int a = 1; a < args.argc(); a++) {
                UT_PtrArray nodes;
                cur->expandNodePattern(args.argv(a), nullptr, &nodes, nullptr);
                for (unsigned i = 0; i < nodes.count(); i++)
                    listAnimatable(args.out(), (OP_Node *)nodes[i]);
            }
        }
    }
    std::vector<std::string> patterns;
    // Without arguments the channels of the current network itself are listed.
    if (args.argc() == 1)
        patterns.push_back("./*");
    for (int a = 1; a < args.argc(); a++) {
        std::string arg = args.argv(a);
        OP_Node *node = cur->findNode(arg.c_str());
        if (node && arg[0] == '/' && node == root())
            patterns.push_back(arg + "*");
        else if (node)
            patterns.push_back(arg + "/*");
        else
            patterns.push_back(arg);
    }
    bool keys = args.found('l') != 0;
    for (const std::string &p : patterns)
        for (CH_Channel *ch : findChannels(cur, p.c_str()))
            listChannel(args.out(), ch, keys);
}

// With neither -f nor -t the two times stay 0 and the last argument of reverse is 1 instead of 0,
// which tells it that no range was given.
void cmdChreverse(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    bool range = true;
    float t0 = 0, t1 = 0;
    if (args.found('f')) {
        t0 = frameTime(args.argp('f', 0));
        t1 = frameTime(args.argp('f', 1));
    } else if (args.found('t')) {
        t0 = (float)std::atof(args.argp('t', 0));
        t1 = (float)std::atof(args.argp('t', 1));
    } else {
        range = false;
    }
    int count = 0;
    RunMarker marker;
    for (int a = 1; a < args.argc(); a++)
        for (CH_Channel *ch : findChannels(cur, args.argv(a))) {
            marker.mark(ch);
            ch->reverse(t0, t1, range ? 0 : 1);
            count++;
        }
    if (args.found('v'))
        args.out() << "Reversed " << count << " channels" << std::endl;
}

// Stretches the part of a channel inside [t0, t1] by amount; 1 when a
// segment changed.
int stretchRange(CMD_Args &args, CH_Channel *ch, float t0, float t1,
                 float amount)
{
    bool verbose = args.found('v') != 0;
    unsigned n = ch->getNSegments();
    const char *name = ch->getName().buffer() ? ch->getName().buffer() : "";
    if (n == 0) {
        if (verbose)
            args.err(1) << "Warning: " << name << " has no segments\n";
        return 0;
    }
    // Also catches a range given backwards, where t1 - t0 is negative, and keeps the division
    // below away from zero.
    if (t1 - t0 <= 0.005f) {
        if (verbose)
            args.err(1) << "Warning: " << name << " zero length\n";
        return 0;
    }
    // The amount is spread evenly over the range. Adding 1 second to the range 1 to 3 gives a
    // factor of 0.5: a segment from 0 to 2 overlaps it by 1 second and grows by 0.5, one from 2 to
    // 4 grows by 0.5 as well, and together they make up the amount.
    float factor = amount / (t1 - t0);
    float stackLengths[STACK_SEGMENTS];
    std::vector<float> heapLengths;
    float *lengths = stackLengths;
    // A longer channel takes its table from the heap, and the vector must live as long as lengths
    // points into it.
    if (n > STACK_SEGMENTS) {
        heapLengths.resize(n);
        lengths = heapLengths.data();
    }
    // This pass measures and changes nothing. A new length moves the segments behind it, so the
    // overlaps must all be taken from the old times before the second pass sets the first length.
    float base = ch->getStart();
    for (unsigned i = 0; i < n; i++) {
        CH_Segment *s = ch->getSegment(i);
        float len = s->getLength();
        // Cuts the segment down to its part inside the range, in project time.
        float from = std::max(base + s->getStart(), t0);
        float to = std::min(base + s->getEnd(), t1);
        float overlap = to - from;
        // A segment that ends before the range has to < t0, and one that starts after it has from
        // > t1; both keep their length. So does one that merely touches the range by 0.005 seconds
        // or less.
        if (std::fabs(overlap) > 0.005f && to >= t0 && from <= t1) {
            len += overlap * factor;
            // Taking away more than the range holds would turn lengths negative: a range of 1
            // second and an amount of -3 give a factor of -3, and a segment of 1 second inside it
            // would end at -2.
            if (len < 0)
                len = 0;
        }
        lengths[i] = len;
    }
    int changed = 0;
    for (unsigned i = 0; i < n; i++) {
        CH_Segment *s = ch->getSegment(i);
        // Differences up to 0.005 seconds are not applied, so the segments outside the range are
        // left untouched and do not count as a change.
        if (std::fabs(lengths[i] - s->getLength()) > 0.005f) {
            ch->changeSegmentLength(s, lengths[i], 0, 1);
            changed = 1;
        }
    }
    return changed;
}

void cmdChstretch(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    if (args.found('p')) {
        args.showUsage();
        args.err(1) << "Sorry, the -p option is currently not supported\n"
                    << "Aborting...\n";
        return;
    }
    // Stays 0 without -T and -F, and also when their text is no number; both end in the usage
    // message below. -T wins over -F.
    float amount = 0;
    if (args.found('T'))
        amount = (float)std::atof(args.argp('T'));
    else if (args.found('F'))
        amount = (float)std::atof(args.argp('F')) / fps();
    if (amount == 0) {
        args.showUsage();
        args.err(1) << "You must specify the number of frames or the amount\n"
                    << "of time to add or subtract from the channel\n";
        return;
    }
    // For the range -t is looked at before -f, the other way round from chadd and chreverse.
    bool range = true;
    float t0 = 0, t1 = 0;
    if (args.found('t')) {
        t0 = (float)std::atof(args.argp('t', 0));
        t1 = (float)std::atof(args.argp('t', 1));
    } else if (args.found('f')) {
        t0 = frameTime(args.argp('f', 0));
        t1 = frameTime(args.argp('f', 1));
    } else {
        range = false;
    }
    RunMarker marker;
    for (int a = 1; a < args.argc(); a++)
        for (CH_Channel *ch : findChannels(cur, args.argv(a))) {
            marker.mark(ch);
            if (!range) {
                // Without a range the start stays where it is and the end moves: a channel 2
                // seconds long with an amount of 0.5 is stretched to 2.5 seconds.
                float start = ch->getStart();
                ch->stretch(start, start + ch->getLength() + amount);
                continue;
            }
            // The stretch must stand before the test of -v, as the && would otherwise skip the
            // work whenever the option is missing.
            if (stretchRange(args, ch, t0, t1, amount) && args.found('v')) {
                OP_Node *node = ownerOf(ch);
                args.out() << "  " << (node ? nameOf(node) : "") << "/"
                           << ch->getName().buffer() << "\n";
            }
        }
}

// Moves the start and the keys of a channel onto whole frames.
void roundChannel(CMD_Args &args, CH_Channel *ch)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    float rate = fps();
    float tol = m->getTimeTolerance();
    bool verbose = args.found('v') != 0;
    bool header = false;
    // Prints the channel's path once, ahead of its first moved key, so with -v a channel that
    // already sits on whole frames prints nothing.
    auto report = [&](float oldTime, float newTime) {
        if (!verbose)
            return;
        if (!header)
            args.out() << channelPath(ch) << ":" << std::endl;
        header = true;
        args.out() << "\t" << frameOf(oldTime, rate) << " -> "
                   << frameOf(newTime, rate) << std::endl;
    };
    // The start goes first, because the time of each later key is counted from it. At 24 frames
    // per second a start of 0.11 is frame 3.64; the nearest is 4, at 3 / 24 = 0.125 seconds, so
    // delta is 0.015.
    float start = ch->getStart();
    float f = frameOf(start, rate);
    float n = (float)UTround(f);
    if (std::fabs(f - n) >= tol) {
        float delta = (n - 1) / rate - start;
        ch->setStart(start + delta, 1);
        // The first segment gives up what the start moved, so its end and the keys after it keep
        // their times.
        if (CH_Segment *first = ch->getFirstSegment())
            ch->changeSegmentLength(first, first->getLength() - delta, 2, 1);
        report(start, ch->getStart());
    }
    // Goes from left to right, since correcting one key changes the length of the next segment.
    // Each end time is therefore read afresh from the channel.
    for (unsigned i = 0; i < ch->getNSegments(); i++) {
        CH_Segment *s = ch->getSegment(i);
        float e = ch->getStart() + s->getEnd();
        f = frameOf(e, rate);
        n = (float)UTround(f);
        if (std::fabs(f - n) < tol)
            continue;
        float delta = (n - 1) / rate - e;
        float before = s->getLength();
        ch->changeSegmentLength(s, before + delta, 2, 1);
        // Read back instead of taking delta for granted, as the segment may not have accepted the
        // full change. The next segment is then corrected by exactly what was applied, which keeps
        // the keys further on in place. After the last segment nothing can make up for it, and the
        // channel's length changes.
        float applied = s->getLength() - before;
        if (applied != 0 && i + 1 < ch->getNSegments()) {
            CH_Segment *next = ch->getSegment(i + 1);
            ch->changeSegmentLength(next, next->getLength() - applied, 1, 1);
        }
        report(e, ch->getStart() + s->getEnd());
    }
}

void roundTree(CMD_Args &args, OP_Node *node, RunMarker &marker)
{
    // A node's own channels come before those of its children. The marker is handed down by
    // reference, so it remembers the last node throughout the whole walk.
    if (CH_Collection *c = node->getChannels())
        for (unsigned i = c->getChannelCount(); i-- > 0;) {
            CH_Channel *ch = c->getChannelAt(i);
            marker.mark(ch);
            roundChannel(args, ch);
        }
    for (int i = node->nChildren() - 1; i >= 0; i--)
        if (OP_Node *child = node->getChild(i))
            roundTree(args, child, marker);
}

void cmdChround(CMD_Args &args)
{
    RunMarker marker;
    // -a rounds the channels of the whole tree and therefore takes no patterns; a pattern beside
    // it ends in the usage text.
    if (args.found('a')) {
        if (args.argc() != 1) {
            args.showUsage();
            return;
        }
        if (root())
            roundTree(args, root(), marker);
        return;
    }
    OP_Node *cur = currentNetwork();
    for (int a = 1; a < args.argc(); a++)
        for (CH_Channel *ch : findChannels(cur, args.argv(a))) {
            marker.mark(ch);
            roundChannel(args, ch);
        }
}

void cmdChkey(CMD_Args &args)
{
    float t;
    if (!keyTime(args, t)) {
        args.err(1) << "Either the -t or -f option must be specified."
                    << std::endl;
        return;
    }
    OP_Node *cur = currentNetwork();
    // A null pointer means that the option was not given, and that side of the key then stays as
    // it is. Here -v carries the value of the key and does not ask for messages.
    const char *v = args.found('v') ? args.argp('v') : nullptr;
    const char *sl = args.found('m') ? args.argp('m') : nullptr;
    const char *ac = args.found('a') ? args.argp('a') : nullptr;
    const char *ex = args.found('F') ? args.argp('F') : nullptr;
    CMD_Manager *m = manager();
    RunMarker marker;
    for (int a = 1; a < args.argc(); a++)
        for (CH_Channel *ch : findChannels(cur, args.argv(a))) {
            // A new key splits a segment in two.
            if (m && !m->allowsBytes(&args, args.argv(0), CHsegmentBytes()))
                return;
            marker.mark(ch);
            // The segment returned touches the wanted time with its start or its end, and the
            // tests below find out with which.
            CH_Segment *s = ch->getKey(t, 0);
            if (!s) {
                args.err(1) << "Error splitting segment for channel"
                            << std::endl;
                continue;
            }
            bool exprApplied = false;
            // When the key is the segment's start, the in values belong to it, and so does the
            // expression, which governs the segment that begins at the key.
            if (std::fabs(ch->getStart() + s->getStart() - t) < 0.005f) {
                if (v)
                    s->setInValue((float)std::atof(v), 1);
                if (sl)
                    s->setInSlope((float)std::atof(sl), 1);
                if (ac)
                    s->setInAcceleration((float)std::atof(ac), 1);
                if (ex) {
                    s->setExpression(ex);
                    exprApplied = true;
                }
            } else if (std::fabs(ch->getStart() + s->getEnd() - t) < 0.005f) {
                if (v)
                    s->setOutValue((float)std::atof(v), 1);
                if (sl)
                    s->setOutSlope((float)std::atof(sl), 1);
                if (ac)
                    s->setOutAcceleration((float)std::atof(ac), 1);
                // When the key is the segment's end, the values go to its out side, but the
                // expression belongs to the segment after it. At the last key there is none, so -F
                // has no effect there and exprApplied stays false.
                CH_Segment *next = ch->segmentAfter(s);
                if (ex && next) {
                    next->setExpression(ex);
                    exprApplied = true;
                }
            } else {
                args.err(1) << "Precision problem determining segment key"
                            << "\n\tplease report to Quenbury.\n";
                continue;
            }
            // One notice for the channel after its values are set, and none when no option changed
            // anything.
            if ((v || sl || ac || exprApplied) && ch->getCollection())
                ch->getCollection()->channelChanged(CH_EVENT_CHANGED, ch);
        }
}

// Finds the time the same way as chkey: -f 25 at 24 frames per second deletes the key at 1 second.
void cmdChrmkey(CMD_Args &args)
{
    float t;
    if (!keyTime(args, t)) {
        args.err(1) << "Either the -t or -f option must be specified."
                    << std::endl;
        return;
    }
    OP_Node *cur = currentNetwork();
    RunMarker marker;
    for (int a = 1; a < args.argc(); a++)
        for (CH_Channel *ch : findChannels(cur, args.argv(a))) {
            marker.mark(ch);
            ch->deleteKey(t);
        }
}

} // namespace

void OPinstallChannelCommands(CMD_Manager &mgr)
{
    // A command set holds these once, whoever made it first.
    if (mgr.findCommand("chadd", 1) >= 0)
        return;
    // The colons after a letter say how many values it takes: t and f have two, read as argp('t',
    // 0) and argp('t', 1), while v is a plain flag. A handler and its option string must be
    // changed together. The name chadd must stay in this set, as the test above takes it as the
    // sign that the set is installed.
    mgr.installCommand("chadd", "t::f::v", cmdChadd, CMD_SYNTH_ALLOWED);
    // v has a colon here and takes a value, unlike the v of the other commands of this set.
    mgr.installCommand("chkey", "f:t:v:m:a:F:", cmdChkey, CMD_SYNTH_ALLOWED);
    // The range options of chreverse are those of the other range commands.
    mgr.installCommand("chreverse", "t::f::v", cmdChreverse, CMD_SYNTH_ALLOWED);
    // t and f give the range with two values each, T and F the amount with one.
    mgr.installCommand("chstretch", "t::f::T:F:vsp:", cmdChstretch,
                       CMD_SYNTH_ALLOWED);
    mgr.installCommand("chround", "av", cmdChround, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chrm", "v", cmdChrm, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chrename", "", cmdChrename, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chrmkey", "f:t:", cmdChrmkey, CMD_SYNTH_ALLOWED);
    mgr.installCommand("chls", "la", cmdChls, CMD_SYNTH_ALLOWED);
}
