// Helpers shared by the node, channel, time-group and frame commands.
#pragma once

#include <cctype>
#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_ParmOwner.h"
#include "op/OP_RootNetwork.h"
#include "util/UT_Pattern.h"
#include "util/UT_Rand.h"
#include "util/UT_String.h"

class VFS_Entry;

namespace opcmd {

// The root the commands act on and its channel manager.
inline OP_RootNetwork *root() { return OPgetRootNetwork(); }
inline CMD_Manager *manager()
{
    return root() ? root()->getCommandManager() : nullptr;
}
// The network relative paths of the commands start from: the root's
// current network, else the root node.
inline OP_Node *currentNetwork()
{
    return root() ? root()->getCurrentNetwork() : OPgetRootNode();
}
// The channels the commands set and read: the project's, else those of
// the current manager; and their evaluate time, the time a command runs at.
inline CH_Manager *channels()
{
    CH_Manager *m = OPgetRootManager();
    return m ? m : CH_Manager::getCurrent();
}
inline float commandTime()
{
    CH_Manager *m = channels();
    return m ? m->getEvaluateTime() : 0.0f;
}

inline std::string fullPath(const OP_Node *node)
{
    UT_String p;
    node->getFullPath(p);
    return p.buffer() ? p.buffer() : "";
}

inline const char *nameOf(const OP_Node *node)
{
    return node->getName().buffer() ? node->getName().buffer() : "";
}

// A node or channel name: letters, digits and underscores with at least
// one letter or underscore.
inline bool isValidName(const char *s) { return OP_ParmOwner::isValidName(s) != 0; }

// Group name patterns: wildcard lists separated by commas or blanks, "^"
// excluding. A wildcard compares up to its length times a name's (a line
// holds 8191 characters, a name any number), so one match is bounded and
// every million characters it compared count as a loop iteration of the
// run: a command over many long names stops with the run's budget, and
// once the run is stopped nothing more is matched.
// The run counted is that of m, the root's command manager by default.
inline bool matches(const char *name, const char *pattern,
                    CMD_Manager *m = manager())
{
    if (m && m->isBudgetExceeded())
        return false;
    size_t work = 0;
    const int hit = UTbudgetedMultiMatch(name ? name : "", pattern ? pattern : "", 1, ", ",
                                         nullptr, &work);
    for (size_t n = work >> 20; m && n > 0; --n)
        if (!m->countIteration())
            return false;
    return hit > 0;
}

// A time as a whole frame number when it lies within 0.00001 of one.
inline float snapFrame(float f)
{
    float r = (float)UTround(f);
    return std::fabs(f - r) < 0.00001f ? r : f;
}

// The frame of a time at fps: five significant digits.
inline float frameOf(float t, float fps)
{
    return CHroundToDigits(t * fps + 1.0f, 5);
}

// Refuses what synth content may not do; true when refused.
inline bool refusedInSynth(CMD_Args &args, const char *what)
{
    CMD_Manager *m = CMDgetManager();
    if (!m || !m->isSynthMode())
        return false;
    args.err(1) << args.argv(0) << ":  " << what
                << " is not allowed for a synth\n";
    return true;
}

// A data file opened for a command through the data door at the command's
// trust. Trusted commands read the disk file (with archive, the data-file
// road: disk, search path, archive members); commands of synth content read
// members of the mounted synth and its scratch folder only, never the
// user's files or the program's own members.
class InputFile {
public:
    InputFile(const char *name, bool archive);
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    std::istream *stream() const { return myStream.get(); }
    // Why the file could not be opened ("" when it was).
    const std::string &error() const { return myError; }

private:
    std::unique_ptr<std::istream> myStream;
    std::string myError;
};

} // namespace opcmd
