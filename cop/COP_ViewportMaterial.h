// The viewport material: a material COP whose texture is what a 3D
// viewer showed. It registers its interest in a viewer (or in any viewer)
// with the registry of viewport captures, so that the viewer captures its
// picture after drawing, and hands the capture at the material's index to
// the geometry that uses it. Its own image is a 2 x 2 placeholder.
#pragma once

#include "cop/COP_Node.h"

class COP_ViewportMaterial : public COP_Node {
public:
    COP_ViewportMaterial(OP_Network *parent, const char *name,
                         OP_OperatorType *type);
    ~COP_ViewportMaterial() override;

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    int hasOwnMaterial() override { return 1; }
    int cookMyRaster(OP_Context &ctx) override;
    void updateTimeDependence(OP_Context &ctx) override;
    COP_MaterialRecord *getMaterialData(float time, int fill) override;
    void fillMaterial(COP_MaterialRecord *rec, float time) override;
    // As a material node's, but filled anew, whatever its time, once the
    // registry has dropped snapshots since the last fill: the capture it
    // held may be freed.
    RE_OGLMaterial *getRenderMaterial(float time, int withTextures, int useFrame,
                                      int *frame, int version) override;

    // Evaluates viewer and moves the registration to the node it names
    // (null for any viewer or a path that names no node).
    OP_Node *resolveViewer();
    // The capture index for a fill at time: the W value when the request
    // carries one, else the frames from the current time to time.
    int captureIndex(float time) const;
    OP_Node *getViewer() const { return myViewer; }
    int isRegistered() const { return myRegistered; }

private:
    int myParmBase;
    OP_Node *myViewer;
    int myRegistered;
    // The registry's drop count at the last fill.
    unsigned myDrops;
};
