// The sub-network operator: a COP holding a COP network of its own, whose
// image is the image of the child carrying the render flag. Its up to four
// inputs are labelled by parameters. Moving the render flag or removing
// the render child makes the nodes downstream cook again.
#pragma once

#include <string>

#include "cop/COP_Node.h"

class COP_SubNet : public COP_Node {
public:
    COP_SubNet(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    void clearCachedResolution() override {}
    int cookMyRaster(OP_Context &ctx) override;
    void childRemoved(OP_Node *child) override;
    void updateDisplayRenderChild(OP_Node *child) override;

    // The network's output name. The sub-network keeps its own copy of the
    // text (a null name is empty); a different name sends the output-name
    // change event and marks the node modified.
    void setOutputName(const char *name) override;
    const char *getOutputName() const override { return myOutputName.c_str(); }

private:
    void renderChildChanged();

    int myLabelIndex; // "label1"; the other three follow
    std::string myOutputName;
};
