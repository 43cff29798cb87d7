// Node commands: create, find, rename, reorder, delete, colour, annotate,
// place, scale, read and load nodes; the argument expansion and the
// operator listing the node-tree commands share; the installer of the node
// command table.
#include "op/OP_CommandsB.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <ostream>
#include <vector>

#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_Commands.h"
#include "op/OP_CommandsC.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Color.h"
#include "util/UT_ErrorManager.h"

using namespace opcmd;

// ---------------------------------------------------------------------------
// Operator listing.

void OPlistOperatorTypes(OP_Node *network, std::ostream &os)
{
    // A null network and a network without an operator table are handled alike: one line saying
    // that nothing is available, and no heading.
    OP_OperatorTable *table =
        network ? network->getChildOperatorTable() : nullptr;
    if (!table) {
        os << "No operators available at this level" << std::endl;
        return;
    }
    os << "Available operators" << std::endl;
    UT_PtrArray types;
    table->getTypes(types);
    OP_OperatorTable::sortTypes(types, 1);
    // The widest name sets the column for the listing. The width starts at 1, so the column is
    // valid even when the table holds no types.
    int width = 1;
    for (unsigned i = 0; i < types.count(); i++) {
        const OP_OperatorType *t = (const OP_OperatorType *)types[i];
        int len = (int)std::strlen(t->getName().buffer() ? t->getName().buffer()
                                                         : "");
        if (len > width)
            width = len;
    }
    // Two passes over the same sorted array put the types flagged OP_TYPE_SORT_FIRST ahead of the
    // rest, while each group keeps its sorted order.
    for (int pass = 0; pass < 2; pass++) {
        for (unsigned i = 0; i < types.count(); i++) {
            const OP_OperatorType *t = (const OP_OperatorType *)types[i];
            bool generator = (t->getFlags() & OP_TYPE_SORT_FIRST) != 0;
            if (generator != (pass == 0))
                continue;
            const char *name = t->getName().buffer() ? t->getName().buffer() : "";
            const char *label =
                t->getLabel().buffer() ? t->getLabel().buffer() : "";
            // The buffer is sized for each line, so long names and labels are not cut. The 16
            // spare bytes cover the lead-in, the 3 extra columns, the separating space, the
            // newline and the terminator.
            std::vector<char> line(std::strlen(name) + std::strlen(label) +
                                   (size_t)width + 16);
            // The negative width left-justifies the name. If the longest name has 5 characters the
            // width passed is -8, so each name is padded to 8 columns and the labels line up.
            std::snprintf(line.data(), line.size(),
                          generator ? "  >%*s %s\n" : "   %*s %s\n",
                          -(width + 3), name, label);
            os << line.data();
        }
    }
}

// A null or empty name returns before anything is opened, so callers must test stream() before
// reading. The archive flag only chooses the purpose given to vfsOpenRead; the access rights come
// from the command manager when there is one.
opcmd::InputFile::InputFile(const char *name, bool archive)
{
    if (!name || !*name)
        return;
    CMD_Manager *m = CMDgetManager();
    myStream = vfsOpenRead(name,
                           archive ? VFS_Purpose::NODE_DATA
                                   : VFS_Purpose::USER_FILE,
                           m ? m->getDataAccess() : VFS_Access::trusted(),
                           &myError);
}

namespace {

// The node a word names from the current network.
OP_Node *lookup(OP_Node *net, const char *word)
{
    // Both a missing network and a null word give null, so callers have a single "not found" case
    // to handle.
    return net && word ? net->findNode(word) : nullptr;
}

// Writes text with the sequences \n, \r and \t decoded.
void writeDecoded(std::ostream &os, const char *text)
{
    // Reading p[1] stays within the string because at the last character it is the terminator. A
    // lone trailing backslash is therefore written as it is. Two backslashes followed by n give
    // one backslash and a newline, since a doubled backslash is not a sequence of its own.
    for (const char *p = text; *p; p++) {
        if (p[0] == '\\' && (p[1] == 'n' || p[1] == 'r' || p[1] == 't')) {
            os << (p[1] == 'n' ? '\n' : p[1] == 'r' ? '\r' : '\t');
            p++;
        } else {
            os << *p;
        }
    }
}

// The first word is the type and the words after it are names, with one node made for each name.
// Given no type, the command lists what could be created here.
void cmdOpadd(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    if (!cur)
        return;
    if (!cur->isNetwork()) {
        args.err(1) << "Can't add operators for " << fullPath(cur)
                    << std::endl;
        return;
    }
    if (args.argc() < 2) {
        OPlistOperatorTypes(cur, args.out());
        return;
    }
    OP_Network *net = static_cast<OP_Network *>(cur);
    const char *type = args.argv(1);
    // argc counts the command word and the type, so a type with two names has argc 4 and count 2.
    // Without names, one node is still made, and createNode receives a null name.
    int count = args.argc() > 2 ? args.argc() - 2 : 1;
    for (int i = 0; i < count; i++) {
        const char *name = args.argc() > 2 ? args.argv(i + 2) : nullptr;
        // A bad name or a failed creation skips only that entry; the remaining names are still
        // tried.
        if (name && !isValidName(name)) {
            args.err(1) << "Invalid operator name: " << name << std::endl;
            continue;
        }
        OP_Node *node = net->createNode(type, name);
        if (!node) {
            args.err(1) << "Unable to create node type " << type << std::endl;
            OPlistOperatorTypes(net, args.err(1));
            continue;
        }
        // The name shown is the node's after its creation script, which
        // may rename it; a script that deleted it leaves the name it was
        // made with.
        const int id = node->getUniqueId();
        // The name is copied here because the creation script may delete the node, after which the
        // pointer must not be used.
        const std::string created = nameOf(node);
        // The n option leaves out the creation script, so the node keeps the state createNode gave
        // it.
        if (!args.found('n'))
            node->runCreationScript();
        if (args.found('v')) {
            // The lookup goes by id rather than through the old pointer, which may dangle once the
            // script has run.
            OP_Node *now = OP_Node::lookupNode(id);
            args.out() << (now ? nameOf(now) : created) << std::endl;
        }
    }
}

void cmdOpcf(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    if (!cur)
        return;
    if (args.argc() == 1) {
        args.out() << fullPath(cur) << std::endl;
        return;
    }
    OP_ExpandedArgs w;
    // The expanded count includes the command word, so 2 means exactly one path. A pattern that
    // expands to several nodes shows the usage instead of picking one of them.
    if (OPexpandCommandArgs(cur, args, w) != 2) {
        args.showUsage();
        return;
    }
    if (OP_Node *node = lookup(cur, w.argv(1)))
        root()->setCurrentNetwork(node);
    else
        args.err(1) << "Path " << args.argv(1) << " not found" << std::endl;
}

void cmdOppwf(CMD_Args &args)
{
    if (OP_Node *cur = currentNetwork())
        args.out() << fullPath(cur) << std::endl;
}

void cmdOpglob(CMD_Args &args)
{
    OP_ExpandedArgs w;
    // A count of 0 is the failure result of the expansion. Even a command without arguments counts
    // 1, for its own word, and then prints nothing.
    int n = OPexpandCommandArgs(currentNetwork(), args, w);
    if (!n) {
        args.showUsage();
        return;
    }
    // The separator goes before each word but the first, so there is no trailing space. No newline
    // is written either, which is why the stream is flushed explicitly.
    for (int i = 1; i < n; i++)
        args.out() << (i > 1 ? " " : "") << w.argv(i);
    args.out().flush();
}

void cmdOporder(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    if (!cur)
        return;
    if (!cur->isNetwork()) {
        args.err(1) << "Error: cannot reorder here\n";
        return;
    }
    OP_ExpandedArgs w;
    int n = OPexpandCommandArgs(cur, args, w);
    // At least one node to move and an anchor are needed, which with the command word makes 3.
    if (n < 3) {
        args.showUsage();
        return;
    }
    OP_Network *net = static_cast<OP_Network *>(cur);
    // The last expanded word is the anchor and the words before it are moved. For "oporder a b c"
    // n is 4, the anchor is c, and a and then b are moved to its index.
    const char *anchorName = w.argv(n - 1);
    OP_Node *anchor = net->findChild(anchorName);
    if (!anchor) {
        args.err(1) << "Error: cannot find " << anchorName
                    << " for reordering\n";
        return;
    }
    for (int i = 1; i < n - 1; i++) {
        // A pattern may match the anchor as well; moving it onto itself is skipped.
        if (!std::strcmp(w.argv(i), anchorName))
            continue;
        OP_Node *child = net->findChild(w.argv(i));
        if (!child) {
            args.err(1) << "Error reordering " << w.argv(i) << std::endl;
            continue;
        }
        // Both indices are looked up again for each move, because an earlier move may have shifted
        // the children. Caching the anchor's index outside the loop would send later nodes to the
        // wrong place.
        net->moveChild(net->getChildIndex(child), net->getChildIndex(anchor));
    }
}

void cmdOpname(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    OP_ExpandedArgs w;
    // Exactly two words must remain after expansion, the existing node and its new name. An old
    // name that matches several nodes therefore ends in the usage text.
    if (!cur || OPexpandCommandArgs(cur, args, w) != 3) {
        args.showUsage();
        return;
    }
    OP_Node *node = lookup(cur, w.argv(1));
    if (!node) {
        args.err(1) << "Can't find " << w.argv(1) << " for renaming"
                    << std::endl;
        return;
    }
    OP_Network *parent = node->getParent();
    // The old name is copied before the rename is attempted, so the error message can still give
    // it whatever renameNode did.
    std::string old = nameOf(node);
    node->setParmsChanged();
    // A node without a parent cannot be renamed and gets the same message as a rename that the
    // parent refused.
    if (!parent || !parent->renameNode(node, w.argv(2)))
        args.err(1) << "Unable to rename " << old << std::endl;
}

void cmdOprm(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    OP_ExpandedArgs w;
    int n = OPexpandCommandArgs(cur, args, w);
    if (!n) {
        args.showUsage();
        return;
    }
    // All words are expanded before the first deletion, but each is resolved only when its turn
    // comes. A node that went away with an earlier one is then reported as not found, or passed
    // over silently with the f option.
    for (int i = 1; i < n; i++) {
        // The current network is asked for again each time, since deleting a node may remove or
        // change the network the command started in.
        OP_Node *node = lookup(currentNetwork(), w.argv(i));
        if (!node) {
            if (!args.found('f'))
                args.err(1) << "Error: " << w.argv(i) << " not found"
                            << std::endl;
            continue;
        }
        // A node without a parent is left alone, with no message.
        if (OP_Network *parent = node->getParent())
            parent->destroyNode(node);
    }
}

void cmdOpcomment(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    OP_ExpandedArgs w;
    int n = OPexpandCommandArgs(cur, args, w);
    if (n < 2) {
        args.showUsage();
        return;
    }
    // The text pointer also selects the mode: non-null sets the comment on each node, null prints
    // the comments that are there.
    const char *text = args.found('c') ? args.argp('c') : nullptr;
    for (int i = 1; i < n; i++) {
        OP_Node *node = lookup(cur, w.argv(i));
        if (text) {
            if (!node) {
                args.err(1) << "opcomment:  Can't find node " << w.argv(i)
                            << std::endl;
                continue;
            }
            node->setParmsChanged();
            node->setMarker(OP_MARK_COMMENT);
            node->setComment(text);
            continue;
        }
        // When printing, a missing node is skipped silently; when setting, it is reported.
        if (!node)
            continue;
        // The name is put in front only when more than one node was asked for, so the output for a
        // single node is the bare comment. The count 2 stands for the command word and one node.
        if (n > 2)
            args.out() << w.argv(i) << ": ";
        const char *c = node->getComment().buffer();
        if (!c || !*c)
            args.out() << "No comment";
        else
            writeDecoded(args.out(), c);
        args.out() << "\n";
    }
}

// Values outside the unit range, or within 0.00001 of its ends, snap to the ends: "2.5" gives 1,
// "-3" gives 0 and "0.5" stays 0.5. A missing value, or text that is not a number, reads as 0.
float clampUnit(const char *text)
{
    float v = (float)std::atof(text ? text : "");
    if (v > 0.99999f)
        return 1.0f;
    if (v < 0.00001f)
        return 0.0f;
    return v;
}

void cmdOpcolor(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    OP_ExpandedArgs w;
    int n = OPexpandCommandArgs(cur, args, w);
    if (n < 2) {
        args.showUsage();
        return;
    }
    // With the c option the three components are parsed once and the same colour goes to each
    // node; without it the colours are printed.
    bool set = args.found('c') != 0;
    UT_Color color;
    if (set)
        color.setValue(clampUnit(args.argp('c', 0)), clampUnit(args.argp('c', 1)),
                       clampUnit(args.argp('c', 2)));
    for (int i = 1; i < n; i++) {
        OP_Node *node = lookup(cur, w.argv(i));
        if (set) {
            if (!node)
                args.err(1) << "opcolor:  Can't find node " << w.argv(i)
                            << std::endl;
            else {
                node->setParmsChanged();
                node->setColor(color);
            }
            continue;
        }
        if (!node)
            continue;
        float r, g, b;
        node->getColor().getRGB(&r, &g, &b);
        // As in cmdOpcomment, the name appears only when there are several nodes, so a single
        // query yields just three numbers.
        if (n > 2)
            args.out() << w.argv(i) << ": ";
        args.out() << r << " " << g << " " << b << std::endl;
    }
}

void cmdOpinfo(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    OP_ExpandedArgs w;
    int n = OPexpandCommandArgs(cur, args, w);
    if (!n) {
        args.showUsage();
        return;
    }
    // Words that name no node are skipped without a message.
    for (int i = 1; i < n; i++)
        if (OP_Node *node = lookup(cur, w.argv(i)))
            args.out() << nameOf(node) << ":\n"
                       << "   no information"
                       << "\n";
}

void cmdOplocate(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    OP_ExpandedArgs w;
    int n = OPexpandCommandArgs(cur, args, w);
    if (n < 2) {
        args.showUsage();
        return;
    }
    // Giving x, y or both moves the nodes; giving neither prints their positions. The d option
    // alone changes nothing and still prints.
    bool hasX = args.found('x') != 0, hasY = args.found('y') != 0;
    bool delta = args.found('d') != 0;
    for (int i = 1; i < n; i++) {
        OP_Node *node = lookup(cur, w.argv(i));
        if (!hasX && !hasY) {
            if (!node)
                args.err(1) << w.argv(i) << " not found" << std::endl;
            else
                args.out() << w.argv(i) << ": " << node->getX() << " "
                           << node->getY() << std::endl;
            continue;
        }
        if (!node) {
            args.err(1) << "Can't find " << w.argv(i) << " for locating\n";
            continue;
        }
        // Starting from the present position leaves an axis that was not given unchanged. With d
        // and x 1.5, a node at (2, 3) goes to (3.5, 3); without d it goes to (1.5, 3).
        float x = node->getX(), y = node->getY();
        if (hasX) {
            float v = (float)std::atof(args.argp('x'));
            x = delta ? x + v : v;
        }
        if (hasY) {
            float v = (float)std::atof(args.argp('y'));
            y = delta ? y + v : v;
        }
        node->setParmsChanged();
        node->setPosition(x, y);
        // The parent is notified rather than the node, once for each node moved; a node without a
        // parent has nobody to tell.
        if (OP_Network *parent = node->getParent())
            parent->opChanged(OP_UI_MOVED, 0);
    }
}

void cmdOpscale(CMD_Args &args)
{
    OP_RootNetwork *r = root();
    if (!r || args.argc() < 2) {
        args.showUsage();
        return;
    }
    for (int i = 1; i < args.argc(); i++) {
        // The words are used as typed, without pattern expansion, and are resolved from the root
        // and not from the current network.
        OP_Node *node = r->findNode(args.argv(i));
        if (!node) {
            args.err(1) << args.argv(i) << " not found" << std::endl;
            continue;
        }
        // Only networks carry a scale. For other nodes setting it does nothing and asking for it
        // gives 1.
        OP_Network *net = dynamic_cast<OP_Network *>(node);
        if (args.found('s')) {
            if (net) {
                net->setParmsChanged();
                net->setScale((float)std::atof(args.argp('s')));
            }
            continue;
        }
        float scale = net ? net->getScale() : 1.0f;
        // The g option prints the bare number, which a script can use without cutting it out of a
        // sentence.
        if (args.found('g'))
            args.out() << scale << std::endl;
        else
            args.out() << "Current scale for " << args.argv(i) << " is "
                       << scale << std::endl;
    }
}

void cmdOpread(CMD_Args &args)
{
    if (args.argc() != 2) {
        args.showUsage();
        return;
    }
    OP_Node *cur = currentNetwork();
    if (!cur || !cur->isNetwork()) {
        args.err(1) << "Cannot read into this network\n";
        return;
    }
    // The cast relies on the isNetwork() test above.
    OP_Network *net = static_cast<OP_Network *>(cur);
    // The id is kept because scripts run during the load may delete this network; the count below
    // may only be read once the id still leads to the same object.
    const int netId = net->getUniqueId();
    int before = net->nChildren();
    InputFile file(args.argv(1), false);
    // Without the m option every node in the file matches.
    const char *patterns = args.found('m') ? args.argp('m') : "*";
    UT_ErrorManager *errors = UTgetErrorManager();
    // Errors may already be waiting from earlier work. Comparing with this count makes sure that
    // only a problem added by this read triggers a report.
    int firstError = errors->getNumErrors();
    // A file that cannot be opened is a failed read, reported like the
    // loader's own problems, never a silent "Loaded 0 operators".
    if (file.stream())
        net->loadNetwork(*file.stream(), 0, 1, patterns, 0);
    else
        UTaddCommonError(UT_ERR_CANT_READ_FILE, args.argv(1));
    if (errors->getNumErrors() > firstError) {
        UT_String text;
        errors->getErrorMessages(text, 0, 1);
        args.err(1) << (text.buffer() ? text.buffer() : "") << std::endl;
    }
    // A script of the file that deleted the network loaded nothing that
    // stays: there is no count to give.
    if (OP_Node::lookupNode(netId) != net)
        return;
    // The number is the difference in direct children: 3 before and 5 after gives 2. Nodes loaded
    // deeper down are not counted.
    args.out() << "Loaded " << (net->nChildren() - before) << " operators\n";
}

void cmdOpload(CMD_Args &args)
{
    OP_Node *cur = currentNetwork();
    if (!cur || args.argc() < 2) {
        args.showUsage();
        return;
    }
    OP_Node *node = cur->findNode(args.argv(1));
    if (!node) {
        args.err(1) << "Can't find node " << args.argv(1) << std::endl;
        return;
    }
    // The file name is expanded by the command manager at its evaluation time, so variables in it
    // get their current values. Without a manager the name stays empty and the open below is
    // reported as failed.
    UT_String file;
    CMD_Manager *m = manager();
    if (m)
        m->expandString(args.argv(2) ? args.argv(2) : "", file,
                        m->getEvaluateTime(), nullptr);
    std::string name = file.buffer() ? file.buffer() : "";
    if (args.found('v'))
        args.out() << "Loading data from " << name << std::endl;
    InputFile data(name.c_str(), true);
    std::istream *is = data.stream();
    if (!is) {
        args.err(1) << "Cannot acces file " << name << std::endl;
        return;
    }
    // Loading may lead to the node being deleted, so its id is taken first and checked before the
    // pointer is used again.
    int id = node->getUniqueId();
    node->setParmsChanged();
    int ok = node->loadCookedData(*is, 0, name.c_str());
    if (!OP_Node::lookupNode(id))
        return;
    // The change is announced only after a successful load.
    if (!ok)
        args.err(1) << "Unable to load " << name << std::endl;
    else
        node->opChanged(OP_LOCK_CHANGED, 0);
}

} // namespace

void OPinstallNodeCommandSet(CMD_Manager &mgr)
{
    // A command set holds these once, whoever made it first.
    if (mgr.findCommand("opadd", 1) >= 0)
        return;
    // In the option strings each colon after a letter stands for one value: "c:::" gives the three
    // that cmdOpcolor reads with argp, and "dx:y:" is a plain d with an x and a y that take one
    // value each.
    mgr.installCommand("opadd", "nv", cmdOpadd, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opcf", "", cmdOpcf, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opcomment", "c:", cmdOpcomment, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opcolor", "c:::", cmdOpcolor, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opinfo", "", cmdOpinfo, CMD_SYNTH_ALLOWED);
    mgr.installCommand("oplocate", "dx:y:", cmdOplocate, CMD_SYNTH_ALLOWED);
    // In this set opload and opread, the commands that open a file named by the caller, are
    // installed as CMD_SYNTH_CONFINED; the others are CMD_SYNTH_ALLOWED.
    mgr.installCommand("opload", "v", cmdOpload, CMD_SYNTH_CONFINED);
    mgr.installCommand("opname", "", cmdOpname, CMD_SYNTH_ALLOWED);
    mgr.installCommand("oporder", "", cmdOporder, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opglob", "", cmdOpglob, CMD_SYNTH_ALLOWED);
    mgr.installCommand("oppwf", "", cmdOppwf, CMD_SYNTH_ALLOWED);
    mgr.installCommand("opread", "m:", cmdOpread, CMD_SYNTH_CONFINED);
    mgr.installCommand("opscale", "gs:", cmdOpscale, CMD_SYNTH_ALLOWED);
    mgr.installCommand("oprm", "f", cmdOprm, CMD_SYNTH_ALLOWED);
}

void OPinstallNodeCommands(OP_RootNetwork *r)
{
    if (!r || !r->getCommandManager())
        return;
    CMD_Manager &mgr = *r->getCommandManager();
    // The managers of root networks of one name share their command set:
    // the first network's commands serve them all.
    if (mgr.findCommand("opadd", 1) >= 0)
        return;
    // The test above must come before these calls, because OPinstallNodeCommandSet adds opadd
    // itself and so marks the whole set as installed.
    OPinstallChannelCommands(mgr);
    OPinstallNodeCommandSet(mgr);
    OPinstallListCommands(mgr);
    OPinstallParmCommands(mgr);
    OPinstallTimeGroupCommands(mgr);
    // The aliases are made after opcf, oppwf and opramp have been installed, so the names they
    // refer to already exist.
    mgr.execute("alias opcd opcf", 0, nullptr, nullptr, 1);
    mgr.execute("alias oppwd oppwf", 0, nullptr, nullptr, 1);
    mgr.execute("alias matramp opramp", 0, nullptr, nullptr, 1);
    OPinstallTextureCommands(mgr);
    OPinstallFrameCommands(r);
    OPinstallViewerCommands(mgr);
}
