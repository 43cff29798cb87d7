/*
 * Cooks a movie frame into the node's image and works out where that frame comes from. A cook
 * resolves the source to a movie name, reopens the reader if the name, size or gadget serial
 * changed, moves it to a time and has copyFrame bring the pixels over. An empty name or a failed
 * copy ends in a cleared image. The reader, the open state and the play anchor last from one cook
 * to the next, so the order of open, range, seek and copy matters. The two free functions take
 * parameter indices, so other node types can use them too.
 */
#include "cop/COP_Movie.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cop/COP_Material.h"
#include "img/IMG_Raster.h"
#include "input/UT_PlayState.h"
#include "math/UT_Floor.h"
#include "mov/MV_MovieHandle.h"
#include "op/OP_MovieSource.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets of the parameters from src's index.
enum MovieParm {
    // These follow the push order in movieTemplates(): with src at index 12, the size is read at
    // 19. Reordering one list without the other makes the evaluations read the wrong parameter.
    MOVIE_SRC = 0,
    MOVIE_GADGET,
    MOVIE_FILE,
    MOVIE_ACCESS,
    MOVIE_RESET,
    MOVIE_UNITS,
    MOVIE_TIME,
    MOVIE_SIZE,
    MOVIE_STARTFRAME,
    MOVIE_LENGTH
};


PRM_Template *movieTemplates()
{
    // The 10 equals the number of templates pushed below, so a parameter added there needs this
    // count raised as well.
    static PRM_Default folders[2] = {PRM_Default(10, "Movie"),
                                     PRM_Default(3, "Frame")};
    static std::vector<PRM_Template> t = [] {
        std::vector<PRM_Template> v;
        v.push_back(PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName,
                                 folders));
        for (COP_MaterialParm p :
             {COP_MAT_SRC, COP_MAT_GADGET, COP_MAT_FILE, COP_MAT_ACCESS,
              COP_MAT_RESET, COP_MAT_UNITS, COP_MAT_TIME, COP_MAT_SIZE,
              COP_MAT_STARTFRAME, COP_MAT_LENGTH})
            v.push_back(COPmaterialTemplate(p));
        // Callers get a bare pointer without a length, so this empty template marks the end.
        v.push_back(PRM_Template());
        return v;
    }();
    return t.data();
}

// The node the expanded text of the string parameter at index names, from
// the root network.
OP_Node *gadgetNode(COP_Node *node, int index, float time, UT_String &path)
{
    node->evalString(path, index, 0, time, 1);
    OP_Node *root = OPgetRootNode();
    if (!root || !path.buffer() || !*path.buffer())
        return nullptr;
    return root->findNode(path.buffer());
}

} // namespace

int COPgetGadgetMovie(COP_Node *node, int gadgetIndex, UT_String &name,
                      const OP_Context &request, OP_MovieSource &info,
                      int index)
{
    UT_String path;
    OP_Node *gadget = gadgetNode(node, gadgetIndex, request.time, path);
    if (!gadget)
        return 0;
    // The request is const, so the gadget cooks with a context of its own made from it.
    OP_Context c = request.fresh(request.time);
    gadget->cook(c);
    // Filled locally and copied out only on success, so a refusing gadget cannot leave the
    // caller's info half written.
    OP_MovieSource found;
    if (!gadget->getMovieInfo(&found, index < 0 ? -1 : index))
        return 0;
    info = found;
    node->addExtraInput(gadget, OP_DEP_DATA);
    node->addExtraInput(gadget, OP_DEP_NAME);
    name.assign(found.fileName);
    return 1;
}

int COPmovieSourceCount(COP_Node *node, int srcIndex, int gadgetIndex)
{
    if (srcIndex < 0)
        return 0;
    switch (node->evalInt(srcIndex, 0, 0.0f)) {
    case COP_MOVIE_SOURCE_FILE:
        return 1;
    case COP_MOVIE_SOURCE_GADGET: {
        UT_String path;
        OP_Node *gadget = gadgetNode(node, gadgetIndex, 0.0f, path);
        // A null info turns the query into a count. The gadget is not cooked for this, and its
        // path is expanded at time 0.
        return gadget ? gadget->getMovieInfo(nullptr, -1) : 0;
    }
    default:
        return 0;
    }
}

OP_TemplateChain *COP_Movie::getTemplateChain()
{
    static OP_TemplateChain link = {movieTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Movie::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Movie(net, name, type);
}

COP_Movie::COP_Movie(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_Node(parent, name, type), myParmBase(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myParmBase = pl->getParmIndex("src");
}

COP_Movie::~COP_Movie() = default;

void COP_Movie::computeResolution(OP_Context &ctx)
{
    resolutionFromParm(ctx, myParmBase + MOVIE_SIZE);
}

int COP_Movie::isMaterial()
{
    return COPmovieSourceCount(this, myParmBase, myParmBase + MOVIE_GADGET);
}

int COP_Movie::getStartFrame()
{
    return COPboundFrame(evalInt(myParmBase + MOVIE_STARTFRAME, 0, evalTimeNow()));
}

int COP_Movie::getEndFrame()
{
    // The end frame is inclusive: start 10 and length 5 give 14.
    return COPboundFrame(getStartFrame() +
                         COPboundFrame(evalInt(myParmBase + MOVIE_LENGTH, 0,
                                               evalTimeNow())) -
                         1);
}

void COP_Movie::updateTimeDependence(OP_Context &ctx)
{
    COP_Node::updateTimeDependence(ctx);
    // Set after the base call, so its result cannot leave the flag off.
    flags().timeDependent = 1;
}

int COP_Movie::getGadgetMovie(UT_String &name, const OP_Context &request,
                              OP_MovieSource &info, int index)
{
    return COPgetGadgetMovie(this, myParmBase + MOVIE_GADGET, name, request,
                             info, index);
}

int COP_Movie::cookMyRaster(OP_Context &ctx)
{
    IMG_Raster *image = rasterForCook(ctx, 0);
    if (!myReader)
        myReader = std::make_unique<MV_MovieHandle>();

    const int b = myParmBase;
    UT_String name;
    OP_MovieSource info;
    // Without the src parameter the source counts as off. The name then stays empty and no offset
    // from a negative base is evaluated below.
    const int src = b >= 0 ? evalInt(b + MOVIE_SRC, 0, 0.0f) : COP_MOVIE_SOURCE_OFF;
    // The answer can be ignored: on failure the name stays empty, which leads to the cleared
    // image.
    if (src == COP_MOVIE_SOURCE_GADGET)
        getGadgetMovie(name, ctx, info, ctx.imageParm2);
    else if (src == COP_MOVIE_SOURCE_FILE)
        evalString(name, b + MOVIE_FILE, 0, ctx.time, 1);

    int shown = 0;
    if (name.buffer() && *name.buffer()) {
        const int w = evalInt(b + MOVIE_SIZE, 0, ctx.time);
        const int h = evalInt(b + MOVIE_SIZE, 1, ctx.time);
        int reopened = 0;
        // The size is part of the test because the reader is loaded for it: going from 320x240 to
        // 640x480 reopens the same file. A failed load empties myOpenName, so the next cook tries
        // again.
        if (myOpenName.empty() || myOpenName != name.buffer() ||
            w != myOpenWidth || h != myOpenHeight ||
            info.serial != myOpenChange) {
            reopened = 1;
            myOpenName = name.buffer();
            myOpenChange = info.serial;
            myOpenWidth = w;
            myOpenHeight = h;
            if (myReader->load(name.buffer(), w, h, getFullPathText(), 1, 1,
                               ctx.dataAccess(), ctx.interrupt) != 0) {
                // Said once for a name, however often it is tried again.
                if (myFailedName != name.buffer())
                    UTaddWarning("COP", COP_ERR_FILE_READ, name.buffer());
                myFailedName = name.buffer();
                myOpenName.clear();
                myOpenChange = -1;
            } else {
                // Forgetting the failure lets a later one for the same name warn again.
                myFailedName.clear();
            }
        }
        // Applied on every cook, not just after a reopen, and before the reader is used to work
        // out a position.
        myReader->setRange(info.rangeOn, info.rangeStart, info.rangeEnd);
        myReader->setExtendMode(info.extendMode);

        const float fps = COPframeRate(*this);
        if (evalInt(b + MOVIE_ACCESS, 0, 0.0f) == int(MV_Access::RANDOM)) {
            const float t = evalFloat(b + MOVIE_TIME, 0, ctx.time);
            myReader->seek(MVrandomAccessSeconds(
                *myReader, evalInt(b + MOVIE_UNITS, 0, 0.0f), t, fps));
        } else {
            UT_PlayState *play = UTgetPlayState();
            const int reset = play->getRewound() ||
                              evalInt(b + MOVIE_RESET, 0, ctx.time) != 0;
            const int cur = UTtruncInt(play->getLastFrame());
            float seconds = 0;
            // myAnchor carries the playing position between cooks. On a zero answer there is no
            // seek, and the reader stays where the call left it.
            if (MVsequentialPosition(
                    *myReader, myAnchor, cur,
                    info.mode == OP_MovieSource::MODE_STEP, reset,
                    reopened && info.mode == OP_MovieSource::MODE_TIMED, fps,
                    &seconds))
                myReader->seek(seconds);
            flags().timeDependent = 1;
        }
        shown = copyFrame(*image, ctx.interrupt);
    }
    // No movie, or no frame of it: the image is transparent black.
    if (!shown)
        clearRaster(image);

    return finishRasterCook(ctx, image);
}

int COP_Movie::copyFrame(IMG_Raster &image, UT_Interrupt *interrupt)
{
    if (!myReader)
        return 0;
    int fw = 0, fh = 0;
    const unsigned char *pixels = myReader->getFrame(fw, fh, interrupt);
    // Sizes go through short below, where 40000 would turn into -25536. Frames without alpha are
    // refused because the copy loop reads four bytes per pixel.
    if (!pixels || fw < 1 || fh < 1 || fw > 32767 || fh > 32767 ||
        !myReader->getAlpha())
        return 0;
    IMG_Raster *target = &image;
    if (fw != image.getXres() || fh != image.getYres()) {
        // The frame at the movie's size is a second copy of the reader's
        // frame: asked of the memory budget before it is made (the scratch
        // image it replaces given back).
        const double held = myScratch ? double(myScratch->getHeldBytes()) : 0.0;
        // On refusal the old scratch image is freed too, and the 0 makes the cook clear its image.
        if (!checkRasterBudget(fw, fh, 0, held)) {
            myScratch.reset();
            return 0;
        }
        if (!myScratch)
            myScratch = std::make_unique<IMG_Raster>();
        myScratch->setDepth(0);
        myScratch->setSize(short(fw), short(fh));
        target = myScratch.get();
    }
    if (!target->getPixels() && !target->getPixel(0, 0))
        return 0;
    // Blue, green, red, alpha from the reader; red, green, blue, alpha in
    // the image. Both keep their rows bottom-up.
    for (int y = 0; y < fh; y++) {
        // The offset is computed in size_t because a frame near the size limit passes 4 GB, too
        // much for int.
        const unsigned char *s = pixels + size_t(y) * size_t(fw) * 4;
        auto *d = reinterpret_cast<unsigned char *>(
            target->getPixel(0, short(y)));
        if (!d)
            return 0;
        for (int x = 0; x < fw; x++, s += 4, d += 4) {
            // Bytes 10, 20, 30, 255 from the reader are stored as 30, 20, 10, 255.
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    // The scratch image is kept afterwards, so later frames can reuse it.
    if (target != &image)
        image.resize(target, image.getXres(), image.getYres(), 1, 0.0f, 1,
                     0.0f);
    return 1;
}
