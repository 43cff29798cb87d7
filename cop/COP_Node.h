// The node of every composite operator (COP): a node whose cooked data is
// one image (an IMG_Raster) per frame, size, depth and band. It adds the
// three base parameters of every COP (raster depth, natural depth, cache
// size), the COP local variables, three image caches keyed by the cook
// request (main, icons, blanks), the node's frame range, the default
// resolution rule, the cook sequence every type plugs its image cook into,
// band cooking with full images cut from or assembled from bands, and a
// material record through which any COP can texture geometry.
//
// Requests: an OP_Context of kind OP_DATA_IMAGE asks for xres by yres
// pixels; filterY rows below and filterX rows above make it a band of an
// image of height yres + filterY + filterX (see COProwsBelow/COProwsAbove).
#pragma once

#include <cstdint>

#include "gr/GR_MaterialSource.h"
#include "math/UT_Floor.h"
#include "op/OP_Cache.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

class CH_Manager;
class IMG_Raster;
class IMG_TextureMap;
class PRM_Template;
class RE_OGLMaterial;
class RE_OGLTexture;
class UT_ThreadSet;

// Codes of the "COP" message family used by the node core and the bases,
// each beside its line in "error/COP".
enum COP_ErrorCode {
    COP_ERR_FILE_READ = 0,    // File read error: %s
    COP_ERR_INPUT_COOK = 1,   // Cook error in input: %s
    COP_ERR_MEMORY = 2        // Insufficient memory: %s
};
// Conditions the family has no line for are reported with the whole text
// as the argument of the "Common" family's "%s" (UT_ERR_TEXT).
static_assert(COP_ERR_INPUT_COOK == 1 && COP_ERR_MEMORY == 2,
              "COP error codes keep the lines of their message file");

// Local variable ids of every COP.
enum COP_Variable {
    COP_VAR_CFRAMES = 100,
    COP_VAR_CSTART = 101,
    COP_VAR_CEND = 102,
    COP_VAR_CFRAMES_IN = 103,
    COP_VAR_CINC = 104,
    COP_VAR_W = 105,
    COP_VAR_H = 106
};
static_assert(COP_VAR_CFRAMES == 100 && COP_VAR_H == 106,
              "COP variable ids are fixed");

// Band rows of a request.
inline int COProwsAbove(const OP_Context &c) { return c.filterX; }
inline int COProwsBelow(const OP_Context &c) { return c.filterY; }
inline void COPsetBand(OP_Context &c, int below, int above)
{
    c.filterY = (int16_t)below;
    c.filterX = (int16_t)above;
}
inline int COPfullHeight(const OP_Context &c)
{
    return c.yres + c.filterX + c.filterY;
}

// The channel manager of a node's own channels (its project's), or null:
// what a composite operator reads the frame rate and the playback range
// from, in and out of its cooks.
CH_Manager *COPchannelManager(const OP_Node &node);
// The frames per second of that manager; 24 without one or for a rate not
// above 0.
float COPframeRate(const OP_Node &node);
// The frames per second a request counts frames at: that of the channels
// of the node it cooks (set for the time of the cook); outside a cook the
// project's, as COPframe and COPtime count.
float COPframeRate(const OP_Context &ctx);
// The present of that manager (its evaluation time), 0 without one: what
// a lookup or a capture that carries no time of its own counts from.
float COPprojectTime(const OP_Node &node);
// Whether the project the node belongs to (the top of its parents) is
// loading: what its change handlers leave to the saved values.
bool COPprojectLoading(const OP_Node &node);

// COP frames start at 1: frame = floor(time x fps + 1, rounded to five
// significant digits); time = (frame - 1) / fps.
int COPframe(float time);
// Frame numbers of ranges lie within +-COP_MOST_FRAME (about 100 days at
// 30 frames a second), so that differences and sums of starts, ends,
// lengths and shifts stay within int whatever a synth's parameters say.
constexpr int COP_MOST_FRAME = 1 << 28;
inline int COPboundFrame(int frame)
{
    return frame < -COP_MOST_FRAME
               ? -COP_MOST_FRAME
               : (frame > COP_MOST_FRAME ? COP_MOST_FRAME : frame);
}
float COPtime(int frame);
// The whole frame number of a frame given as a float (a mapped frame, a
// frame computed from a synth's parameters): truncated toward zero, held
// within +-COP_MOST_FRAME, and 0 for NaN, so that no frame a synth gives
// overflows the conversion.
inline int COPframeOf(float frame)
{
    return COPboundFrame(UTtruncInt(frame));
}

// The bytes an image of w x h pixels (16 bits a channel when deep) takes
// once uploaded as a texture: a copy scaled to powers of two and the GL's
// texture with its mipmaps.
double COPtextureBytes(int w, int h, bool deep);

// The material description of a COP used as a texture material.
struct COP_MaterialRecord {
    float diffuse[3] = {1, 1, 1};
    float ambient[3] = {1, 1, 1};
    float specular[3] = {0, 0, 0};
    float emission[3] = {0, 0, 0};
    float alpha = 1.0f;
    float roughness = 0;
    int sourceBlend = 3;
    int destBlend = 4;
    IMG_TextureMap *textureMap = nullptr;
    int hasAlpha = 0;
    int textureFlagA = 0, textureFlagB = 0, textureFlagC = 1;
    int alphaWritesDepth = -1;
    RE_OGLTexture *externalTexture = nullptr;

    int hasTexture() const { return textureMap || externalTexture; }
    int isTransparent() const
    {
        return alpha < 1.0f || (hasTexture() && hasAlpha);
    }
};

// A COP is also the material source of the geometry it textures.
class COP_Node : public OP_Network, public GR_MaterialSource {
public:
    COP_Node(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~COP_Node() override;

    static const char *theFamilyName; // "COP"
    const char *getOpFamilyName() const { return theFamilyName; }

    // The base parameters, variables and their chain links.
    static PRM_Template *getBaseTemplates();
    static const OP_LocalVariable *getBaseVariables();
    static OP_TemplateChain *getBaseTemplateChain();
    static OP_VariableChain *getBaseVariableChain();

    // --- Engine operations.
    float evalVariableValue(int index) override;
    float evalVariableValue(int index, const CH_EvalContext &ctx) override;
    using OP_Network::evalVariableValue;
    // The variable of that index with the node cooked for the request's
    // time (what both evalVariableValue forms answer). The request carries
    // the evaluation's interrupt, data access and budget, which the
    // resolution queries it makes keep.
    virtual float timedVariable(int index, const OP_Context &request);
    void opChanged(int event, intptr_t data = 0) override;
    int getDataKind() const override { return OP_DATA_IMAGE; }
    // The node's own definition block in project files, read like
    // "bdef"/"def" (a COP keeps no cooked data in a project).
    const char *getIntrinsicEntryName(int binary) const override
    {
        return binary ? "bcop" : "cop";
    }
    void *findCachedData(const OP_Context &ctx) override;
    // takeCookedData: the cached image handed over (cache size 1) or a copy.
    void *stealCookedData(void *image) override;
    void *copyCookedData(void *image) override;
    int freeCachedData(void *image) override;
    void setCacheSize(int n) override;
    int getCacheSize() const override { return myMainCache.getMaximum(); }
    int cookMe(OP_Context &ctx) override;
    int cookBypassed(OP_Context &ctx) override { return cookMe(ctx); }
    void clearCache() override { clearImageCaches(0); }
    int loadIntrinsicBinary(std::istream &is, short classId, short packetId,
                            const char *member) override;

    // --- COP operations.
    virtual void computeResolution(OP_Context &ctx);
    virtual void setFrameRange(int start, int end);
    virtual void getFrameRange(int &start, int &end);
    virtual int getNumFrames();
    virtual float mapFrame(float frame);
    virtual const float *getFilterKernel(float) { return nullptr; }
    virtual int getFilterWidth(float) { return 0; }
    virtual int preCook() { return 0; }
    RE_OGLMaterial *getRenderMaterial(float time, int withTextures,
                                      int useFrame, int *frame,
                                      int version) override;
    virtual int hasOwnMaterial() { return 0; }
    virtual int isMaterial();
    int isTransparent() override;
    virtual int hasTexture();
    virtual int getMaterialColor(float &r, float &g, float &b);
    // The defaults answer input 0's value, read from the input's cached
    // chain answers (see chainFacts), so a chain of N nodes answers in
    // O(N) once and in O(1) after, without nesting a call per node.
    virtual int getStartFrame();
    virtual int getEndFrame();
    virtual int getInputQuery();
    // The type's own image cook; the error severity.
    virtual int cookMyRaster(OP_Context &ctx) = 0;
    virtual void changed(OP_Node *source, int event, intptr_t data);
    virtual void updateNaturalDepth();
    virtual void clearCachedResolution()
    {
        myCachedW = myCachedH = -1;
        myResolutionMemo.stamp = 0;
    }
    virtual void updateTimeDependence(OP_Context &ctx);
    virtual COP_MaterialRecord *getMaterialData(float time, int fill);
    virtual void fillMaterial(COP_MaterialRecord *rec, float time);

    // --- Services of the types.
    void getResolution(OP_Context &ctx);
    int getRasterDepth();
    void setRasterDepth(int depth);
    int getNaturalDepth();
    void setNaturalDepth(int on);
    int getCachedResolution(OP_Context &ctx);
    void setCachedResolution(short w, short h, float time);
    void setResolutionGuard(int on)
    {
        myCopFlags = on ? (myCopFlags | 1u) : (myCopFlags & ~1u);
    }
    int getResolutionGuard() const { return (myCopFlags & 1u) != 0; }
    void cacheAdd(IMG_Raster *image, const OP_Context &ctx, int blank);
    IMG_Raster *cacheGet(const OP_Context &ctx, int blankOnly,
                         int clearErrors);
    // A cached band of the image ctx asks a band of (same frame, settings
    // and full height) that holds ctx's first row: of several, the one
    // holding most of the rows asked for; null when none does. *rows gets
    // how many of them it holds (at most ctx's height).
    IMG_Raster *cacheFindBand(const OP_Context &ctx, int *rows);
    void storeCookedRaster(IMG_Raster *image, OP_Context &ctx);
    // The raster a cook writes: the request's destination (ctx.data) or a
    // new one, at depth (1 deep), of the request's size and band.
    static IMG_Raster *rasterForCook(OP_Context &ctx, int depth);
    // The end of a cook that wrote image for ctx: ctx marked time dependent
    // as the node is, the image kept as the cooked one (unless it is the
    // request's destination), the cook's global errors taken; answers the
    // error severity.
    int finishRasterCook(OP_Context &ctx, IMG_Raster *image);
    // The cook of a type whose image is only a placeholder (a material
    // textures through its record): a cleared raster at depth.
    int cookPlaceholderRaster(OP_Context &ctx, int depth);
    // The request's size from the two components of int parameter
    // parmIndex at the request's time, held to what a raster holds.
    void resolutionFromParm(OP_Context &ctx, int parmIndex);
    // A zero-filled raster of w x h pixels at depth, or null (with a clear
    // error) when its pixels would pass the memory budget.
    // (An image let go earlier, of that size and depth, serves again.)
    static IMG_Raster *newBlankRaster(short w, short h, int depth);
    // For a cook that sizes the raster and writes every pixel: an image let
    // go earlier of w x h at depth, its pixels as they were, or else an
    // empty new raster. The request's budget is checked by the caller.
    static IMG_Raster *takeRaster(short w, short h, int depth);
    // Deletes the images kept for reuse (deleteRaster keeps a few).
    static void releaseSpareRasters();
    // Whether w x h pixels at depth fit the memory budget once released
    // bytes held now are given back; adds a clear error and answers 0 when
    // they do not.
    static int checkRasterBudget(double w, double h, int depth,
                                 double released = 0.0);
    static void clearRaster(IMG_Raster *r);
    // Lets an image go: its texture maps are dropped and it is kept for a
    // later cook of its size (a few are kept, the oldest deleted).
    static void deleteRaster(IMG_Raster *r);
    static void resizeRaster(IMG_Raster *r, short w, short h);
    // Assembles the full image of ctx from bands of fraction of its
    // height and caches it; nothing when it is cached already.
    void assembleFullImage(OP_Context &ctx, float fraction);
    // The rows rowsBelow .. full - rowsAbove - 1 of fullImage, into dest
    // (or a new raster); with store it is also cached and the cached band
    // answered.
    IMG_Raster *cutImage(OP_Context &fullCtx, IMG_Raster *fullImage,
                         IMG_Raster *dest, int rowsBelow, int rowsAbove,
                         int store);
    void clearImageCaches(int withChildren);
    void clearBlankCache();
    void ensureCacheSize(int n);
    void setCacheSizeIcons(int n);
    const char *getFullPathText();
    void setIntIfChanged(int index, int value, int component, float time);
    void setFloatIfChanged(int index, float value, int component,
                           float time);
    void setFloatIfChanged(const char *name, float value, int component,
                           float time);
    static UT_ThreadSet *getImageThreads();

    int getParmBase() const { return myParmBase; }
    // The W value (material index) of the material request being cooked:
    // 1 with w set when getRenderMaterial asked for an explicit frame.
    int getMaterialWValue(int &w) const
    {
        w = myMaterialW;
        return myHasMaterialW;
    }
    OP_Cache &getIconCache() { return myIconCache; }
    OP_Cache &getBlankCache() { return myBlankCache; }
    // The band heights assembleFullImage uses for a full height.
    static int bandHeight(int fullHeight, float fraction);
    // The node-change nesting counter of the change handling (tests).
    static int getChangeNesting();

    // A node's own answers to the queries that follow input 0 down the
    // chain (frame range, material, input query), cached until the next
    // change to any COP's parameters, inputs or frame range. The chain
    // below is filled from its far end, iteratively.
    struct ChainFacts {
        uint64_t stamp = 0;
        int start = 1, end = 1;
        int material = 0;
        int query = 0;
    };
    const ChainFacts &chainFacts();
    // Every cached chain answer is stale after this.
    static void chainChanged();
    // The generation of the cached chain answers: an answer kept with it
    // holds while it is unchanged.
    static uint64_t chainGeneration();

protected:
    // Images made here and handed to the caches.
    static int freeImage(void *owner, void *data);
    // The raster of an image the caches hold, for their memory estimate.
    static const UT_Raster *rasterOf(const void *data);
    void normaliseKey(OP_Context &key);
    int isDataLocked() const { return getHardLock(); }
    IMG_Raster *cutFromCachedFull(OP_Context &ctx);
    OP_Node *inputNode(int i) const { return getInput(i); }
    COP_Node *copInput(int i) const;

    int16_t myParmBase;
    OP_Cache myIconCache;
    OP_Cache myBlankCache;
    UT_String myPathText;
    float myCachedResolutionTime;
    uint32_t myCopFlags;
    int myIconCacheSize;
    int16_t myIconMaxW, myIconMaxH;
    int16_t myCachedW, myCachedH;
    COP_MaterialRecord *myMaterialRecord;
    RE_OGLMaterial *myRenderMaterial;
    IMG_TextureMap *myTextureMap;
    // What the texture made of the node's image takes when it is uploaded,
    // held against the memory budget while the node keeps the texture.
    UT_HeldBytes myTextureBytes;
    float myRenderMaterialTime;
    int myRenderMaterialFrame;
    int myRenderMaterialFilled;
    int myMaterialW;
    int myHasMaterialW;
    int myStartFrame, myEndFrame;
    ChainFacts myChainFacts;
    bool myChainBusy = false;  // being filled: a cycle reads it as it is
    // The last default resolution, zero sizes included, for the chain
    // generation and time it was computed at.
    struct ResolutionMemo {
        uint64_t stamp = 0;
        float time = 0;
        int16_t w = 0, h = 0;
    } myResolutionMemo;
    int knowsResolution(float time) const;
    // The node's last answer for a request at ctx's time, written into
    // ctx, while no change has been made since: 1 when there is one.
    int resolutionFromMemo(OP_Context &ctx) const;
    // Keeps ctx's size as the node's answer at ctx's time.
    void rememberResolution(const OP_Context &ctx);
    // The cache-size parameter, bounded to what the caches can hold.
    int cacheSizeParm();
    // Computes the resolutions of every input below, those farthest first
    // and each kept as its answer, so that a computation that asks its
    // inputs nests one level per node at most however deep the network.
    void resolveInputsBelow(const OP_Context &ctx);
};

// The COP node of a node, or null when it is of another family.
COP_Node *COPcast(OP_Node *node);
