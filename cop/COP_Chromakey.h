// Chroma key (pixels in a hue, saturation and luminance range become
// transparent), bump (the slopes of one channel) and bright (channels
// scaled by an amount): one-input operators running one filter pass of
// the image library.
#pragma once

#include "cop/COP_Unary.h"

class COP_Chromakey : public COP_UnarySimple {
public:
    COP_Chromakey(OP_Network *parent, const char *name,
                  OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};

class COP_Bump : public COP_UnarySimple {
public:
    COP_Bump(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};

class COP_Bright : public COP_UnarySimple {
public:
    COP_Bright(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};
