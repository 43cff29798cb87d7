// Glow edges: adds a glow around the shape given by the alpha of a matte
// image (input 2). Every pixel of the main image (input 1) within the
// glow width of the shape receives a colour from input 3, looked up at the
// pixel, at the nearest point of the shape or along a horizontal ramp,
// weighted by a rolloff expression of the distance $DIST.
#pragma once

#include "cop/COP_EdgeRolloff.h"
#include "cop/COP_Unary.h"

class COP_GlowEdge : public COP_FilterBase {
public:
    COP_GlowEdge(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_VariableChain *getVariableChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void processImage(IMG_Raster *image, OP_Context &ctx) override;
    float timedVariable(int index, const OP_Context &request) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    int getFilterWidth(float time) override;
    // width floats of the rolloff (owned by the node, valid until the next
    // query).
    const float *getFilterKernel(float time) override;

    // The rolloff of one offset for width w and shape s, before scaling.
    float rolloff(int dx, int dy, int w, float s);
    // Builds the glow table for width w at time; 0 when it could not be
    // built.
    int buildTable(int w, float time, UT_Interrupt *interrupt);
    const COP_EdgeRolloff &getRolloff() const { return myRolloff; }

private:
    int myParmBase;
    COP_EdgeRolloff myRolloff;
};
