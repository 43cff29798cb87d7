#include "si/SI_ViewerMenu.h"

#include "op/OP_Node.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_RootNetwork.h"
#include "si/SI_Install.h"
#include "util/UT_String.h"

int SI_ViewerMenuValue::getEntryCount() const
{
    rebuild();
    return int(myPaths.size());
}

const char *SI_ViewerMenuValue::getEntryLabel(int i) const
{
    if (i < 0)
        return nullptr;
    if (i >= getEntryCount())
        return nullptr;
    return myPaths[size_t(i)].c_str();
}

void SI_ViewerMenuValue::rebuild() const
{
    myPaths.clear();
    if (OP_RootNetwork *root = SIproject())
        visit(root, 0);
}

void SI_ViewerMenuValue::visit(OP_Node *node, int depth) const
{
    // Networks nest no deeper than a load lets them; a deeper chain is not
    // followed, so the walk cannot exhaust the stack.
    if (!node || depth > OP_MAX_NETWORK_DEPTH)
        return;
    if (node->fillViewerSettings(nullptr))
    {
        UT_String path;
        node->getFullPath(path);
        myPaths.push_back(path.buffer() ? path.buffer() : "");
    }
    const int n = node->nChildren();
    for (int i = 0; i < n; ++i)
        visit(node->getChild(i), depth + 1);
}
