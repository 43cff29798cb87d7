/*
 * Fills arrays of menu items supplied by the caller from the node tree, and runs a node's creation
 * script. Both menu builders keep a slot free for the end item and return its index. The child
 * menu looks at one network only, while the reference menu descends through listMovieNodes, which
 * asks getMovieInfo of each node it reaches; the answer given here for OP_Node is 0.
 */
#include "op/OP_NodeMenus.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cmd/CMD_Manager.h"
#include "op/OP_MovieSource.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"

namespace {

void endItem(PRM_Name &item)
{
    item.setToken(nullptr);
    item.setLabel(nullptr);
}

bool sameText(const UT_String &a, const std::string &b)
{
    // A null name equals nothing, not even an empty text.
    return a.buffer() && b == a.buffer();
}

} // namespace

int OPbuildChildMenu(OP_Network *net, PRM_Name *items, int max,
                     OP_ChildFilter filter, int start, PRM_Parm *parm)
{
    if (!items || max <= 0)
        return 0;
    int n = start < 0 ? 0 : start;
    // The end item needs a slot even when start is too large: with max 10 and start 20, n becomes
    // 9, no child is listed and the end item goes to index 9.
    if (n > max - 1)
        n = max - 1;
    std::string current;
    if (parm) {
        UT_String v;
        parm->evalString(0.0f, v, 0, 0);
        if (v.buffer())
            current = v.buffer();
    }
    bool found = false;
    OP_Node *hidden = nullptr;
    if (net) {
        for (int i = 0; i < net->nChildren() && n < max - 1; i++) {
            OP_Node *c = net->getChild(i);
            if (!c || (filter && !filter(c)))
                continue;
            bool named = !current.empty() && sameText(c->getName(), current);
            if (!c->getExposed()) {
                // Only remembered for now, since a later exposed child may carry the same name.
                // The filter ran first, so a child it refuses is never brought back this way.
                if (named)
                    hidden = c;
                continue;
            }
            items[n].setToken(c->getName().buffer());
            items[n].setLabel(c->getName().buffer());
            n++;
            found = found || named;
        }
    }
    if (!found && hidden && n < max - 1) {
        items[n].setToken(hidden->getName().buffer());
        items[n].setLabel(hidden->getName().buffer());
        n++;
    }
    endItem(items[n]);
    return n;
}

namespace {

void listMovieNodes(OP_Node *node, PRM_Name *items, int &n, int limit)
{
    if (!node || n >= limit)
        return;
    if (node->getMovieInfo(nullptr, -1)) {
        UT_String path;
        node->getFullPath(path);
        const char *p = path.buffer() ? path.buffer() : "";
        // The items own their texts: the paths are built here.
        items[n].makeOwned();
        items[n].setToken(p);
        // The path "/ch/a" gets the label "a". The length test keeps the pointer inside paths
        // shorter than four characters.
        items[n].setLabel(strlen(p) > 4 ? p + 4 : "");
        n++;
    }
    for (int i = node->nChildren() - 1; i >= 0 && n < limit; i--)
        listMovieNodes(node->getChild(i), items, n, limit);
}

} // namespace

int OPbuildReferenceMenu(PRM_Name *items, int max)
{
    if (!items || max <= 0)
        return 0;
    int n = 0;
    // With max 1 only the end item fits, and it goes to index 0.
    if (max >= 2) {
        items[0].setToken("");
        items[0].setLabel("None");
        n = 1;
        OP_Node *root = OPgetRootNode();
        OP_Node *ch = root ? root->findChild("ch") : nullptr;
        // Index 0 holds "None": max - 2 nodes end at index max - 1.
        listMovieNodes(ch, items, n, max - 1);
    }
    endItem(items[n]);
    return n;
}

int OP_Node::getMovieInfo(OP_MovieSource *, int) { return 0; }

void OP_Node::runCreationScript()
{
    // The commands of this node's project run the script.
    auto *root = dynamic_cast<OP_RootNetwork *>(getTreeRoot());
    CMD_Manager *mgr = root ? root->getCommandManager()
                            : CMD_Manager::getContext();
    if (!mgr || !myParent || !getOperator())
        return;
    const char *family = myParent->getChildFamilyName();
    char line[1024];
    // For family "fam", operator "wave" and node "wave1" the line is: cmdread -q "fam/wave.cmd"
    // wave1. Longer text is cut at 1023 characters.
    snprintf(line, sizeof line, "cmdread -q \"%s/%s.cmd\" %s",
             family ? family : "", getOperator()->getName().buffer(),
             getName().buffer() ? getName().buffer() : "");
    // The network current before comes back by its identifier: the
    // script may have deleted it (the root then becomes current).
    OP_Node *previous = root ? root->getCurrentNetwork() : nullptr;
    const int previousId = previous ? previous->getUniqueId() : -1;
    if (root)
        root->setCurrentNetwork(myParent);
    int flags = mgr->getExecFlags();
    mgr->setExecFlags(flags & ~CMD_EXEC_ADD_HISTORY);
    mgr->execute(line);
    // Only the history bit returns to its saved state; other flags that the script changed stay
    // changed.
    mgr->setExecFlags((mgr->getExecFlags() & ~CMD_EXEC_ADD_HISTORY) |
                      (flags & CMD_EXEC_ADD_HISTORY));
    if (root) {
        OP_Node *back = previousId >= 0 ? lookupNode(previousId) : nullptr;
        root->setCurrentNetwork(back ? back : root);
    }
}
