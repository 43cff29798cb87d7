// The sequence operator: plays its inputs one after another. Its range
// starts where input 0's does and lasts as long as all its connected
// inputs together; each frame is the matching frame of the input whose
// part of the range it falls in, passed through unchanged.
#pragma once

#include "cop/COP_Node.h"

class COP_Sequence : public COP_Node {
public:
    COP_Sequence(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    int getEndFrame() override;
    void updateTimeDependence(OP_Context &ctx) override;
    int cookMyRaster(OP_Context &ctx) override;

    // The cook of the time operators that pass an input's image through:
    // input cooks frame for the request (into its destination when it has
    // one) and the node stores a copy of the image; "Cook error in input"
    // with the input's name when it fails. The node's error severity.
    static int passInputFrame(COP_Node *node, COP_Node *input,
                              OP_Context &ctx, int frame);
    // Moves the request's time into the input's frame range: outside it a
    // node's cached image is blank, though its cook shows the nearest
    // frame.
    static void clampToInput(COP_Node *input, OP_Context &ctx);
    // "Cook error in input: Missing input"; the node's error severity.
    static int missingInput(COP_Node *node);
};
