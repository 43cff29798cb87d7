#include "cop/COP_MovieMaterial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cop/COP_Material.h"
#include "cop/COP_Movie.h"
#include "img/IMG_Raster.h"
#include "input/UT_PlayState.h"
#include "math/UT_Floor.h"
#include "mov/MV_MovieHandle.h"
#include "op/OP_MovieSource.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "render/RE_OGLTexture.h"
#include "sys/SYS_Display.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets of the parameters from ambdiff's index.
enum MovieMatParm {
    MAT_SRC = 9,
    MAT_GADGET,
    MAT_AGADGET,
    MAT_FILE,
    MAT_ACCESS,
    MAT_RESET,
    MAT_UNITS,
    MAT_TIME,
    MAT_FRAMEOFFSET,
    MAT_SIZE,
    MAT_STARTFRAME,
    MAT_LENGTH,
    MAT_HASALPHA,
    MAT_EXTENDU,
    MAT_EXTENDV,
    MAT_MIPMAP,
    MAT_ALPHAZBUFFER
};
static_assert(MAT_ALPHAZBUFFER == 25, "the parameter list keeps its order");


PRM_Template *movieMaterialTemplates()
{
    static PRM_Name hasalpha("hasalpha", "Has Alpha Channel");
    static PRM_Default folders[4] = {
        PRM_Default(9, "Color"), PRM_Default(12, "Movie"),
        PRM_Default(5, "Texture"), PRM_Default(3, "Frame")};
    static std::vector<PRM_Template> t = [] {
        std::vector<PRM_Template> v;
        v.push_back(PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName,
                                 folders));
        for (int i = COP_MAT_AMBDIFF; i <= COP_MAT_DBLEND; i++)
            v.push_back(COPmaterialTemplate(COP_MaterialParm(i)));
        for (COP_MaterialParm p :
             {COP_MAT_SRC, COP_MAT_GADGET, COP_MAT_AGADGET, COP_MAT_FILE,
              COP_MAT_ACCESS, COP_MAT_RESET, COP_MAT_UNITS, COP_MAT_TIME,
              COP_MAT_FRAMEOFFSET, COP_MAT_SIZE, COP_MAT_STARTFRAME,
              COP_MAT_LENGTH})
            v.push_back(COPmaterialTemplate(p));
        v.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &hasalpha, PRMzeroDefaults));
        for (COP_MaterialParm p :
             {COP_MAT_EXTENDU_CLAMPED, COP_MAT_EXTENDV_CLAMPED, COP_MAT_MIPMAP,
              COP_MAT_ALPHAZBUFFER})
            v.push_back(COPmaterialTemplate(p));
        v.push_back(PRM_Template());
        return v;
    }();
    return t.data();
}


// Bytes of one frame row as the movie reader gives it.
size_t frameRowBytes(int width, int bytesPerPixel)
{
    return (size_t(width) * size_t(bytesPerPixel) + 3) & ~size_t(3);
}

} // namespace

OP_TemplateChain *COP_MovieMaterial::getTemplateChain()
{
    static OP_TemplateChain link = {movieMaterialTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_MovieMaterial::construct(OP_Network *net, const char *name,
                                      OP_OperatorType *type)
{
    return new COP_MovieMaterial(net, name, type);
}

COP_MovieMaterial::COP_MovieMaterial(OP_Network *parent, const char *name,
                                     OP_OperatorType *type)
    : COP_Node(parent, name, type), myParmBase(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myParmBase = pl->getParmIndex("ambdiff");
}

COP_MovieMaterial::~COP_MovieMaterial() = default;

void COP_MovieMaterial::computeResolution(OP_Context &ctx)
{
    resolutionFromParm(ctx, myParmBase + MAT_SIZE);
}

int COP_MovieMaterial::isMaterial()
{
    if (myParmBase < 0)
        return 0;
    return COPmovieSourceCount(this, myParmBase + MAT_SRC,
                               myParmBase + MAT_GADGET);
}

int COP_MovieMaterial::getStartFrame()
{
    return COPboundFrame(
        evalInt(myParmBase + MAT_STARTFRAME, 0, evalTimeNow()));
}

int COP_MovieMaterial::getEndFrame()
{
    return COPboundFrame(
        getStartFrame() +
        COPboundFrame(evalInt(myParmBase + MAT_LENGTH, 0, evalTimeNow())) - 1);
}

void COP_MovieMaterial::updateTimeDependence(OP_Context &ctx)
{
    COP_Node::updateTimeDependence(ctx);
    flags().timeDependent = 1;
}

int COP_MovieMaterial::cookMyRaster(OP_Context &ctx)
{
    return cookPlaceholderRaster(ctx, 0);
}

COP_MaterialRecord *COP_MovieMaterial::getMaterialData(float time, int fill)
{
    COP_MaterialRecord *rec = COP_Node::getMaterialData(time, fill);
    // The blend factors are written by fillMaterial.
    COPfillMaterialColors(this, rec, myParmBase, time, 0);
    flags().timeDependent = 1;
    return rec;
}

int COP_MovieMaterial::getGadgetMovie(UT_String &name,
                                      const OP_Context &request,
                                      OP_MovieSource &info,
                                      int useAlphaGadget, int index)
{
    return COPgetGadgetMovie(
        this, myParmBase + (useAlphaGadget ? MAT_AGADGET : MAT_GADGET), name,
        request, info, index);
}

int COP_MovieMaterial::prepareMovie(const OP_Context &request, float w,
                                    int offsetMode, int withAlpha, int c,
                                    const int *inWidth, const int *inHeight,
                                    int *outWidth, int *outHeight, int index)
{
    if (c < 0 || c >= CHANNEL_COUNT || myParmBase < 0)
        return 0;
    const float time = request.time;
    const int b = myParmBase;
    ChannelState &ch = myChannels[c];
    UT_String name;
    OP_MovieSource info;
    int sw = 0, sh = 0;
    int fromGadget = 0;
    const int src = evalInt(b + MAT_SRC, 0, 0.0f);
    if (src == COP_MOVIE_SOURCE_GADGET) {
        fromGadget = getGadgetMovie(name, request, info, c, index);
        sw = info.width;
        sh = info.height;
    } else if (src == COP_MOVIE_SOURCE_FILE) {
        evalString(name, b + MAT_FILE, 0, time, 1);
        sw = evalInt(b + MAT_SIZE, 0, time);
        sh = evalInt(b + MAT_SIZE, 1, time);
    }
    if (inWidth)
        sw = *inWidth;
    if (inHeight)
        sh = *inHeight;
    if (outWidth)
        *outWidth = sw;
    if (outHeight)
        *outHeight = sh;
    // The alpha movie comes only from a gadget.
    if (c == CHANNEL_ALPHA && !fromGadget)
        name.assign("");
    if (!name.buffer() || !*name.buffer())
        return 0;

    if (!ch.reader)
        ch.reader = std::make_unique<MV_MovieHandle>();
    int reopened = 0;
    if (ch.openName != name.buffer() || sw != ch.openWidth ||
        sh != ch.openHeight || withAlpha != ch.openAlpha ||
        info.serial != ch.openChange) {
        reopened = 1;
        ch.openName = name.buffer();
        ch.openWidth = sw;
        ch.openHeight = sh;
        ch.openAlpha = withAlpha;
        ch.openChange = info.serial;
        if (ch.reader->load(name.buffer(), sw, sh, getFullPathText(),
                            withAlpha, 1, request.dataAccess(),
                            request.interrupt) != 0) {
            // Said once for a name, however often it is tried again.
            if (ch.failedName != name.buffer())
                UTaddWarning("COP", COP_ERR_FILE_READ, name.buffer());
            ch.failedName = name.buffer();
            ch.openName.clear();
            ch.openChange = -1;
            ch.openAlpha = -1;
        } else {
            ch.failedName.clear();
        }
    }
    const int open = ch.reader->getEntry() != nullptr;
    ch.reader->setRange(info.rangeOn, info.rangeStart, info.rangeEnd);
    ch.reader->setExtendMode(info.extendMode);

    const float fps = COPframeRate(*this);
    float p = 0;
    int positioned = 1;
    if (evalInt(b + MAT_ACCESS, 0, 0.0f) == int(MV_Access::RANDOM)) {
        p = MVrandomAccessSeconds(*ch.reader, evalInt(b + MAT_UNITS, 0, 0.0f),
                                  evalFloat(b + MAT_TIME, 0, time), fps);
    } else {
        UT_PlayState *play = UTgetPlayState();
        const int reset =
            play->getRewound() || evalInt(b + MAT_RESET, 0, time) != 0;
        positioned = MVsequentialPosition(
            *ch.reader, ch.anchor, UTtruncInt(play->getLastFrame()),
            info.mode == OP_MovieSource::MODE_STEP, reset,
            reopened && info.mode == OP_MovieSource::MODE_TIMED, fps, &p);
        flags().timeDependent = 1;
    }
    // Step mode moves by single steps and takes no offset.
    if (positioned) {
        if (offsetMode == COP_FRAMEOFFSET_ADD)
            p += w;
        else if (offsetMode == COP_FRAMEOFFSET_REPLACE)
            p = w;
        ch.reader->seek(p);
    }
    return open;
}

void COP_MovieMaterial::fillMaterial(COP_MaterialRecord *rec, float time)
{
    if (!rec || myParmBase < 0)
        return;
    // The gadget cooks and the movies open for the cook in progress (a
    // material filled from its node's cook: its interrupt, reads and
    // budget), else for the commands running.
    const OP_Context *cook = getCookContext();
    const OP_Context request = cook ? cook->fresh(time) : OP_Context(time);
    const int b = myParmBase;
    UT_String agadget;
    evalString(agadget, b + MAT_AGADGET, 0, 0.0f, 1);
    int useAlphaGadget = evalInt(b + MAT_SRC, 0, 0.0f) == COP_MOVIE_SOURCE_GADGET &&
                         agadget.buffer() && *agadget.buffer();

    int f = 0;
    int offsetMode = 0;
    if (getMaterialWValue(f))
        offsetMode = evalInt(b + MAT_FRAMEOFFSET, 0, 0.0f);
    else
        f = 0;
    const float w = float(f - 1) / COPframeRate(*this);

    const int withAlpha =
        evalInt(b + MAT_HASALPHA, 0, 0.0f) != 0 || useAlphaGadget;
    // The colour gadget is asked for the movie the material request names
    // by its second image field (-1, the gadget's own movie, when the fill
    // comes from no cook).
    const int index = cook ? cook->imageParm2 : -1;
    int sw = 0, sh = 0;
    prepareMovie(request, w, offsetMode, withAlpha, CHANNEL_COLOUR, nullptr,
                 nullptr, &sw, &sh, index);

    MV_MovieHandle *colour = myChannels[CHANNEL_COLOUR].reader.get();
    MV_MovieHandle *alpha = nullptr;
    int cAlpha = 0, aAlpha = 0, cW = 0, cH = 0, aW = 0, aH = 0;
    float cPos = 0, aPos = 0;
    const char *cName = "", *aName = "";
    if (colour && colour->getEntry()) {
        cAlpha = colour->getAlpha();
        cName = colour->getName() ? colour->getName() : "";
        cPos = colour->currentTime(1);
        colour->getComingFrameSize(cW, cH);
    }
    if (colour && useAlphaGadget) {
        if (prepareMovie(request, w, offsetMode, 0, CHANNEL_ALPHA, &sw, &sh,
                         nullptr, nullptr, -1) &&
            myChannels[CHANNEL_ALPHA].reader) {
            alpha = myChannels[CHANNEL_ALPHA].reader.get();
            aAlpha = alpha->getAlpha();
            aName = alpha->getName() ? alpha->getName() : "";
            aPos = alpha->currentTime(1);
            alpha->getComingFrameSize(aW, aH);
        } else {
            useAlphaGadget = 0;
        }
    }

    // The key names everything the texture's pixels depend on; sizes that
    // disagree leave it empty (the texture then serves this fill only). It
    // is built in the node's own text, so a warm fill allocates nothing.
    std::string &key = myKey;
    key.clear();
    if (cW > 0 && cH > 0 && (aW == 0 || aW == cW) && (aH == 0 || aH == cH)) {
        char tail[160];
        std::snprintf(tail, sizeof(tail), " %d %d %d %d %d %d %g %g", cW, aW,
                      cH, aH, cAlpha, aAlpha, double(cPos), double(aPos));
        key.append(cName).append(" ").append(aName).append(tail);
    }

    rec->textureFlagA = evalInt(b + MAT_EXTENDU, 0, 0.0f);
    rec->textureFlagB = evalInt(b + MAT_EXTENDV, 0, 0.0f);
    rec->textureFlagC = evalInt(b + MAT_MIPMAP, 0, 0.0f);
    rec->alphaWritesDepth = evalInt(b + MAT_ALPHAZBUFFER, 0, 0.0f);
    rec->hasAlpha = cAlpha;
    rec->textureMap = nullptr;
    rec->externalTexture = nullptr;
    rec->sourceBlend = evalInt(b + COP_MAT_SBLEND, 0, 0.0f);
    rec->destBlend = evalInt(b + COP_MAT_DBLEND, 0, 0.0f);
    if (!colour || !colour->getEntry())
        return;

    RE_OGLTexture *tex = nullptr;
    int isNew = 1;
    COP_MaterialTextureCache *cache = nullptr;
    if (!key.empty()) {
        cache = COPgetMaterialTextureCache();
        tex = cache ? cache->findTexture(key.c_str(), isNew) : nullptr;
    } else {
        // Unkeyed frames share this node's one scratch texture rather than
        // taking a new texture every fill.
        if (!myScratchTexture)
            myScratchTexture =
                std::make_unique<RE_OGLTexture>(REtextureGenerate());
        tex = myScratchTexture.get();
    }
    if (!tex)
        return;
    // A frame filled while no GL context was current never reached GL:
    // it is uploaded at the first fill that has one.
    if (!isNew && tex->getTextureId() < 1 && SYSgetCurrentContext())
        isNew = 1;
    if (isNew) {
        // A fill that gives up leaves no texture under its key: the texture
        // handed out for it holds no frame of this key (a spare still shows
        // the frame of the key it was evicted from), and the next fill of
        // the key must fill one again rather than find it filled.
        auto giveUp = [&]() {
            if (cache)
                cache->evict(key.c_str());
        };
        int fw = 0, fh = 0;
        const unsigned char *pixels = colour->getFrame(fw, fh, request.interrupt);
        if (!pixels || fw < 1 || fh < 1)
            return giveUp();
        const int cb = cAlpha ? 4 : 3;
        const size_t cRow = frameRowBytes(fw, cb);
        const unsigned char *upload = pixels;
        int aw = 0, ah = 0;
        const unsigned char *apixels =
            (useAlphaGadget && alpha) ? alpha->getFrame(aw, ah, request.interrupt) : nullptr;
        const bool packRows = cRow != size_t(fw) * size_t(cb);
        if ((apixels && cAlpha) || packRows) {
            // The reader's frame stays as it is: the merged or packed
            // pixels go to the node's own buffer, a second copy of the
            // frame that is asked of the memory budget first (the buffer it
            // replaces given back) and counted while it is kept.
            const double bytes = double(fw) * double(fh) * double(cb);
            if (!UT_MemoryBudget::allows(bytes, double(myMergedBytes.get()))) {
                std::vector<unsigned char>().swap(myMerged);
                myMergedBytes.set(0);
                UTaddError("Common", UT_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
                return giveUp();
            }
            myMerged.resize(size_t(fw) * size_t(fh) * size_t(cb));
            myMergedBytes.set(int64_t(myMerged.capacity()));
            for (int y = 0; y < fh; y++)
                std::memcpy(&myMerged[size_t(y) * size_t(fw) * size_t(cb)],
                            pixels + size_t(y) * cRow, size_t(fw) * size_t(cb));
            if (apixels && cAlpha && aw > 0 && ah > 0) {
                // The alpha movie's first byte per pixel, over the pixels
                // the two frames share.
                const long long n = std::min(
                    (long long)fw * fh, (long long)aw * ah);
                const size_t aRow = frameRowBytes(aw, alpha->getAlpha() ? 4 : 3);
                const int ab = alpha->getAlpha() ? 4 : 3;
                for (long long i = 0; i < n; i++) {
                    const long long ay = i / aw, ax = i % aw;
                    myMerged[size_t(i) * 4 + 3] =
                        apixels[size_t(ay) * aRow + size_t(ax) * size_t(ab)];
                }
            }
            upload = myMerged.data();
        }
        tex->loadPixels(upload, fw, fh, cAlpha, RE_OGLTexture::LAYOUT_BGR);
        myUploads++;
    }
    rec->externalTexture = tex;
}
