// The colour generator: an image of one constant colour (not premultiplied
// in its parameter, premultiplied in the image) with an optional grey grain
// that is the same in every frame ("Constant") or changes with the frame
// ("Variable"). It has no inputs and sets its own size and frame range.
#pragma once

#include "cop/COP_Node.h"

class COP_Color : public COP_Node {
public:
    COP_Color(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    int getStartFrame() override;
    int getEndFrame() override;
    void updateTimeDependence(OP_Context &ctx) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    int cookMyRaster(OP_Context &ctx) override;

private:
    int myColorIndex; // "color"; the others follow at fixed offsets
};

// The stored channel of a colour component v already premultiplied:
// trunc(v x full + 0.5), of which only the low 8 or 16 bits are kept (a
// component outside 0..1 is not clamped).
unsigned COPcolorChannel(float v, int deep);
