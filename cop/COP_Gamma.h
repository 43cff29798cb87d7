// Gamma curve, linear channel levels (contrast), hue/saturation/value
// correction and edge detection: one-input operators that change each
// pixel of their input.
#pragma once

#include "cop/COP_Unary.h"

// Shares its outline with the three classes below: the static members need no instance, so
// parameters can be described and a node made before one exists, while processImage replaces the
// virtual method inherited through the base.
class COP_Gamma : public COP_UnarySimple {
public:
    COP_Gamma(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    // Takes a non-const raster and returns nothing, so the result is whatever is left in image
    // itself.
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};

class COP_Contrast : public COP_UnarySimple {
public:
    COP_Contrast(OP_Network *parent, const char *name,
                 OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    // The override keyword ties this signature to the base's virtual: changing a parameter type
    // here alone fails to compile instead of adding an unrelated overload.
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};

class COP_HSVCorrect : public COP_UnarySimple {
public:
    COP_HSVCorrect(OP_Network *parent, const char *name,
                   OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};

class COP_Edges : public COP_UnarySimple {
public:
    COP_Edges(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    // Takes the same three arguments as the constructor, in the same order; keep the two in step.
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

    // "Edge Detect Source" for input 0, null for any other.
    static const char *inputLabel(int index);

private:
    int myFirst;
};
