// The movie material: a material COP whose texture is the current frame of
// a movie, optionally with its alpha taken from a second movie offered by
// a gadget. It positions its movies as the movie COP does, can add the
// geometry's material index (W value) to the movie time or use it as the
// time, and hands the frame to GL as a texture kept in the process-wide
// movie texture cache, so a frame already uploaded is not uploaded again.
// Its own image is an empty placeholder; what matters is the material
// record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cop/COP_Node.h"
#include "mov/MV_MoviePlay.h"
#include "util/UT_Budget.h"

class MV_MovieHandle;
class OP_MovieSource;
class RE_OGLTexture;

class COP_MovieMaterial : public COP_Node {
public:
    // The colour movie and the alpha movie.
    enum Channel { CHANNEL_COLOUR = 0, CHANNEL_ALPHA = 1, CHANNEL_COUNT = 2 };

    COP_MovieMaterial(OP_Network *parent, const char *name,
                      OP_OperatorType *type);
    ~COP_MovieMaterial() override;

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    int hasOwnMaterial() override { return 1; }
    int isMaterial() override;
    int getStartFrame() override;
    int getEndFrame() override;
    int getInputQuery() override { return 0; }
    int cookMyRaster(OP_Context &ctx) override;
    void clearCachedResolution() override {}
    void updateTimeDependence(OP_Context &ctx) override;
    COP_MaterialRecord *getMaterialData(float time, int fill) override;
    void fillMaterial(COP_MaterialRecord *rec, float time) override;

    int getGadgetMovie(UT_String &name, const OP_Context &request,
                       OP_MovieSource &info, int useAlphaGadget, int index);
    // Opens and positions the movie of channel c at the request's time,
    // for its caller (the gadget's cook and the movie's reads); 1 when it
    // has a name and an open movie. w is the W value's time, offsetMode the
    // frameoffset menu; inWidth/inHeight replace the size asked for,
    // outWidth/outHeight receive it.
    int prepareMovie(const OP_Context &request, float w, int offsetMode,
                     int withAlpha, int c, const int *inWidth,
                     const int *inHeight, int *outWidth, int *outHeight,
                     int index);

    MV_MovieHandle *getReader(int c) const { return myChannels[c].reader.get(); }
    // Textures uploaded by this node's fills (for counting).
    int getUploadCount() const { return myUploads; }
    // The texture this node uses when a frame has no cache key.
    RE_OGLTexture *getScratchTexture() const { return myScratchTexture.get(); }

private:
    struct ChannelState {
        std::unique_ptr<MV_MovieHandle> reader;
        std::string openName;
        int openChange = -1;
        int openWidth = -1;
        int openHeight = -1;
        int openAlpha = -1;
        MV_PlayAnchor anchor;
        std::string failedName;
    };

    int myParmBase;
    ChannelState myChannels[CHANNEL_COUNT];
    // A frame without a cache key is uploaded here: one texture per node,
    // refilled by each such fill.
    std::unique_ptr<RE_OGLTexture> myScratchTexture;
    // The colour frame with the alpha movie written into it, or its rows
    // packed for upload.
    std::vector<unsigned char> myMerged;
    UT_HeldBytes myMergedBytes;
    // The texture cache key of the last fill.
    std::string myKey;
    int myUploads = 0;
};
