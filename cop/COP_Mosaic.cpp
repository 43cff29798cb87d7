/*
 * Lays consecutive frames of one input out as a grid of tiles, so that one output frame shows a
 * whole grid of input frames. computeResolution sizes the output from the input, the margins and
 * the grid; mapFrame finds the input frame a grid starts with; cookMyRaster prepares the image,
 * and fill cooks and pastes one picture per tile. Which frame goes to which tile comes from a
 * table that getTileOrder builds from the parameters at time 0 and keeps until changed drops it.
 */
#include "cop/COP_Mosaic.h"

#include <algorithm>
#include <cmath>

#include "ch/CH_Manager.h"
#include "cop/COP_Sizes.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets of the mosaic's parameters from "tiles".
enum MosaicParm {
    // The offsets have to match the order of the list in mosaicTemplates. changed also needs
    // leftright to major to stay adjacent, because it tests them as one range.
    MOSAIC_TILES = 0,
    MOSAIC_MARGIN = 1,
    MOSAIC_LEFTRIGHT = 2,
    MOSAIC_TOPBOT = 3,
    MOSAIC_MAJOR = 4
};

PRM_Template *mosaicTemplates()
{
    // Names, menus and defaults are static because the templates refer to them by address after
    // this function has returned.
    static PRM_Name tiles("tiles", "Tiles");
    static PRM_Name margin("margin", "Margin (pixels)");
    static PRM_Name leftright("leftright", "Rows");
    static PRM_Name topbot("topbot", "Columns");
    static PRM_Name major("major", "Sort order");
    static PRM_Name lrItems[] = {PRM_Name("lr", "Left to right"),
                                 PRM_Name("rl", "Right to left"), PRM_Name()};
    static PRM_Name tbItems[] = {PRM_Name("tb", "Top to bottom"),
                                 PRM_Name("bt", "Bottom to top"), PRM_Name()};
    static PRM_Name majorItems[] = {PRM_Name("ro", "Row major"),
                                    PRM_Name("co", "Column major"),
                                    PRM_Name()};
    static PRM_ChoiceList lrMenu(PRM_CHOICELIST_SINGLE, lrItems);
    static PRM_ChoiceList tbMenu(PRM_CHOICELIST_SINGLE, tbItems);
    static PRM_ChoiceList majorMenu(PRM_CHOICELIST_SINGLE, majorItems);
    // The 5 counts the operator's own parameters, tiles to major, and has to grow with that list.
    static PRM_Default folders[2] = {PRM_Default(5, "Mosaic"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_INT, 2, &tiles, PRMoneDefaults, nullptr, &PRMrange15),
        PRM_Template(PRM_WORD_INT, 2, &margin, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &leftright, PRMzeroDefaults, &lrMenu),
        PRM_Template(PRM_WORD_MENU, 1, &topbot, PRMzeroDefaults, &tbMenu),
        PRM_Template(PRM_WORD_MENU, 1, &major, PRMzeroDefaults, &majorMenu),
        PRM_Template()};
    return t;
}

// Errors raised through UTaddError are global until the node takes them over, so that has to
// happen before the severity is read.
int mosaicSeverity(COP_Node *node)
{
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

// low is 1 for tiles, which keeps later divisions by them from meeting zero, and 0 for margins.
int clampSide(int v, int low) { return std::min(std::max(v, low), int(COP_MAX_SIDE)); }

} // namespace

OP_TemplateChain *COP_Mosaic::getTemplateChain()
{
    static OP_TemplateChain link = {mosaicTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Mosaic::construct(OP_Network *net, const char *name,
                               OP_OperatorType *type)
{
    return new COP_Mosaic(net, name, type);
}

COP_Mosaic::COP_Mosaic(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : COP_Node(parent, name, type), myTilesIndex(-1), myTileOrderBuilt(false)
{
    // While this index is below zero the mosaic counts as one tile without margins, and
    // cookMyRaster stops before it makes an image.
    if (PRM_ParmList *pl = getParmList())
        myTilesIndex = pl->getParmIndex("tiles");
}

void COP_Mosaic::tiles(float time, int &tx, int &ty)
{
    tx = ty = 1;
    if (myTilesIndex < 0)
        return;
    tx = clampSide(evalInt(myTilesIndex + MOSAIC_TILES, 0, time), 1);
    ty = clampSide(evalInt(myTilesIndex + MOSAIC_TILES, 1, time), 1);
}

void COP_Mosaic::margins(float time, int &mx, int &my)
{
    mx = my = 0;
    if (myTilesIndex < 0)
        return;
    // A negative margin would make pictures larger than their tiles.
    mx = clampSide(evalInt(myTilesIndex + MOSAIC_MARGIN, 0, time), 0);
    my = clampSide(evalInt(myTilesIndex + MOSAIC_MARGIN, 1, time), 0);
}

// Entry p, counted along rows from the bottom-left tile, is that tile's frame number within the
// grid. For 3 by 2 tiles with every flag 0, the walk starts at row 1 and gives 3 4 5 0 1 2, so
// frame 0 lies at the top left. Column major gives 1 3 5 0 2 4.
std::vector<int> COP_Mosaic::buildTileOrder(int tx, int ty, int rightToLeft,
                                            int bottomToTop, int columnMajor)
{
    std::vector<int> order;
    if (tx < 1 || ty < 1)
        return order;
    order.reserve(size_t(tx) * size_t(ty));
    const int startCol = rightToLeft ? tx - 1 : 0;
    const int colStep = rightToLeft ? -1 : 1;
    const int rowStep = bottomToTop ? 1 : -1;
    int row = bottomToTop ? 0 : ty - 1;
    int col = startCol;
    for (size_t k = 0, n = size_t(tx) * size_t(ty); k < n; k++) {
        order.push_back(columnMajor ? col * ty + row : row * tx + col);
        col += colStep;
        if (col < 0 || col >= tx) {
            col = startCol;
            row += rowStep;
        }
    }
    return order;
}

// A table refused by the budget is not marked as built: it stays empty and the next call tries
// again. The result refers to the member, so changed empties it for a caller that still holds it.
const std::vector<int> &COP_Mosaic::getTileOrder()
{
    if (myTileOrderBuilt || myTilesIndex < 0)
        return myTileOrder;
    int tx, ty;
    tiles(0.0f, tx, ty);
    myTileOrder.clear();
    if (COPcheckTableBudget(this, double(tx) * double(ty) * sizeof(int))) {
        myTileOrder = buildTileOrder(
            tx, ty, evalInt(myTilesIndex + MOSAIC_LEFTRIGHT, 0, 0.0f) != 0,
            evalInt(myTilesIndex + MOSAIC_TOPBOT, 0, 0.0f) != 0,
            evalInt(myTilesIndex + MOSAIC_MAJOR, 0, 0.0f) != 0);
        myTileOrderBuilt = true;
    }
    return myTileOrder;
}

void COP_Mosaic::changed(OP_Node *source, int event, intptr_t data)
{
    // A parameter's value changed, or its channels did: a channel added to
    // or removed from "tiles" or a menu changes its value at time 0, which
    // the table was built from, without a value change of its own.
    if ((event == OP_PARM_CHANGED || event == OP_PARM_CHANNELS) &&
        myTilesIndex >= 0) {
        const int p = int(data);
        // A channel event or a negative index drops the table whichever parameter is meant. A new
        // margin value keeps it, as margins play no part in the order.
        if (event == OP_PARM_CHANNELS || p < 0 ||
            p == myTilesIndex + MOSAIC_TILES ||
            (p >= myTilesIndex + MOSAIC_LEFTRIGHT &&
             p <= myTilesIndex + MOSAIC_MAJOR)) {
            myTileOrder.clear();
            myTileOrder.shrink_to_fit();
            myTileOrderBuilt = false;
        }
    }
    COP_Node::changed(source, event, data);
}

void COP_Mosaic::computeResolution(OP_Context &ctx)
{
    ctx.deep = (int16_t)getRasterDepth();
    COP_Node *input = copInput(0);
    if (!input) {
        ctx.xres = ctx.yres = 0;
        return;
    }
    // The answer at a time holds until the next change; the inputs below
    // are asked from the far end first.
    if (resolutionFromMemo(ctx))
        return;
    resolveInputsBelow(ctx);
    OP_Context c(ctx);
    // The guard breaks loops in the network: an input that is already being asked is not asked
    // again, and c keeps the size copied from ctx.
    if (!input->getResolutionGuard()) {
        input->setResolutionGuard(1);
        input->computeResolution(c);
        input->setResolutionGuard(0);
    }
    int tx, ty, mx, my;
    tiles(ctx.time, tx, ty);
    margins(ctx.time, mx, my);
    // A tile is the input's side plus a margin at both ends: 320 pixels with a margin of 10 make
    // 340.
    ctx.xres = (int16_t)COPscaledSide(tx, double(c.xres) + 2.0 * mx);
    ctx.yres = (int16_t)COPscaledSide(ty, double(c.yres) + 2.0 * my);
    rememberResolution(ctx);
}

// Each output frame uses up a whole grid. With 3 by 2 tiles and start frame 1, frame 2 after the
// base mapping becomes 1 + 6 * 1 = 7, the one after the six that frame 1 shows.
float COP_Mosaic::mapFrame(float frame)
{
    const float f = COP_Node::mapFrame(frame);
    int tx, ty;
    tiles(0.0f, tx, ty);
    const double start = getStartFrame();
    const double mapped = start + double(tx) * double(ty) * (f - start);
    // Past the frames an integer can name, the last such frame.
    return float(std::min(mapped, 2147483520.0));
}

int COP_Mosaic::cookMyRaster(OP_Context &ctx)
{
    COP_Node *input = copInput(0);
    if (!input || myTilesIndex < 0)
        return mosaicSeverity(this);
    // The tile order table passes the budget before any image is made.
    if (getTileOrder().empty())
        return mosaicSeverity(this);
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    const int W = ctx.xres, h = ctx.yres;
    const int RB = COProwsBelow(ctx), RA = COProwsAbove(ctx);
    // h covers just the band being cooked; H adds the rows below and above it. Tile heights come
    // from H, so that separately cooked bands line up.
    const int H = h + RA + RB;
    const int depth = ctx.deep != 0 ? 1 : 0;
    if (W <= 0 || h <= 0) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return mosaicSeverity(this);
    }
    // Margins and strips no picture covers keep what the caller's image
    // held (a destination brought to another size is zero-filled, so it
    // never shows stale memory); a new image starts transparent black.
    IMG_Raster *image = dest;
    if (image) {
        image->setDepth(depth);
        if (image->getXres() != W || image->getYres() != h)
            image->setSize(short(W), short(h));
    } else {
        image = newBlankRaster(short(W), short(h), depth);
    }
    if (!image || !image->getPixels()) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return mosaicSeverity(this);
    }
    // fill reads the rows below from the image, so the band has to be set before it runs.
    image->setBand(RB, RA);

    OP_Context nat = ctx.fresh(0.0f);
    nat.type = OP_DATA_IMAGE;
    computeResolution(nat);
    const int NW = nat.xres, NH = nat.yres;
    int tx, ty, mx, my;
    tiles(ctx.time, tx, ty);
    margins(ctx.time, mx, my);
    // Margins are given in pixels of the natural size. A natural width of 400 cooked at 100 turns
    // a margin of 8 into 2; a margin of 2 would truncate to 0 and is held at 1.
    if ((W != NW || H != NH) && NW > 0 && NH > 0) {
        if (mx)
            mx = std::max(1, int(double(W) / NW * mx));
        if (my)
            my = std::max(1, int(double(H) / NH * my));
    }
    // Rounding to the nearest pixel means tiles need not fill the image: 100 pixels over 3 tiles
    // give 33 each and leave 1 over.
    const int TW = std::max(1, int(double(W) / tx + 0.5));
    const int TH = std::max(1, int(double(H) / ty + 0.5));

    if (!fill(image, ctx, TW, TH, mx, my)) {
        UTaddError("COP", COP_ERR_INPUT_COOK,
                   input->getName().buffer() ? input->getName().buffer() : "");
        // Only an image made here is deleted; a destination passed in stays the caller's, and for
        // the same reason is not stored below.
        if (!dest)
            deleteRaster(image);
        return mosaicSeverity(this);
    }
    if (input->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    storeCookedRaster(dest ? nullptr : image, ctx);
    return mosaicSeverity(this);
}

// Returns 0 only when a picture cannot be had. An interrupt returns 1 with the tiles pasted so
// far.
int COP_Mosaic::fill(IMG_Raster *image, OP_Context &ctx, int TW, int TH,
                     int mx, int my)
{
    COP_Node *input = copInput(0);
    const int RB = image->getLinesBelow();
    const int h = image->getYres();
    // The column count is taken at time 0, like the order table, so that p below steps through the
    // table with the row length it was built with.
    int tx0, ty0;
    tiles(0.0f, tx0, ty0);
    const int C = std::max(1, tx0);
    const int pw = TW - 2 * mx, ph = TH - 2 * my;
    // Only tile rows that touch the band are visited. With tiles 64 high, 100 rows below and a
    // band of 100, image rows 100 to 199 touch tile rows 1 to 3.
    const int k0 = RB / TH, k1 = (RB + h - 1) / TH;
    const int F0 = COPframeOf(mapFrame(ctx.getFloatFrame()));
    const std::vector<int> &order = getTileOrder();
    image->setRegionSize(image->getXres(), short(h));
    image->setRegionOrigin(0, 0);
    image->setCompositeOp(IMG_COMP_REPLACE);

    UT_Interrupt *interrupt = ctx.interrupt;
    IMG_CompositeParams params;
    params.interrupt = interrupt;
    if (interrupt && !interrupt->opStart("Mosaic")) {
        interrupt->opEnd();
        return 1;
    }
    int ok = 1;
    // A picture below one pixel is never asked for: the tile stays empty.
    for (int k = k0; ok && pw >= 1 && ph >= 1 && k <= k1; k++) {
        if (interrupt && interrupt->opInterrupt())
            break;
        // With more tiles than pixels TW is 1, and columns past the right edge are left out before
        // their pictures are cooked.
        for (int c = 0; c < C && (long long)c * TW < image->getXres(); c++) {
            const size_t p = size_t(k) * size_t(C) + size_t(c);
            // Positions past the order table (rounding made the grid
            // taller, or the tiles grew since time 0) stay empty.
            if (p >= order.size())
                continue;
            OP_Context req(ctx); // no destination
            req.type = OP_DATA_IMAGE;
            // Added in 64 bits because F0 may already be close to the int limit; the cap is the
            // largest float below 2 to the 31st.
            const long long frame = (long long)order[p] + F0;
            req.time = COPtime(int(std::min<long long>(frame, 2147483520)));
            req.xres = (int16_t)pw;
            req.yres = (int16_t)ph;
            req.deep = -1;
            // The request is copied from ctx, but the input has to deliver a whole picture, not
            // the mosaic's band.
            COPsetBand(req, 0, 0);
            IMG_Raster *picture = nullptr;
            if (input->cook(req))
                picture = static_cast<IMG_Raster *>(input->findCachedData(req));
            // The break leaves only the column loop; ok ends the row loop.
            if (!picture) {
                ok = 0;
                break;
            }
            picture->setRegionSize(picture->getXres(), picture->getYres());
            picture->setRegionOrigin(0, 0);
            // Subtracting RB turns a row of the whole mosaic into a row of the band. It may go
            // negative: tile row 1 of height 64 with 100 rows below starts at -36 plus the margin.
            image->composite(picture, short(c * TW + mx),
                             short(k * TH + my - RB), params);
        }
    }
    if (interrupt)
        interrupt->opEnd();
    return ok;
}
