/*
 * Cuts a window out of the input and fills the output with wrapped copies of the input, starting
 * at the window's offset. computeResolution derives the node's size from the input's size and the
 * window fractions; cookMyRaster uses that size to choose the scale at which it cooks the input,
 * then has tile lay the copies down. A request larger than the window is tiled at window size in a
 * temporary raster and enlarged afterwards. The input's size also feeds the local variables IW and
 * IH, and a guard on the input keeps these size queries from recursing.
 */
#include "cop/COP_Crop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cop/COP_Sizes.h"
#include "cop/COP_Unary.h"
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

// Offsets of the crop operator's parameters from "monitor".
enum CropParm {
    // These offsets follow the order of the entries after the switcher in cropTemplates; moving an
    // entry there means changing its offset here.
    CROP_MONITOR = 0,
    CROP_RES = 1,
    CROP_WINDOW = 2,
    CROP_OFFPIXEL = 3,
    CROP_RESPIXEL = 4,
    CROP_RESSRC = 5
};

// Template type words of the crop parameters as projects store them.
enum : unsigned {
    CROP_TYPE_MONITOR = 0x1009,   // single-choice menu kept from export
    CROP_TYPE_WINDOW = 0x4282,    // four floats: a rectangle
    CROP_TYPE_PIXELS = 0x10000302 // integers
};
const int CROP_MONITOR_EXPORT_LEVEL = 13;

PRM_Template *cropTemplates()
{
    static PRM_Name monitor("monitor", "See image");
    static PRM_Name res("res", "at resolution");
    static PRM_Name crop("crop", "Crop and tile");
    static PRM_Name offpixel("cropoffpixel", "Pixel offset");
    static PRM_Name respixel("croprespixel", "Pixel resolution");
    static PRM_Name ressrc("cropressrc", "Source resolution");
    // The count 6 matches the six entries from "monitor" to "cropressrc" below.
    static PRM_Default folders[2] = {PRM_Default(6, "Crop"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default half(0.0f, "half");
    static PRM_Default window[4] = {PRM_Default(0.0f), PRM_Default(0.0f),
                                    PRM_Default(1.0f), PRM_Default(1.0f)};
    // The defaults are expressions: the names resolve through getVariableChain and timedVariable
    // to the input's width and height.
    static PRM_Default source[2] = {PRM_Default(0.0f, "$IW"),
                                    PRM_Default(0.0f, "$IH")};
    static PRM_Range windowRange(PRM_RANGE_UI, -2.0f, PRM_RANGE_UI, 3.0f);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(CROP_TYPE_MONITOR, CROP_MONITOR_EXPORT_LEVEL, 1,
                     &monitor, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &res, &half, &COPresolutionMenu()),
        PRM_Template(CROP_TYPE_WINDOW, 4, &crop, window, nullptr,
                     &windowRange),
        PRM_Template(CROP_TYPE_PIXELS, 2, &offpixel, PRMzeroDefaults),
        PRM_Template(CROP_TYPE_PIXELS, 2, &respixel, PRMzeroDefaults),
        PRM_Template(CROP_TYPE_PIXELS, 2, &ressrc, source),
        PRM_Template()};
    return t;
}

int cropSeverity(COP_Node *node)
{
    // Errors raised globally are moved to the node first; read the other way round, the severity
    // would miss an error added just before the call.
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

// A fraction that is not a number places the window as 0 would.
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

// floor(size x offset + 0.5) mod size, plus shift, in 0 .. size - 1.
int wrapStart(int size, float offset, int shift)
{
    // For size 640, an offset of 0.25 gives 160. An offset of -0.25 gives -160, which fmod leaves
    // negative, so the size is added and the start becomes 480. The size must be positive, which
    // tile checks before calling.
    double s = std::floor(double(size) * double(finiteOr0(offset)) + 0.5);
    s = std::fmod(s + double(shift), double(size));
    if (s < 0)
        s += size;
    const int v = int(s);
    return v >= size ? 0 : v;
}

} // namespace

OP_TemplateChain *COP_Crop::getTemplateChain()
{
    static OP_TemplateChain link = {cropTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_VariableChain *COP_Crop::getVariableChain()
{
    static const OP_LocalVariable vars[] = {{"IW", COP_VAR_IW, 0},
                                            {"IH", COP_VAR_IH, 0},
                                            {nullptr, 0, 0}};
    static OP_VariableChain link = {vars, COP_Node::getBaseVariableChain()};
    return &link;
}

OP_Node *COP_Crop::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_Crop(net, name, type);
}

COP_Crop::COP_Crop(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_Node(parent, name, type), myMonitorIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myMonitorIndex = pl->getParmIndex("monitor");
}

void COP_Crop::window(float time, float v[4])
{
    // The order is x offset, y offset, width, height. Without parameters the window is the whole
    // input: 0, 0, 1, 1.
    for (int i = 0; i < 4; i++)
        v[i] = myMonitorIndex >= 0
                   ? evalFloat(myMonitorIndex + CROP_WINDOW, i, time)
                   : (i < 2 ? 0.0f : 1.0f);
}

int COP_Crop::inputResolution(const OP_Context &request, int &w, int &h)
{
    w = h = 0;
    COP_Node *input = copInput(0);
    if (!input)
        return 0;
    // The guard is held on the input while it computes its size. A query that comes back here
    // during that time leaves w and h at 0 instead of descending again, and still returns 1: only
    // a missing input returns 0, so callers can tell "no input" from "size not known".
    if (!input->getResolutionGuard()) {
        OP_Context c = request.fresh(request.time);
        c.type = OP_DATA_IMAGE;
        input->setResolutionGuard(1);
        input->computeResolution(c);
        input->setResolutionGuard(0);
        w = c.xres;
        h = c.yres;
    }
    return 1;
}

float COP_Crop::timedVariable(int index, const OP_Context &request)
{
    if (index != COP_VAR_IW && index != COP_VAR_IH)
        return COP_Node::timedVariable(index, request);
    int w = 0, h = 0;
    inputResolution(request, w, h);
    const int v = index == COP_VAR_IW ? w : h;
    if (v > 0)
        return float(v);
    // With no usable input size, the variable falls back to this node's own size on that axis.
    OP_Context own = request.fresh(request.time);
    own.type = OP_DATA_IMAGE;
    getResolution(own);
    return float(index == COP_VAR_IW ? own.xres : own.yres);
}

void COP_Crop::computeResolution(OP_Context &ctx)
{
    // Set before the memo is consulted, so that the early return below has filled in the depth
    // too.
    ctx.deep = (int16_t)getRasterDepth();
    // No resolution is cached across changes; within one state of the
    // network the answer at a time is kept, so that a deep network asks
    // each node once.
    if (resolutionFromMemo(ctx))
        return;
    resolveInputsBelow(ctx);
    int w = 0, h = 0;
    // Without an input the size is 0 x 0, and that answer is remembered like the others.
    if (!inputResolution(ctx, w, h)) {
        ctx.xres = ctx.yres = 0;
        rememberResolution(ctx);
        return;
    }
    // An input without a size of its own cooks at the default size: the
    // window is a fraction of that.
    if (w <= 0)
        w = 640;
    if (h <= 0)
        h = 486;
    float v[4];
    window(ctx.time, v);
    // Only the window's width and height count here; its offsets move the picture without changing
    // the size. A width of 0.5 on an input 640 wide scales 640 by one half.
    ctx.xres = (int16_t)COPscaledSide(v[2], w);
    ctx.yres = (int16_t)COPscaledSide(v[3], h);
    rememberResolution(ctx);
}

int COP_Crop::tile(IMG_Raster &source, IMG_Raster &target, float xOffset,
                   float yOffset, UT_Interrupt *interrupt)
{
    const int sw = source.getXres(), sh = source.getYres();
    const int tw = target.getXres(), th = target.getYres();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return 1;
    const int startX = wrapStart(sw, xOffset, 0);
    // A band starts part of the way up the full image, so the rows below it are added to the
    // start. Without them every band would repeat the pattern from its own bottom row.
    const int startY = wrapStart(sh, yOffset, target.getLinesBelow());
    // A start inside the source shortens the first piece, which can take one more column to make
    // up. With sw = 100, tw = 250 and startX = 60, the pieces begin at x = 0, 40, 140 and 240:
    // four, where a start of 0 needs three.
    const int columns = std::max(1, (tw + sw - 1) / sw) + (startX ? 1 : 0);
    const int rows = std::max(1, (th + sh - 1) / sh) + (startY ? 1 : 0);
    target.setRegionSize(short(tw), short(th));
    target.setRegionOrigin(0, 0);
    target.setCompositeOp(IMG_COMP_REPLACE);
    IMG_CompositeParams params;
    params.interrupt = interrupt;

    int done = 1;
    const int started = interrupt ? interrupt->opStart("Crop and tile") : 1;
    if (!started) {
        // opEnd is called even when opStart refuses, as on the normal way out.
        interrupt->opEnd();
        return 0;
    }
    int y = 0, sy = startY;
    for (int r = 0; r < rows && y < th; r++) {
        if (interrupt && interrupt->opInterrupt()) {
            done = 0;
            break;
        }
        int x = 0, sx = startX;
        for (int c = 0; c < columns && x < tw; c++) {
            // The region runs from the start to the source's far edges. Only the first piece of a
            // row, and the first row, are cut short; after them sx and sy return to 0 and whole
            // tiles follow.
            source.setRegionSize(short(sw - sx), short(sh - sy));
            source.setRegionOrigin(short(sx), short(sy));
            target.composite(&source, short(x), short(y), params);
            x += sw - sx;
            sx = 0;
        }
        y += sh - sy;
        sy = 0;
    }
    if (interrupt)
        interrupt->opEnd();
    return done;
}

int COP_Crop::cookMyRaster(OP_Context &ctx)
{
    COP_Node *input = copInput(0);
    if (!input)
        return cropSeverity(this);

    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    const int depth = ctx.deep != 0 ? 1 : 0;
    // h counts the rows of this band only, while reqH is the height of the full image the band
    // belongs to. Scale decisions use reqH.
    const int W = ctx.xres, h = ctx.yres;
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    const int reqW = W, reqH = COPfullHeight(ctx);
    if (W <= 0 || h <= 0) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return cropSeverity(this);
    }

    // The window's own resolution; a window of no pixels still tiles one.
    OP_Context wc = ctx.fresh(ctx.time);
    wc.type = OP_DATA_IMAGE;
    computeResolution(wc);
    const int cropW = std::max<int>(1, wc.xres);
    const int cropH = std::max<int>(1, wc.yres);

    // Straight into the output when it is no larger than the window;
    // otherwise the window is tiled at its own resolution and scaled up.
    const bool direct = reqW <= cropW && reqH <= cropH;
    const int tileW = direct ? reqW : cropW;
    const int tileH = direct ? reqH : cropH;

    int inW = 0, inH = 0;
    inputResolution(ctx, inW, inH);
    if (inW <= 0)
        inW = 640;
    if (inH <= 0)
        inH = 486;
    // The input shrinks by the same ratio as the window. For a window 320 wide on an input 640
    // wide, a request of 160 cooks the input at 320; a request of 640 is not direct, so the input
    // is cooked at its full 640.
    const int srcW = tileW == cropW
                         ? inW
                         : std::max(1, COPscaledSide(double(tileW) / cropW, inW));
    const int srcH = tileH == cropH
                         ? inH
                         : std::max(1, COPscaledSide(double(tileH) / cropH, inH));

    // Every image made here passes the budget before anything is made.
    if (!COPcheckImageBudget(this, srcW, srcH, input->getRasterDepth()) ||
        (!direct && !COPcheckImageBudget(this, cropW, cropH, depth)) ||
        (!direct && (below || above) &&
         !COPcheckImageBudget(this, reqW, reqH, depth)))
        return cropSeverity(this);

    IMG_Raster *out = dest;
    if (out) {
        out->setDepth(depth);
        if (out->getXres() != W || out->getYres() != h)
            out->setSize(short(W), short(h));
    } else {
        out = newBlankRaster(short(W), short(h), depth);
    }
    if (!out || !out->getPixels()) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return cropSeverity(this);
    }
    // This has to come before tile, which reads the rows below from its target to find the
    // starting row.
    out->setBand(below, above);
    std::unique_ptr<IMG_Raster> temp;
    if (!direct) {
        temp.reset(newBlankRaster(short(cropW), short(cropH), depth));
        if (!temp) {
            UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
            // Without a dest, out was made here and must be freed on failure; a raster supplied
            // through ctx.data stays the caller's.
            if (!dest)
                deleteRaster(out);
            return cropSeverity(this);
        }
    }

    OP_Context req(ctx); // no destination
    req.type = OP_DATA_IMAGE;
    // The input is cooked at the mapped frame, whereas the window further down is evaluated at
    // this node's own time.
    req.time = COPtime(COPframeOf(mapFrame(ctx.getFloatFrame())));
    if (req.deep == 1)
        req.deep = -1;
    req.xres = (int16_t)srcW;
    req.yres = (int16_t)srcH;
    // The whole input is requested even for a band, since wrapped tiles can take rows from
    // anywhere in it.
    COPsetBand(req, 0, 0);
    IMG_Raster *image = nullptr;
    if (input->cook(req))
        image = static_cast<IMG_Raster *>(input->findCachedData(req));
    if (!image) {
        UTaddError("COP", COP_ERR_INPUT_COOK,
                   input->getName().buffer() ? input->getName().buffer() : "");
        if (!dest)
            deleteRaster(out);
        return cropSeverity(this);
    }
    if (!image->getPixels() || image->getXres() <= 0 ||
        image->getYres() <= 0) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        if (!dest)
            deleteRaster(out);
        return cropSeverity(this);
    }
    if (input->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;

    float v[4];
    window(ctx.time, v);
    UT_Interrupt *interrupt = ctx.interrupt;
    tile(*image, temp ? *temp : *out, v[0], v[1], interrupt);
    // Tiling moved the input's region: the cached image gets its whole
    // extent back.
    image->setRegionSize(image->getXres(), image->getYres());
    image->setRegionOrigin(0, 0);

    if (temp) {
        if (!below && !above) {
            out->resize(temp.get(), short(W), short(h), 1, 0.0f, 1, 0.0f);
        } else {
            // A band holds the rows of the full scaled-up window.
            IMG_Raster full(0, 0, depth);
            // Resizing straight to h rows would squeeze the whole window into the band. The full
            // height is made and the band's rows are copied: with reqH = 300, below = 100 and h =
            // 50, these are rows 100 to 149. The row length holds for both rasters because reqW
            // equals W.
            full.resize(temp.get(), short(reqW), short(reqH), 1, 0.0f, 1,
                        0.0f);
            if (full.getPixels() && full.getYres() == reqH) {
                const size_t row = size_t(W) * out->getBytesPerPixel();
                std::memcpy(out->getPixels(),
                            static_cast<const char *>(full.getPixels()) +
                                size_t(below) * row,
                            row * size_t(h));
            }
        }
        out->setBand(below, above);
    }
    // Only a raster made here is handed over for storing; with a dest, null is passed instead.
    storeCookedRaster(dest ? nullptr : out, ctx);
    return cropSeverity(this);
}
