// The network at the top of the node tree. It embeds the project's command
// manager (which is also its channel manager), keeps the network in which
// commands work, and clears and loads whole projects.
#pragma once

#include <memory>

#include "op/OP_Network.h"
#include "op/OP_NodeBudget.h"

class CMD_Manager;

class OP_RootNetwork : public OP_Network {
public:
    OP_RootNetwork(const char *name, float value);
    ~OP_RootNetwork() override;

    // The root's own children (the managers) are neither destroyed nor
    // renamed through these.
    int destroyNode(OP_Node *) override { return 0; }
    int renameNode(OP_Node *, const char *, int = 1, int = 0) override
    {
        return 0;
    }
    virtual void setActive(int on);

    CMD_Manager *getCommandManager() const { return myManager.get(); }
    OP_Node *getCurrentNetwork();
    void setCurrentNetwork(OP_Node *node);
    void getCurrentNetworkPath(UT_String &out);

    void setTime(float seconds);
    void setFramesPerSecond(float fps);
    void setFrameCount(float frames);
    void setTimeRange(float start, float end);

    int load(std::istream &is, int binary, int merge, const char *patterns,
             int replace);
    int loadChannelGroups(std::istream &is, int binary,
                          const char *label) override;
    int loadTimeGroups(std::istream &is, int binary,
                       const char *label) override;
    void resolveTimeGroups();
    int isLoading() const { return myLoading; }
    int isHoldingExports() const override { return myLoading; }
    int isClearing() const { return myClearing; }
    int getPasteCount() const { return myPasteCount; }
    void bumpPasteCount() { myPasteCount++; }
    float getValue() const { return myValue; }
    // The node budget of this project's loads and of synth content outside
    // them (values below 1 restore the default).
    void setNodeBudget(int nodes)
    {
        myNodeBudget = nodes > 0 ? nodes : OP_DEFAULT_NODE_BUDGET;
    }
    int getNodeBudget() const { return myNodeBudget; }

private:
    std::unique_ptr<CMD_Manager> myManager;
    int myPasteCount = 0;
    float myValue;
    int myLoading = 0;
    int myClearing = 0;
    int myCurrentId;
    int myNodeBudget = OP_DEFAULT_NODE_BUDGET;
};

// The current root; setting it tells the old root it is no longer active
// and the new one that it is. Returns the old root.
OP_RootNetwork *OPsetRootNetwork(OP_RootNetwork *root);
OP_RootNetwork *OPgetRootNetwork();

// The node and channel command sets. Each set registers its installer once;
// every root runs all registered installers on its command manager when it
// is built (installers are idempotent), and a set registered later is
// installed on the current root at once.
typedef void (*OP_CommandInstaller)(CMD_Manager &manager);
void OPaddRootCommandInstaller(OP_CommandInstaller fn);
void OPinstallRootCommands(CMD_Manager &manager);
