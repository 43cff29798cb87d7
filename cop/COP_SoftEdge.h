// Soften edge: darkens the pixels that lie near fully transparent pixels,
// so that the edges of a matte fade out. The fall-off is a user expression
// of the normalised distance $DIST, raised to a shape power and kept in a
// square table of 16-bit weights.
#pragma once

#include "cop/COP_EdgeRolloff.h"
#include "cop/COP_Unary.h"

class COP_SoftEdge : public COP_FilterBase {
public:
    COP_SoftEdge(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_VariableChain *getVariableChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void processImage(IMG_Raster *image, OP_Context &ctx) override;
    float timedVariable(int index, const OP_Context &request) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    // The width at time, and width floats of the fall-off (owned by the
    // node, valid until the next query).
    int getFilterWidth(float time) override;
    const float *getFilterKernel(float time) override;

    // Rebuilds the table for the request's width and shape when needed;
    // 0 when it could not be built.
    int buildTable(const OP_Context &ctx);
    // One table value before scaling.
    float edgeValue(int dx, int dy, int w, float shape);
    const COP_EdgeRolloff &getRolloff() const { return myRolloff; }

private:
    int myParmBase;
    COP_EdgeRolloff myRolloff;
};
