// Time-group commands: create, list, rename and delete time groups, attach
// or detach channel keys, and move a group's time or its keys.
#include "op/OP_CommandsB.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Segment.h"
#include "ch/CH_TimeGroup.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_NodeChannelCollection.h"

using namespace opcmd;

namespace {

// The -f options divide by this, so it must stay above zero: without a manager, or with a rate of
// zero or less, one frame counts as one second.
float fps()
{
    CMD_Manager *m = manager();
    float f = m ? m->getFramesPerSecond() : 1.0f;
    return f > 0 ? f : 1.0f;
}

// The commands that edit groups call this afterwards so that the root network passes on the
// change; without a root it does nothing.
void groupsChanged()
{
    if (OP_RootNetwork *r = root())
        r->opChanged(OP_PARM_CHANNELS, 0);
}

void missingTime(CMD_Args &args)
{
    args.err(1) << "Either the -t or -f option must be specified."
                << std::endl;
}

// The groups whose names match pattern, in the manager's order.
std::vector<CH_TimeGroup *> matching(CMD_Manager &m, const char *pattern)
{
    // The pointers are collected before the caller touches a group, so the caller can edit the
    // groups without disturbing this scan. The manager still owns them.
    std::vector<CH_TimeGroup *> out;
    for (int i = 0; i < m.getNumTimeGroups(); i++) {
        CH_TimeGroup *g = m.getTimeGroup(i);
        if (g && matches(g->getName(), pattern))
            out.push_back(g);
    }
    return out;
}

// Makes one group per name, all at the same time offset. The time is settled before the names are
// checked, so a call lacking both reports the missing time rather than the usage.
void cmdTmgadd(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    float t;
    if (args.found('t'))
        t = (float)std::atof(args.argp('t'));
    else if (args.found('f'))
        t = ((float)std::atof(args.argp('f')) - 1.0f) / fps();
    else {
        missingTime(args);
        return;
    }
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    // Names are taken from last to first, so "tmgadd -t 0 a b" adds b before a.
    for (int i = args.argc() - 1; i >= 1; i--) {
        const char *name = args.argv(i);
        const bool taken = m->findTimeGroup(name) != nullptr;
        // Without -o a taken name is skipped and the loop goes on with the others. The lookup is
        // repeated for each name, so a name typed twice in one call is found taken the second
        // time.
        if (taken && !args.found('o')) {
            args.err(1) << "Warning: time group " << name
                        << " already exists - skipping\n";
            continue;
        }
        // A free name is appended as it stands, keeping the list in the
        // order the groups were made; only a second group of a taken name
        // asks the manager for a numbered name (which sorts the list).
        CH_TimeGroup *g = new CH_TimeGroup(name, t);
        // The manager may give the group another name here, which is why the warning below asks
        // the group for its name instead of printing the typed one.
        m->addTimeGroup(g, taken ? 1 : 0, 0);
        if (taken)
            args.err(1) << "Warning: time group " << name
                        << " already existed.  Created group "
                        << g->getName() << std::endl;
        groupsChanged();
    }
}

void cmdTmgls(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m)
        return;
    if (m->getNumTimeGroups() == 0) {
        args.err(1) << "No time groups to list\n";
        return;
    }
    std::vector<CH_TimeGroup *> list;
    if (args.argc() == 1) {
        for (int i = 0; i < m->getNumTimeGroups(); i++)
            list.push_back(m->getTimeGroup(i));
    } else {
        // Groups are listed pattern by pattern without removing duplicates, so one that matches
        // two words appears twice. A pattern that matches nothing adds no line and no message.
        for (int a = 1; a < args.argc(); a++)
            for (CH_TimeGroup *g : matching(*m, args.argv(a)))
                list.push_back(g);
    }
    std::ostream &os = args.out();
    for (CH_TimeGroup *g : list) {
        os << (g->getName() ? g->getName() : "") << " " << g->getOffset();
        // With both switches given, -l decides and -k is not looked at.
        if (args.found('l'))
            g->list(os, 0);
        else if (args.found('k'))
            g->list(os, 1);
        else
            os << "\t" << g->getNumMembers() << " entries";
        os << std::endl;
    }
}

void cmdTmgname(CMD_Args &args)
{
    CMD_Manager *m = manager();
    // Exactly two words must follow the command: the present name and the new one.
    if (!m || args.argc() != 3) {
        args.showUsage();
        return;
    }
    CH_TimeGroup *g = m->findTimeGroup(args.argv(1));
    if (!g) {
        args.err(1) << "Can't find " << args.argv(1) << " for renaming"
                    << std::endl;
        return;
    }
    m->renameTimeGroup(g, args.argv(2), 0);
    groupsChanged();
}

void cmdTmgrm(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m || args.argc() < 2) {
        args.showUsage();
        return;
    }
    for (int a = 1; a < args.argc(); a++) {
        int removed = 0;
        // Goes backwards because removing a group moves the later ones down one index; a forward
        // loop would step over the group that follows a removed one.
        for (int i = m->getNumTimeGroups() - 1; i >= 0; i--) {
            CH_TimeGroup *g = m->getTimeGroup(i);
            if (g && matches(g->getName(), args.argv(a))) {
                m->removeTimeGroup(g);
                removed++;
            }
        }
        if (!removed)
            args.err(1) << "Time Group " << args.argv(a) << " not found\n";
        else
            groupsChanged();
    }
}

// Attaches the keys in a time range to a group ('a'), does so after emptying the group ('s'), or
// detaches them ('r'). Group, operation and time options are all checked before the first edit, so
// a refused call leaves the group as it was.
void cmdTmgop(CMD_Args &args)
{
    CMD_Manager *m = manager();
    OP_Node *cur = currentNetwork();
    if (!m || !cur || args.argc() < 4) {
        args.showUsage();
        return;
    }
    CH_TimeGroup *g = m->findTimeGroup(args.argv(1));
    if (!g) {
        args.err(1) << "Warning: could not find time group " << args.argv(1)
                    << std::endl;
        return;
    }
    // Only the first letter counts, so "add" and "a" mean the same.
    char op = args.argv(2)[0];
    if (op != 'a' && op != 's' && op != 'r') {
        args.err(1) << "Invalid group operation " << args.argv(2)
                    << std::endl;
        return;
    }
    float start, end;
    // Both options take two words, start and end. "-f 1 25" at 24 frames per second covers 0 to 1
    // second.
    if (args.found('t')) {
        start = (float)std::atof(args.argp('t', 0));
        end = (float)std::atof(args.argp('t', 1));
    } else if (args.found('f')) {
        start = ((float)std::atof(args.argp('f', 0)) - 1.0f) / fps();
        end = ((float)std::atof(args.argp('f', 1)) - 1.0f) / fps();
    } else {
        missingTime(args);
        return;
    }
    // Both ends belong to the range. With start after end no time qualifies, because the two are
    // not swapped.
    auto inRange = [&](float t) { return t >= start && t <= end; };
    for (int a = 3; a < args.argc(); a++) {
        if (op == 's')
            g->clear();
        UT_PtrArray found;
        cur->findChannels(args.argv(a), found, nullptr);
        OP_Node *last = nullptr;
        for (unsigned i = 0; i < found.count(); i++) {
            CH_Channel *ch = (CH_Channel *)found[i];
            auto *col =
                dynamic_cast<OP_NodeChannelCollection *>(ch->getCollection());
            OP_Node *owner = col ? col->getOwner() : nullptr;
            // Channels of one node that follow each other in the result cause a single notice; the
            // check only remembers the previous channel's owner.
            if (owner && owner != last)
                owner->setParmsChanged();
            last = owner;
            unsigned n = ch->getNSegments();
            // Segment times are relative to the channel's start, while the range is in channel
            // time, so base is added before each test.
            float base = ch->getStart();
            if (op == 'r') {
                if (std::fabs(end - start) <= 0.005f || n == 0)
                    continue;
                for (unsigned k = 0; k < n; k++) {
                    CH_Segment *s = ch->getSegment(k);
                    if (inRange(base + s->getStart()))
                        g->removeKey(s, 0, 1);
                    // A channel of n segments has n + 1 keys. Each segment's start is tested, and
                    // the end only for the last segment, so the key between two segments is
                    // handled once, through the later one. Three segments give four tests.
                    if (k + 1 == n && inRange(base + s->getEnd()))
                        g->removeKey(s, 1, 1);
                }
            } else {
                for (unsigned k = 0; k < n; k++) {
                    CH_Segment *s = ch->getSegment(k);
                    if (inRange(base + s->getStart()))
                        g->addKey(s, 0, 1, 1);
                    if (k + 1 == n && inRange(base + s->getEnd()))
                        g->addKey(s, 1, 1, 1);
                }
            }
            // Reported per channel after its keys are done, so the collection sees the finished
            // edit.
            if (ch->getCollection())
                ch->getCollection()->channelChanged(CH_EVENT_CHANGED, ch);
        }
    }
    groupsChanged();
}

// Moves the matching groups by an amount, or with -a to a time. With -g only the offset is set;
// otherwise the move goes through the group's shift. A group that matches two words is handled
// once for each.
void cmdTmgshift(CMD_Args &args)
{
    CMD_Manager *m = manager();
    if (!m || args.argc() < 2) {
        args.showUsage();
        return;
    }
    float amount;
    bool absolute = args.found('a') != 0;
    if (args.found('t')) {
        amount = (float)std::atof(args.argp('t'));
    } else if (args.found('f')) {
        float f = (float)std::atof(args.argp('f'));
        // An absolute frame is a position counted from 1, a relative one a length. At 24 frames
        // per second, "-f 24" moves by 1 second, while "-a -f 25" means the time 1 second.
        amount = absolute ? (f - 1.0f) / fps() : f / fps();
    } else {
        args.err(1) << "Either the -t or -f option must be specified.\n";
        return;
    }
    for (int a = 1; a < args.argc(); a++) {
        std::vector<CH_TimeGroup *> groups = matching(*m, args.argv(a));
        for (CH_TimeGroup *g : groups) {
            if (args.found('g')) {
                g->setOffset(absolute ? amount : g->getOffset() + amount);
                continue;
            }
            // Shift takes a distance, so an absolute target is turned into one: from offset 2 to
            // target 5 is a shift of 3.
            float dt = absolute ? amount - g->getOffset() : amount;
            g->shift(dt, args.found('r') ? 1 : 0);
        }
        if (groups.empty())
            args.err(1) << "Warning: could not find time group matching "
                        << args.argv(a) << std::endl;
        else
            groupsChanged();
    }
}

} // namespace

void OPinstallTimeGroupCommands(CMD_Manager &mgr)
{
    // A command set holds these once, whoever made it first.
    if (mgr.findCommand("tmgadd", 1) >= 0)
        return;
    mgr.installCommand("tmgadd", "f:t:o", cmdTmgadd, CMD_SYNTH_ALLOWED);
    mgr.installCommand("tmgop", "f::t::", cmdTmgop, CMD_SYNTH_ALLOWED);
    mgr.installCommand("tmgls", "lk", cmdTmgls, CMD_SYNTH_ALLOWED);
    mgr.installCommand("tmgname", "", cmdTmgname, CMD_SYNTH_ALLOWED);
    mgr.installCommand("tmgrm", "", cmdTmgrm, CMD_SYNTH_ALLOWED);
    mgr.installCommand("tmgshift", "f:t:agr", cmdTmgshift, CMD_SYNTH_ALLOWED);
}
