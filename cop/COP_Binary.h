// The base of the COPs that combine two images: input 0 (A, the image that
// is placed) and input 1 (B, the image that receives it). It shifts the two
// inputs against each other in time, places A on B in space, answers PW
// and PH, gives "No scale" nodes B's resolution, and cooks both inputs at
// their own frames before the type's compositeInputs combines them.
#pragma once

#include "cop/COP_Node.h"

// The time relation of A and B: their shifts and the frame of each input
// that belongs to an output frame.
class COP_ShiftAB {
public:
    void setup(COP_Node *node, int shiftlIndex, int shiftrIndex,
               int overlapIndex, int inputA, int inputB);
    float getInputFrameNumber(float frame, int input);
    // Lines B's frames up with the output frames when the inputs change.
    void setDefaultShift();
    // Keeps the shifts consistent after one of them changed.
    void parametersChanged(int parmIndex);
    int isTimeDependent();
    COP_Node *getInputA() const;
    COP_Node *getInputB() const;
    int getShiftL();
    int getShiftR();

private:
    int inputFrames(COP_Node *in);
    int inputStart(COP_Node *in);

    int myShiftL = -1;
    int myShiftR = -1;
    int myOverlap = -1;
    int myInputA = 0;
    int myInputB = 1;
    COP_Node *myNode = nullptr;
};

enum COP_BinaryVariable { COP_VAR_PW = 200, COP_VAR_PH = 201 };
static_assert(COP_VAR_PW == 200 && COP_VAR_PH == 201,
              "two-input variable ids are fixed");

class COP_Binary : public COP_Node {
public:
    COP_Binary(OP_Network *parent, const char *name, OP_OperatorType *type);

    // The shared parameters: with the folder switcher (types without
    // parameters of their own) and without it.
    static PRM_Template *getTemplatesWithSwitcher();
    static PRM_Template *getTemplates();
    static const OP_LocalVariable *getVariables();
    // Chain links: the two-input parameters (or variables), then the COP
    // base ones.
    static OP_TemplateChain *getTemplateChainWithSwitcher();
    static OP_TemplateChain *getTemplateChain();
    static OP_VariableChain *getVariableChain();

    float timedVariable(int index, const OP_Context &request) override;
    void computeResolution(OP_Context &ctx) override;
    float mapFrame(float frame) override { return mapFrame(frame, 0); }
    float mapFrame(float frame, int input)
    {
        return myShift.getInputFrameNumber(frame, input);
    }
    int cookMyRaster(OP_Context &ctx) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    void updateTimeDependence(OP_Context &ctx) override;

    virtual void compositeBlank(IMG_Raster *b, OP_Context &ctx);
    // The type's operation: writes into b, placing a's active region with
    // its lower left corner at (x, y) of b.
    virtual void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x,
                                 short y, OP_Context &ctx) = 0;
    virtual int wantsPrivateA() { return 0; }
    virtual int prepareA(IMG_Raster *, OP_Context &) { return 1; }

    COP_ShiftAB &getShift() { return myShift; }
    int getBinaryParmBase() const { return myBinaryParmBase; }
    int getNoScale();

private:
    int finish();

    COP_ShiftAB myShift;
    int myBinaryParmBase;
};
