// Simple per-pixel adjustments: desaturation (mono), quantisation
// (posterize), replacement of every second row (odd), random grain (noise)
// and no change at all (null).
#pragma once

#include "cop/COP_Unary.h"

// Desaturates by one amount, which is limited to 0 through 1 before it reaches the filter.
class COP_Mono : public COP_UnarySimple {
public:
    COP_Mono(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    // Index of the "mono" parameter, looked up once in the constructor.
    int myFirst;
};

class COP_Posterize : public COP_UnarySimple {
public:
    COP_Posterize(OP_Network *parent, const char *name,
                  OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    // Index of the level count; the channel mask is read from the next index.
    int myFirst;
};

class COP_Odd : public COP_UnarySimple {
public:
    COP_Odd(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};

// Flags of the noise parameters, in their template order.
enum COP_NoiseFlag {
    // Each value is 1 shifted by the toggle's position after the amount, so inserting or
    // reordering toggles means renumbering these.
    COP_NOISE_CONSTANT_TIME = 1,
    COP_NOISE_HUESAT = 2,
    COP_NOISE_VALUE = 4,
    COP_NOISE_ALPHA = 8
};

class COP_Noise : public COP_UnarySimple {
public:
    COP_Noise(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;
    // Runs the base class's update first and then only ever adds time dependence, never removes
    // it.
    void updateTimeDependence(OP_Context &ctx) override;

private:
    int flagsAt(float time);
    // Index of the amount; flagsAt reads the four toggles at the indices after it.
    int myFirst;
};

// Has no parameter index to look up, so it inherits its constructors, and the empty processImage
// leaves the raster as it came in.
class COP_Null : public COP_FilterBase {
public:
    using COP_FilterBase::COP_FilterBase;
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *, OP_Context &) override {}
};
