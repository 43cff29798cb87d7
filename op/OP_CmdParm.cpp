// The commands that set node parameters (opparm), edit colour ramps
// (opramp), set the channel manager's named variables (paramset) and
// connect or disconnect node inputs (opwire, opunwire).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "math/UT_Ramp.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_CommandArgs.h"
#include "op/OP_Commands.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

namespace {

// Shared by all uses of opramp. It stays null until OPsetRampAccessor is called, and until then
// opramp answers that the operator has no ramp.
OP_RampAccessor theRampAccessor = nullptr;

using opcmd::currentNetwork;

// ---------------------------------------------------------------------
// opparm

void cmdOpparm(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    // The q option silences only the messages about nodes not found; a pattern with too many
    // matches is still reported.
    bool quiet = args.found('q') != 0;
    OP_Node *net = currentNetwork();
    const char *pattern = args.argv(1);
    // The matches, at most 2047 of them; the command's own copy of the
    // names stays whole while callbacks run commands of their own.
    OP_CommandWords names(OP_CommandWords::MAX_PATTERN_TEXT);
    const int n = names.appendMatches(net, pattern);
    // A negative count means the matches did not fit. Nothing has been changed at this point, so
    // the command is refused as a whole.
    if (n < 0) {
        OPreportArgumentsTooLong(args.err());
        return;
    }
    if (n == 0) {
        if (!quiet)
            args.err() << "Can't find " << pattern << std::endl;
        return;
    }
    // The words after the pattern, copied: a callback may run commands
    // that reuse the argument object's storage.
    std::vector<std::string> rest;
    for (int i = 2; i < args.argc(); i++)
        rest.emplace_back(args.argv(i));
    // These pointers refer into the strings of rest, so rest must not change from here on; adding
    // a word could move the strings and leave the pointers dangling.
    std::vector<const char *> restv;
    for (const std::string &w : rest)
        restv.push_back(w.c_str());
    // The closing null is not part of the count passed on. For "opparm geo1 tx 1 ty 2" the count
    // is 4 and restv holds 5 entries.
    restv.push_back(nullptr);
    for (int i = 0; i < n; i++) {
        const char *name = names.argv(i);
        // Each name is looked up only when its turn comes, because a callback run for an earlier
        // node may have deleted or renamed this one.
        OP_Node *node = net ? net->findNode(name) : nullptr;
        if (!node) {
            if (!quiet)
                args.err() << "Can't find " << name << std::endl;
            continue;
        }
        PRM_ParmList *list = node->getParmList();
        if (!list)
            continue;
        // With the c option the words go to the node's callback; otherwise they are taken as
        // parameter names and values to set.
        if (args.found('c')) {
            list->runCallback(node, opcmd::commandTime(), (int)rest.size(),
                              restv.data(), args);
        } else {
            node->setParmsChanged();
            list->setFromWords((int)rest.size(), restv.data());
        }
    }
}

// ---------------------------------------------------------------------
// opramp

void cmdOpramp(CMD_Args &args)
{
    bool remove = args.found('r') != 0;
    // Deleting takes a node and a position, adding takes four colour values more. With the command
    // word that makes 3 or 7, and any other count shows the usage.
    if (args.argc() != (remove ? 3 : 7)) {
        args.showUsage();
        return;
    }
    OP_Node *net = currentNetwork();
    const char *name = args.argv(1);
    OP_Node *node = net ? net->findNode(name) : nullptr;
    if (!node) {
        args.err() << "Can't find operator " << name << std::endl;
        return;
    }
    UT_Ramp *ramp = theRampAccessor ? theRampAccessor(node) : nullptr;
    if (!ramp) {
        args.err() << "Operator " << name << " does not have a ramp\n";
        return;
    }
    float pos = (float)std::atof(args.argv(2));
    // Positions outside the ramp are pulled to its ends, so 1.7 becomes 1 and -0.2 becomes 0.
    pos = std::min(1.0f, std::max(0.0f, pos));
    // The nearest key serves both modes. Deleting has no distance limit: with keys at 0, 0.7 and
    // 1, asking for 0.4 deletes the one at 0.7.
    UT_RampKey *key = ramp->getNearestKey(pos);
    if (remove) {
        if (!key)
            return;  // an empty ramp has nothing to delete
        // The test looks at the key found and not at the position typed, so a position near an end
        // is refused once its nearest key is an end key.
        if (key->pos < 0.0001f || key->pos > 0.9999f) {
            args.err() << "Can't delete first or last key in ramp\n";
            return;
        }
        ramp->removeKey(key);
    } else {
        float rgba[4];
        for (int i = 0; i < 4; i++)
            rgba[i] = (float)std::atof(args.argv(3 + i));
        // Within 0.001 of a key the key is recoloured and keeps its position, which avoids almost
        // coincident keys. With a key at 0.5, position 0.5005 recolours it and 0.51 adds a new
        // one.
        if (key && std::fabs(key->pos - pos) <= 0.001f)
            ramp->setKeyColor(key, rgba);
        else
            ramp->addKey(pos, rgba);
    }
    // Reached only after the ramp was really edited; the refusals above return without announcing
    // a change.
    node->opChanged(OP_PARM_CHANGED);
}

// ---------------------------------------------------------------------
// paramset

// The node whose address the variable's owner holds, or null when the
// owner is not a live node.
OP_Node *ownerNode(void *owner)
{
    if (!owner)
        return nullptr;
    // The owner is an untyped address that may no longer belong to a node. Comparing it with the
    // live nodes one by one avoids ever dereferencing it, at the cost of a walk over all ids up to
    // and including the highest.
    for (int id = 0; id <= OP_Node::getHighestId(); id++)
        if (OP_Node *n = OP_Node::lookupNode(id))
            if ((void *)n == owner)
                return n;
    return nullptr;
}

void cmdParamset(CMD_Args &args)
{
    CH_Manager *m = opcmd::channels();
    // Without arguments the variables are listed, and a missing channel manager still gives an
    // empty line.
    if (args.argc() == 1) {
        if (m)
            m->printVariables(args.out());
        args.out() << "\n";
        args.out().flush();
        return;
    }
    if (args.argc() != 3 || !m) {
        args.showUsage();
        return;
    }
    const char *name = args.argv(1);
    float value = (float)std::atof(args.argv(2));
    CH_NamedVariable *var = m->findNamedVariable(name);
    OP_Node *owner = var ? ownerNode(var->owner) : nullptr;
    // This is only a warning: the value is set below even when a live node owns the variable.
    if (owner) {
        UT_String path;
        owner->getFullPath(path);
        args.err() << "Warning (Unstable Value): param is set by "
                   << (path.buffer() ? path.buffer() : "")
                   << std::endl;
    }
    void *none = nullptr;
    m->setVariable(name, value, &none);
}

// ---------------------------------------------------------------------
// opwire

void cmdOpwire(CMD_Args &args)
{
    if (args.argc() < 2) {
        args.showUsage();
        return;
    }
    OP_Node *net = currentNetwork();
    bool indirectSource = args.found('i') != 0;
    // An indirect source is an input of the enclosing network itself, so it makes sense only
    // inside a network that has such inputs.
    if (indirectSource && !(net && net->isSubnetOfFamily())) {
        args.err() << "The current folder is must be a sub-net or macro for "
                      "indirect inputs."
                   << std::endl;
        return;
    }
    if (!net || !net->isNetwork() || args.argc() < 3) {
        args.err() << "Current location is not a network, no nodes to wire"
                   << std::endl;
        return;
    }
    OP_Network *network = static_cast<OP_Network *>(net);
    const char *source = args.argv(1);
    OP_IndirectInput *indirect = nullptr;
    if (!indirectSource) {
        // A source with a path is accepted only if its network part leads back to the current
        // network. "/obj/geo1" gives "/obj", while "/geo1" gives "/", because cutting at a leading
        // slash would leave an empty path. A source without a slash is not checked here.
        if (const char *slash = std::strrchr(source, '/')) {
            std::string netPath = slash == source
                                      ? std::string("/")
                                      : std::string(source, slash - source);
            OP_Node *owner = net->findNode(netPath.c_str());
            if (!owner) {
                args.err() << "opwire: Error: network " << netPath
                           << " not found." << std::endl;
                return;
            }
            if (owner != net) {
                args.err() << "opwire: " << source
                           << " The operator must be a member of the current "
                              "network"
                           << std::endl;
                return;
            }
        }
    } else {
        int index = UTleadingInt(source);
        int max = net->getMaxInputs();
        // Valid indices run from 0 to max - 1: with 4 inputs, 3 is accepted and 4 is refused.
        if (index < 0 || index >= max) {
            args.err() << "Indirect index must be between 0 and "
                       << (unsigned)(max - 1) << std::endl;
            return;
        }
        // The connector of that input when the network has one, else a
        // new one.
        for (int k = 0; k < network->nIndirectInputs() && !indirect; k++)
            if (network->getIndirectInput(k)->getInputIndex() == index)
                indirect = network->getIndirectInput(k);
        // Reusing an existing connector keeps one per input index, so repeated commands do not
        // pile up duplicates.
        if (!indirect)
            indirect = network->createIndirectInput(index, 0, 0);
        // A network that makes no connector for the index wires nothing:
        // the word is an index, not a path to set inputs to.
        if (!indirect)
            return;
    }
    // Holds the input number from a word such as "-1" for the next node name, with -1 meaning none
    // was given. In the words "-0 b -1 c", b is wired at input 0 and c at input 1.
    int pending = -1;
    for (int i = 2; i < args.argc(); i++) {
        const char *word = args.argv(i);
        if (word[0] == '-') {
            pending = UTleadingInt(word + 1);
            continue;
        }
        OP_Node *dest = network->findChild(word);
        if (!dest) {
            args.err() << "Error wiring " << word << std::endl;
            pending = -1;
            continue;
        }
        int max = dest->getMaxInputs();
        int input = -1;
        // A node with a single input needs no number, and one given for it is ignored. For other
        // nodes a missing or too large number leaves input at -1, so the node is reported and not
        // wired.
        if (max == 1)
            input = 0;
        else if (pending < 0)
            args.err() << "Input number must be specified for wiring"
                       << " to " << dest->getName().buffer() << std::endl;
        else if (pending >= max)
            args.err() << "Node: " << dest->getName().buffer() << " only "
                       << "accepts " << max << " inputs:" << pending
                       << " is out of range" << std::endl;
        else
            input = pending;
        if (input >= 0) {
            if (indirect) {
                dest->setInputIndirect(input, indirect);
            } else {
                dest->setInputPath(input, source);
                dest->getInput(input);
            }
        }
        // A number counts for one node only; without this reset the next name would silently
        // inherit it.
        pending = -1;
    }
}

// ---------------------------------------------------------------------
// opunwire

void cmdOpunwire(CMD_Args &args)
{
    OP_Node *net = currentNetwork();
    if (!net || !net->isNetwork() || args.argc() < 3) {
        args.err() << "Not unwiring any inputs\n";
        return;
    }
    OP_Node *node = net->findChild(args.argv(1));
    if (!node) {
        args.err() << args.argv(1) << " not found\n";
        return;
    }
    // The input numbers, as 16-bit values; at most 512 are taken and the
    // rest are ignored, so the table never grows past its size.
    enum { MAX_UNWIRE = 512 };
    std::vector<int> inputs;
    for (int i = 2; i < args.argc() && (int)inputs.size() < MAX_UNWIRE; i++) {
        // Read wide and made positive there: the words come from scripts,
        // and the most negative int has no positive counterpart.
        long long v = std::strtoll(args.argv(i), nullptr, 10);
        // The sign is dropped, so "-2" and "2" both mean input 2.
        if (v < 0)
            v = v == LLONG_MIN ? LLONG_MAX : -v;
        // Only the low 16 bits count, read as a signed value: 65537 becomes 1, while 40000 becomes
        // -25536 and is passed over by the test below.
        inputs.push_back((int)(short)(v & 0xFFFF));
    }
    // The highest numbers go first, so "3 1 2" is handled as 3, 2, 1. Should clearing an input
    // shift the later ones, the lower numbers still to come keep their meaning.
    std::sort(inputs.begin(), inputs.end(), std::greater<int>());
    for (int v : inputs)
        if (v >= 0)
            node->setInput(v, nullptr);
}

} // namespace

// There is a single accessor for the whole program: a later call replaces the earlier one, and
// null makes opramp refuse all nodes again.
void OPsetRampAccessor(OP_RampAccessor fn) { theRampAccessor = fn; }
OP_RampAccessor OPgetRampAccessor() { return theRampAccessor; }

void OPinstallParmCommands(CMD_Manager &mgr)
{
    // Managers of one name share their commands but not their aliases.
    if (mgr.findCommand("paramset", 1) < 0) {
        // The presence of paramset stands for the whole group, so the five commands have to be
        // installed together.
        mgr.installCommand("opparm", "cq", cmdOpparm, CMD_SYNTH_ALLOWED);
        mgr.installCommand("opramp", "r", cmdOpramp, CMD_SYNTH_ALLOWED);
        mgr.installCommand("opunwire", "", cmdOpunwire, CMD_SYNTH_ALLOWED);
        mgr.installCommand("opwire", "i", cmdOpwire, CMD_SYNTH_ALLOWED);
        mgr.installCommand("paramset", "", cmdParamset, CMD_SYNTH_ALLOWED);
    }
    // The alias is checked apart from the commands, since a manager that shares them may still
    // lack it.
    if (!mgr.getAlias("matramp")) {
        // Both output and errors of the alias command go to this stream and are dropped with it,
        // so installing prints nothing.
        std::ostringstream sink;
        mgr.execute("alias matramp opramp", 0, &sink, &sink, 1);
    }
}
