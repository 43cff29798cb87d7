// The phong material: a material COP that lights geometry with its colour
// parameters and textures it with the image of the COP wired into its
// input, at a frame chosen by its parameters and, optionally, by the
// material index (W value) that the geometry carries. Its own image is a
// cleared placeholder; what matters is the material record it fills.
#pragma once

#include "cop/COP_Node.h"

class COP_PhongMaterial : public COP_Node {
public:
    COP_PhongMaterial(OP_Network *parent, const char *name,
                      OP_OperatorType *type);
    ~COP_PhongMaterial() override;

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    int hasOwnMaterial() override { return 1; }
    int cookMyRaster(OP_Context &ctx) override;
    COP_MaterialRecord *getMaterialData(float time, int fill) override;
    void fillMaterial(COP_MaterialRecord *rec, float time) override;

    // The frame of the input's image for a fill at time, from copframe,
    // frameoffset and the W value (hasW 0: none).
    float textureFrame(float time, int hasW, int w);
    IMG_TextureMap *getPhongTextureMap() const { return myPhongMap; }

private:
    int myColourBase;
    IMG_TextureMap *myPhongMap;
};
