// Loading a stored network: archive members that create nodes, hand
// entries to them, run project scripts and merge with existing nodes.
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "io/UT_CPIOPacket.h"
#include "op/OP_CmdCommon.h"
#include "op/OP_Network.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_OperatorType.h"
#include "op/OP_ParmOwner.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_InUse.h"
#include "util/UT_String.h"

namespace {

const char *const ORIGINAL_GROUP = "_original_loaded_nodes";

// Where a member's extension begins in its last path level (npos when the
// level has none). Node names hold no ".", so the node ends at the first
// "." of the level and an entry name may hold one: a puppet's slice states
// are the entry "ts.pup" of "<node>.ts.pup". A clipboard group is named by
// the group, whose name is everything before ".cbgrp".
size_t memberExtension(const std::string &member)
{
    const size_t slash = member.rfind('/');
    const size_t level = slash == std::string::npos ? 0 : slash + 1;
    static const char theGroupExt[] = ".cbgrp";
    const size_t groupLen = sizeof(theGroupExt) - 1;
    if (member.size() >= level + groupLen &&
        member.compare(member.size() - groupLen, groupLen, theGroupExt) == 0)
        return member.size() - groupLen;
    return member.find('.', level);
}

// A node member names its node by child names from the loading network
// down: the archive only ever places nodes inside the network it is loaded
// into. An empty level (a rooted path or a doubled "/"), "." or ".." would
// step beside or above that network, so such a path is refused outright.
bool memberPathStaysInside(const std::string &path)
{
    size_t at = 0;
    for (;;) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string_view level(path.data() + at, end - at);
        if (level.empty() || level == "." || level == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        at = slash + 1;
    }
}

// The node a member path names below `net`, one child name a level; null
// when a level is missing or the path does not stay inside `net`.
OP_Node *memberNode(OP_Node *net, const std::string &path)
{
    if (!memberPathStaysInside(path))
        return nullptr;
    OP_Node *at = net;
    size_t from = 0;
    for (;;) {
        const size_t slash = path.find('/', from);
        const std::string level = path.substr(
            from, slash == std::string::npos ? std::string::npos
                                             : slash - from);
        at = at->findChild(level.c_str());
        if (!at || slash == std::string::npos)
            return at;
        from = slash + 1;
    }
}

// The pattern list as single-space separated words without leading "/". A
// word ends at the next space; only a list with no space left in it is cut
// at its commas. Commas kept inside a word still part patterns when the
// list is matched.
std::string rebuildPatterns(const char *patterns)
{
    const std::string in = patterns;
    std::string out;
    size_t i = 0;
    while (i < in.size() && (in[i] == ' ' || in[i] == ','))
        i++;
    while (i < in.size()) {
        size_t end = in.find(' ', i);
        if (end == std::string::npos)
            end = in.find(',', i);
        if (end == std::string::npos)
            end = in.size();
        size_t k = i;
        while (k < end && in[k] == '/')
            k++;
        if (k < end) {
            if (!out.empty())
                out += " ";
            out.append(in, k, end - k);
        }
        i = end;
        while (i < in.size() && (in[i] == ' ' || in[i] == ','))
            i++;
    }
    return out;
}

// The load's filter (a command's pattern) against the archive's member
// names: bounded, and counted against the run the load belongs to, so a
// long wildcard over many long names stops with the run's budget.
bool matches(const std::string &name, const std::string &patterns,
             CMD_Manager *run)
{
    return opcmd::matches(name.c_str(), patterns.c_str(), run);
}

bool hasPrefix(const std::string &s, const char *p)
{
    return s.compare(0, strlen(p), p) == 0;
}

bool globMatch(const std::string &name, const char *pattern)
{
    UT_String n(name.c_str(), 1);
    return n.match(pattern, 1);
}

} // namespace

void OP_Network::announcePendingNode()
{
    OP_Node *n = myPendingNode;
    const int id = myPendingId;
    myPendingNode = nullptr;
    myPendingId = -1;
    // A node deleted since it was made (by a script member of the load, or
    // a later member that replaced it) is announced to no one.
    if (!n || OP_Node::lookupNode(id) != n || !n->getParent())
        return;
    OP_Network *p = n->getParent();
    p->opChanged(OP_CHILD_CREATED, (intptr_t)n);
    p->refreshFlagChildren(n, 0);
    if (!p->myCurrentChild || !p->myCurrentChild->getCurrent())
        p->recomputeCurrentChild(nullptr);
}

void OP_Network::relinkDescendants()
{
    for (size_t i = myChildren.size(); i-- > 0;) {
        OP_Node *c = myChildren[i];
        c->resolveInputs();
        if (c->isNetwork())
            static_cast<OP_Network *>(c)->relinkDescendants();
    }
}

int OP_Network::loadParentInputs(std::istream &is, int binary, int,
                                 const char *)
{
    long long count = 0;
    if (binary) {
        unsigned char b[4];
        if (!is.read((char *)b, 4))
            return UT_SEVERITY_ERROR;
        count = (int32_t)UTgetBigEndian32(b);
    } else {
        std::string line;
        if (!std::getline(is, line))
            return UT_SEVERITY_ERROR;
        count = strtoll(line.c_str(), nullptr, 10);
    }
    // A stream that failed or reached its end with the count is a broken
    // record list, whatever the count says.
    if (!is.good())
        return UT_SEVERITY_ERROR;
    std::vector<std::unique_ptr<OP_IndirectInput>> records;
    for (long long i = 0; i < count; i++) {
        auto r = std::make_unique<OP_IndirectInput>();
        if (!r->load(is, binary) || UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            return UT_SEVERITY_ERROR;
        records.push_back(std::move(r));
        if (records.size() > 64)
            break;  // more connectors than any network holds
    }
    if (!isSubnetOfFamily()) {
        UTaddWarning("OP", OP_ERR_ONLY_IN_SUBNET);
        return UT_SEVERITY_WARNING;
    }
    for (auto &r : records) {
        OP_IndirectInput *target = getIndirectInput(r->getInputIndex());
        if (!target)
            continue;
        // The stored record names no network: the connector stays this
        // network's, and the copy tells the network when it moved.
        r->setSource(this, r->getInputIndex());
        *target = *r;
    }
    return 0;
}

int OP_Network::loadMember(std::istream &is, int binary, int merge,
                           int replace, const std::string &fullName,
                           long long size, OP_Node *node)
{
    OP_Network *parent = this;
    std::string name = fullName;
    // A member that ends before its node is looked up names none: the node
    // named by the member before may be gone by now.
    myNamedNode = nullptr;
    if (node) {
        parent = node->getParent() ? node->getParent() : this;
        size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
    } else {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) {
            std::string parentPath = name.substr(0, slash);
            if (!memberPathStaysInside(parentPath)) {
                UTaddError("OP", OP_ERR_FILE_READ, fullName.c_str());
                noteLoadSkip(fullName, nullptr);
                stealGlobalErrors();
                return getErrorManager().getSeverity();
            }
            OP_Node *p = memberNode(this, parentPath);
            if (!p) {
                UTaddWarning("OP", OP_ERR_MISSING_PARENT, fullName.c_str());
                noteLoadSkip(fullName, nullptr);
                stealGlobalErrors();
                return getErrorManager().getSeverity();
            }
            if (!p->isNetwork()) {
                UTaddError("OP", OP_ERR_BAD_PARENT, fullName.c_str());
                noteLoadSkip(fullName, nullptr);
                stealGlobalErrors();
                return getErrorManager().getSeverity();
            }
            parent = static_cast<OP_Network *>(p);
            name = name.substr(slash + 1);
        }
    }
    size_t dot = memberExtension(name);
    if (dot == std::string::npos) {
        std::string arg = "Missing file extension: " + fullName;
        UTaddError("OP", OP_ERR_FILE_READ, arg.c_str());
        noteLoadSkip(fullName, nullptr);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    std::string base = name.substr(0, dot);
    std::string ext = name.substr(dot);
    if (!node)
        node = parent->findChild(base.c_str());
    myNamedNode = node;

    if (ext == ".init") {
        // The node takes the member's name as it stands: a name the name
        // rules refuse (blanks, quotes, backquotes, separators, bytes past
        // ASCII, all digits) would make a node that no command, path or
        // rename could name, and a path holding it would read as other
        // words or expressions. Such a member is refused as corrupt.
        if (!OP_ParmOwner::isValidName(base.c_str())) {
            UTaddError("OP", OP_ERR_FILE_READ, fullName.c_str());
            noteLoadSkip(fullName, nullptr);
            stealGlobalErrors();
            return getErrorManager().getSeverity();
        }
        std::string type;
        if (binary) {
            UT_String t;
            if (t.load(is, 1, 0))
                type = t.buffer() ? t.buffer() : "";
        } else {
            std::string line;
            std::getline(is, line);
            UTcheckInStream(is, "Determining node type", 0, nullptr);
            if (line.size() > 1023)
                line.resize(1023);
            std::istringstream words(line);
            std::vector<std::string> w;
            std::string x;
            while (words >> x)
                w.push_back(x);
            if (w.size() != 3) {
                UTaddError("OP", OP_ERR_BAD_NODE_TYPE, "syntax error");
                noteLoadSkip(fullName, nullptr);
                stealGlobalErrors();
                return getErrorManager().getSeverity();
            }
            type = w[2];
        }
        UTcheckInStream(is, "Operator Node-type Load", 0, nullptr);
        if (node) {
            if (replace) {
                parent->destroyNode(node);
                myNamedNode = node = nullptr;
            } else {
                std::string renamed = "original_of_" + base;
                if (parent->renameNode(node, renamed.c_str())) {
                    OP_Group *g = parent->getGroupList().createGroup(
                        ORIGINAL_GROUP);
                    g->addNode(node, 1);
                }
            }
        }
        OP_OperatorTable *table = parent->getChildOperatorTable();
        OP_Node *made = nullptr;
        if (table && table->getOperatorType(type.c_str())) {
            made = table->createNode(parent, type.c_str(), base.c_str());
        } else {
            UTaddError("OP", OP_ERR_BAD_NODE_TYPE, type.c_str());
            // Kept on the network before the stand-in is made: what making
            // a node runs may clear the process-wide list.
            stealGlobalErrors();
            const char *def = table ? table->getDefaultOperator() : nullptr;
            if (def && *def)
                made = table->createNode(parent, def, base.c_str());
            noteLoadSkip(fullName, made ? def : nullptr);
        }
        if (made) {
            parent->addNode(made, 0);
            if (!parent->getTreeRoot()->isHoldingExports())
                OPrunExportUpdate(parent, nullptr, nullptr, nullptr, nullptr);
            myPendingNode = made;
            myPendingId = made->getUniqueId();
            myEntryLoaded = 0;
        }
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }

    if (!node && ext != ".cbgrp") {
        if (merge)
            UTaddWarning("OP", OP_ERR_UNKNOWN_OPERATOR, fullName.c_str());
        else
            UTaddError("OP", OP_ERR_UNKNOWN_OPERATOR, fullName.c_str());
        noteLoadSkip(fullName, nullptr);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    if (node && !node->isHoldingChanges())
        node->holdChangeEvents(1, 0);

    OP_Network *asNet = node && node->isNetwork()
                            ? static_cast<OP_Network *>(node)
                            : nullptr;
    if (asNet && (ext == ".grps" || ext == ".bgrps")) {
        // The group list reports into its own network; what it reported is
        // the load's, so it moves on into the loading network.
        const int before = asNet->getErrorManager().getNumErrors();
        asNet->loadGroupList(is, ext == ".bgrps", merge, fullName.c_str());
        getErrorManager().stealErrors(asNet->getErrorManager(), before);
    } else if (ext == ".cbgrp") {
        parent->getGroupList().loadGroupFile(is, name.c_str());
    } else if (asNet && (ext == ".inp" || ext == ".binp")) {
        asNet->loadParentInputs(is, ext == ".binp", merge, fullName.c_str());
    } else if (asNet && (ext == ".net" || ext == ".bnet")) {
        asNet->loadScale(is, ext == ".bnet");
    } else {
        UTgetErrorManager()->clearErrors();
        node->getErrorManager().clearErrors();
        node->loadEntry(is, binary, ext.c_str() + 1, size, fullName.c_str());
        getErrorManager().stealErrors(node->getErrorManager());
        myEntryLoaded = 1;
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

void OP_Network::noteLoadSkip(const std::string &member, const char *standIn)
{
    // The node's path: the member's name without the extension of its
    // last part.
    std::string node = member;
    const size_t dot = memberExtension(node);
    if (dot != std::string::npos)
        node.erase(dot);
    // A node's later members are skipped with it: it counts once.
    if (node == myLastLoadSkip)
        return;
    for (const OP_LoadSkip &s : myLoadSkips)
        if (s.node == node)
            return;
    myLastLoadSkip = node;
    myLoadSkipCount++;
    if ((int)myLoadSkips.size() < theMaxLoadSkips)
        myLoadSkips.push_back({node, standIn ? standIn : ""});
}

int OP_Network::loadNetwork(std::istream &is, int binary, int merge,
                            const char *patterns, int replace)
{
    OP_LoadBudgetScope budget;
    const int held = myHoldCount;
    // A project's script may delete this network, or one above it, while
    // it loads: it stays in memory until the load returns, and the load
    // stops at the member that deleted it.
    const int selfId = getUniqueId();
    int severity;
    {
        UT_InUseScope loading;
        try {
            severity = loadArchive(is, binary, merge, patterns, replace);
        } catch (const std::bad_alloc &) {
            // What was read stays; the load ends with an error instead of
            // ending the process.
            while (myHoldCount > held)
                holdChangeEvents(0, 0);
            myLoadReadAll = 0;
            UTaddError("Common", 14,
                       "Out of memory: the project is too large to load");
            stealGlobalErrors();
            severity = getErrorManager().getSeverity();
        }
    }
    // Freed by now unless an evaluation around the call holds it: the
    // error goes to the process-wide manager after the network's
    // destruction cleared it, where the caller finds it.
    if (lookupNode(selfId) != this) {
        UTaddError("Common", UT_ERR_TEXT,
                   "Load stopped: a project script deleted the network "
                   "being loaded\n");
        return UT_SEVERITY_ERROR;
    }
    return severity;
}

int OP_Network::loadArchive(std::istream &is, int binary, int merge,
                            const char *patterns, int replace)
{
    UTgetErrorManager()->clearErrors();
    getErrorManager().clearErrors();
    myNamedNode = nullptr;
    myPendingNode = nullptr;
    myPendingId = -1;
    myEntryLoaded = 0;
    myVisited.clear();
    myLoadSkips.clear();
    myLastLoadSkip.clear();
    myLoadSkipCount = 0;
    myLoadReadAll = 0;
    std::string pattern = patterns ? rebuildPatterns(patterns) : "";
    bool filtered = patterns != nullptr;
    if (merge && !replace) {
        markOriginalNodes(is, filtered ? pattern.c_str() : nullptr);
        renameOriginalNodes();
        resetIndirectInputIds();
    }
    holdChangeEvents(1, 0);

    CMD_Manager *cmd = dynamic_cast<CMD_Manager *>(channelManager());
    // Everything a project brings is synth content: the expressions and
    // parameter texts of its nodes remember it, and its scripts share one
    // budget for the whole load.
    std::unique_ptr<CMD_ContentScope> content;
    std::unique_ptr<CMD_RunScope> run;
    if (cmd) {
        content = std::make_unique<CMD_ContentScope>(*cmd, true);
        run = std::make_unique<CMD_RunScope>(*cmd);
    }
    const auto scriptStart = std::chrono::steady_clock::now();
    bool scriptsStopped = false;
    const int selfId = getUniqueId();
    bool deleted = false;
    std::unordered_set<int> visitedSet;
    UT_CPIOPacket packet;
    for (;;) {
        UT_String name("archive", 1);
        int r = packet.openRead(is, name);
        if (r != UT_CPIOPacket::CPIO_OK) {
            myLoadReadAll = r == UT_CPIOPacket::CPIO_TRAILER;
            break;
        }
        std::string n = name.buffer() ? name.buffer() : "";
        long long size = packet.getBodySize();
        if (!getParent() && globMatch(n, "part*")) {
            UTerrorStream() << "Warning. Particles not currently supported ("
                            << n << ") \n";
            packet.skipBody(is);
            continue;
        }
        if (!getParent() && globMatch(n, "mat*")) {
            UTerrorStream() << "Warning. Old style materials not currently "
                         "supported ("
                      << n << ") \n";
            packet.skipBody(is);
            continue;
        }
        if (n == "expression.func") {
            UTerrorStream()
                << "Warning. custom expressions no longer supported (" << n
                << ")\n.";
            packet.skipBody(is);
            continue;
        }
        if (filtered && !matches(n, pattern, cmd)) {
            packet.skipBody(is);
            continue;
        }
        std::istream *body = packet.readBody(is);
        if (!body) {
            UTaddError("Common", UT_ERR_CPIO_CONTENTS, n.c_str());
            break;
        }
        if (n == ".btimegroups" || n == ".timegroups") {
            if (OP_Node *root = OPgetRootNode())
                if (root->isNetwork())
                    static_cast<OP_Network *>(root)->loadTimeGroups(
                        *body, n[1] == 'b', n.c_str());
        } else if (n == ".bchannelgroups" || n == ".channelgroups") {
            if (OP_Node *root = OPgetRootNode())
                if (root->isNetwork())
                    static_cast<OP_Network *>(root)->loadChannelGroups(
                        *body, n[1] == 'b', n.c_str());
        } else if (n == ".inputs" || n == ".binputs") {
            loadParentInputs(*body, n == ".binputs", merge, n.c_str());
        } else if (!n.empty() && n[0] == '.') {
            // Scripts that come with a project run with a synth's trust.
            // Each line is a run of its own with its own budget; the lines
            // of all script members of one load share one budget too, so
            // that a project of many looping lines cannot hold the loader
            // for the budget times the number of lines.
            if (cmd && !scriptsStopped) {
                CMD_TrustScope trust(*cmd, CMD_SYNTH);
                double budget = cmd->getBudget(CMD_SYNTH).seconds;
                std::ostringstream sink;
                std::string line;
                while (std::getline(*body, line)) {
                    if (line.size() > 8191)
                        line.resize(8191);
                    cmd->execute(line.c_str(), 0, &sink, &sink, 1);
                    // quit or exit ends this script, never the program.
                    if (cmd->isScriptEnded())
                        break;
                    double spent =
                        std::chrono::duration<double>(
                            std::chrono::steady_clock::now() - scriptStart)
                            .count();
                    if (cmd->isBudgetExceeded() ||
                        (budget > 0.0 && spent > budget)) {
                        scriptsStopped = true;
                        UTaddWarning("Common", UT_ERR_TEXT,
                                     "Project scripts stopped: their time "
                                     "budget is used up\n");
                        break;
                    }
                }
            }
        } else if (n == "node_type") {
            std::string line;
            std::getline(*body, line);
            if (line.size() > 127)
                line.resize(127);
            OP_OperatorTable *t = getChildOperatorTable();
            if (!t) {
                UTaddError("OP", OP_ERR_NEEDS_OPREAD);
            } else {
                const char *tn = t->getName().buffer();
                const char *fam = getChildFamilyName();
                bool ok = getParent() &&
                          ((tn && hasPrefix(line, tn)) ||
                           (fam && *fam && hasPrefix(line, fam)));
                if (!ok)
                    UTaddError("OP", OP_ERR_MISSING_PARENT, tn);
            }
        } else {
            loadMember(*body, binary, merge, replace, n, size, nullptr);
            if (myEntryLoaded && myPendingNode) {
                announcePendingNode();
                myEntryLoaded = 0;
            }
            if (myNamedNode && visitedSet.insert(myNamedNode->getUniqueId()).second)
                myVisited.push_back(myNamedNode->getUniqueId());
        }
        // A member (a script, or a command a node's creation ran) deleted
        // this network: nothing more is made in a network no one reaches.
        if (lookupNode(selfId) != this) {
            deleted = true;
            break;
        }
        stealGlobalErrors();
        if (OP_LoadBudgetScope::exceeded())
            break;
    }
    if (deleted) {
        // Its nodes are retired with it: no events, no wiring; the load
        // says why once the network is let go (loadNetwork).
        holdChangeEvents(0, 0);
        myVisited.clear();
        myNamedNode = nullptr;
        myPendingNode = nullptr;
        myPendingId = -1;
        return UT_SEVERITY_ERROR;
    }
    holdChangeEvents(0, 1);
    if (merge) {
        relinkDescendants();
        if (!replace)
            restoreOriginalNodes();
    }
    resolveInputsRecursive();
    OP_Node::beginSharedWaves();
    for (int id : myVisited) {
        OP_Node *n = lookupNode(id);
        if (!n)
            continue;
        n->holdChangeEvents(0, 0);
        n->opChanged(OP_INPUT_CHANGED, -1);
        n->opChanged(OP_PARM_CHANNELS, -1);
        n->opChanged(OP_FLAG_CHANGED, 0);
        n->opChanged(OP_UI_CHANGED, 0);
        n->opChanged(OP_NAME_CHANGED, 0);
        n->removeDanglingInputs();
    }
    OP_Node::endSharedWaves();
    myVisited.clear();
    myNamedNode = nullptr;
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int OP_Network::listNamedNodes(std::istream &is, UT_PtrArray &nodes)
{
    std::streampos start = is.tellg();
    UT_CPIOPacket packet;
    // Each node once among the entries this call adds; what the list held
    // before is the caller's.
    std::unordered_set<const OP_Node *> listed;
    int added = 0;
    int result = 0;
    for (;;) {
        UT_String name("archive", 1);
        int r = packet.openRead(is, name);
        if (r == UT_CPIOPacket::CPIO_TRAILER)
            break;
        if (r != UT_CPIOPacket::CPIO_OK) {
            result = -1;
            break;
        }
        std::string n = name.buffer() ? name.buffer() : "";
        packet.skipBody(is);
        const size_t dot = memberExtension(n);
        if (n.empty() || n[0] == '.' || dot == std::string::npos)
            continue;
        OP_Node *node = memberNode(this, n.substr(0, dot));
        if (node && listed.insert(node).second) {
            nodes.append(node);
            added++;
        }
    }
    is.clear();
    is.seekg(start);
    return result < 0 ? -1 : added;
}

void OP_Network::markOriginalNodes(std::istream &is, const char *patterns)
{
    std::streampos start = is.tellg();
    CMD_Manager *run = dynamic_cast<CMD_Manager *>(channelManager());
    UT_CPIOPacket packet;
    for (;;) {
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            break;
        UT_String name("archive", 1);
        if (packet.openRead(is, name) != UT_CPIOPacket::CPIO_OK)
            break;
        std::string n = name.buffer() ? name.buffer() : "";
        packet.skipBody(is);
        if (patterns && !matches(n, patterns, run))
            continue;
        const size_t dot = memberExtension(n);
        if (n.empty() || n[0] == '.' || dot == std::string::npos)
            continue;
        OP_Node *node = memberNode(this, n.substr(0, dot));
        if (node && node->getParent()) {
            OP_Group *g = node->getParent()->getGroupList().createGroup(
                ORIGINAL_GROUP);
            g->addNode(node, 1);
        }
    }
    is.clear();
    is.seekg(start);
}

void OP_Network::renameOriginalNodes()
{
    if (OP_Group *g = myGroups.findGroup(ORIGINAL_GROUP)) {
        std::vector<OP_Node *> members;
        for (OP_Node *c : myChildren)
            if (g->contains(c))
                members.push_back(c);
        for (size_t i = members.size(); i-- > 0;) {
            OP_Node *m = members[i];
            std::string base = m->getName().buffer();
            std::string name = "original_of_" + base;
            for (int k = 2; findChild(name.c_str()) && k < 1000000; k++)
                name = "original" + std::to_string(k) + "_of_" + base;
            renameNode(m, name.c_str());
        }
    }
    if (getFirstChild() && getFirstChild()->isNetwork())
        for (OP_Node *c : std::vector<OP_Node *>(myChildren))
            if (c->isNetwork())
                static_cast<OP_Network *>(c)->renameOriginalNodes();
}

void OP_Network::restoreOriginalNodes()
{
    if (OP_Group *g = myGroups.findGroup(ORIGINAL_GROUP)) {
        std::vector<OP_Node *> members;
        for (OP_Node *c : myChildren)
            if (g->contains(c))
                members.push_back(c);
        const std::string prefix = "original_of_";
        for (size_t i = members.size(); i-- > 0;) {
            OP_Node *m = members[i];
            std::string name = m->getName().buffer();
            if (!hasPrefix(name, prefix.c_str()))
                continue;
            std::string original = name.substr(prefix.size());
            if (OP_Node *loaded = findChild(original.c_str())) {
                UT_String fresh(original.c_str(), 1);
                makeUniqueName(fresh);
                renameNode(loaded, fresh.buffer());
            }
            renameNode(m, original.c_str());
        }
        myGroups.destroyGroup(g);
    }
    if (getFirstChild() && getFirstChild()->isNetwork())
        for (OP_Node *c : std::vector<OP_Node *>(myChildren))
            if (c->isNetwork())
                static_cast<OP_Network *>(c)->restoreOriginalNodes();
}
