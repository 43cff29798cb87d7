/*
 * Cooks a two-input node in one pass: it maps the output frame to a frame of each input, cooks B,
 * works out which rows of A fall into the requested rows, cooks A for those and hands both rasters
 * to compositeInputs. The result goes into the caller's raster when the context carries one, and
 * otherwise into B's raster or a new one. Parameter and input changes arrive in changed, which
 * lets the shift helper correct the shifts before the base class sees the event. Parameters are
 * addressed as offsets from the index of "shiftl"; an index of -1 stands for a node without them.
 */
#include "cop/COP_Binary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "img/IMG_Raster.h"
#include "math/UT_Floor.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets of the two-input parameters from the first one.
enum {
    // These offsets must follow the order in which binaryTemplates adds the parameters, because
    // evaluation adds them to the base index.
    BIN_SHIFTL = 0,
    BIN_OVERLAP = 1,
    BIN_SHIFTR = 2,
    BIN_NOSCALE = 3,
    BIN_OFF = 4
};

// Depth of the changed calls now running, shared by all nodes of this base. Parameter writes made
// inside a handler can come back as further change events, and the count tells the outermost call
// from those.
int theBinaryNesting = 0;

// Counting in constructor and destructor restores the depth on every way out of changed.
struct BinaryNestingScope {
    BinaryNestingScope() { theBinaryNesting++; }
    ~BinaryNestingScope() { theBinaryNesting--; }
};

// The eight shared parameters, after an optional folder switcher.
std::vector<PRM_Template> binaryTemplates(bool switcher)
{
    // The templates are given the addresses of these names and defaults, so they are static and
    // outlive the call.
    static PRM_Name shiftl("shiftl", "Left shift");
    static PRM_Name overlap("overlap", "Overlap");
    static PRM_Name shiftr("shiftr", "Right shift");
    static PRM_Name noscale("noscale", "No scale");
    static PRM_Name off("off", "XY offset");
    static PRM_Name offressrc("offressrc", "Source resolution");
    static PRM_Name offoffpixel("offoffpixel", "Pixel offset");
    static PRM_Name offratio("offratio", "Paste ratio");
    static PRM_Default resolution[2] = {PRM_Default(0, "$W"),
                                        PRM_Default(0, "$H")};
    static PRM_Default ratio[2] = {PRM_Default(0, "$PW"),
                                   PRM_Default(0, "$PH")};
    // The first two folders cover the eight parameters added here: 3 for time, then 5 from noscale
    // to offratio. Adding or moving a parameter means adjusting these counts and the BIN_ offsets
    // together.
    static PRM_Default folders[3] = {PRM_Default(3, "Time shift"),
                                     PRM_Default(5, "Spatial shift"),
                                     PRM_Default(3, "Frame")};
    std::vector<PRM_Template> t;
    if (switcher)
        t.push_back(PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName,
                                 folders));
    t.push_back(PRM_Template(0x80002, 4, &shiftl, PRMzeroDefaults));
    t.push_back(PRM_Template(0x100102, 4, &overlap, PRMzeroDefaults));
    t.push_back(PRM_Template(0x80002, 4, &shiftr, PRMzeroDefaults));
    t.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &noscale, PRMzeroDefaults));
    t.push_back(PRM_Template(0x2212, 2, &off, PRMzeroDefaults));
    t.push_back(PRM_Template(0x10000302, 2, &offressrc, resolution));
    t.push_back(PRM_Template(0x302, 2, &offoffpixel, PRMzeroDefaults));
    t.push_back(PRM_Template(0x10000202, 2, &offratio, ratio));
    // The empty template ends the list, since callers receive a bare pointer without a count.
    t.push_back(PRM_Template());
    return t;
}

} // namespace

// COP_ShiftAB ---------------------------------------------------------------

void COP_ShiftAB::setup(COP_Node *node, int shiftlIndex, int shiftrIndex,
                        int overlapIndex, int inputA, int inputB)
{
    myNode = node;
    myShiftL = shiftlIndex;
    myShiftR = shiftrIndex;
    myOverlap = overlapIndex;
    myInputA = inputA;
    myInputB = inputB;
}

COP_Node *COP_ShiftAB::getInputA() const
{
    return myNode ? COPcast(myNode->getInput(myInputA)) : nullptr;
}

COP_Node *COP_ShiftAB::getInputB() const
{
    return myNode ? COPcast(myNode->getInput(myInputB)) : nullptr;
}

namespace {

// A shift in frames from its parameter, bounded so that sums of shifts,
// starts and lengths stay within int whatever an expression gives.
int shiftFrames(OP_Node *node, int parm)
{
    // A missing node or an index of -1 reads as no shift, so nodes without these parameters run
    // their inputs unshifted.
    if (!node || parm < 0)
        return 0;
    const int most = 1 << 28;
    return std::clamp(UTtruncInt(node->evalFloat(parm, 0, 0.0f)), -most,
                      most);
}

} // namespace

int COP_ShiftAB::getShiftL() { return shiftFrames(myNode, myShiftL); }

int COP_ShiftAB::getShiftR() { return shiftFrames(myNode, myShiftR); }

// For an unconnected input the node's own length stands in, or 1 when there is no node either.
int COP_ShiftAB::inputFrames(COP_Node *in)
{
    return in ? in->getNumFrames() : (myNode ? myNode->getNumFrames() : 1);
}

int COP_ShiftAB::inputStart(COP_Node *in)
{
    int s = 1, e = 1;
    if (in)
        in->getFrameRange(s, e);
    else if (myNode)
        myNode->getFrameRange(s, e);
    return s;
}

// Clamps the frame to the node's range, turns it into an offset n from the start and adds n to the
// input's own start. The net shift d delays one input only: A when d is positive, B when it is
// negative. With all starts at 1, a left shift of 3 and output frame 5, n is 4, so A is read at 1
// + 4 - 3 = 2 and B at 5. The result is not clamped to the input's range: at frame 1 the same
// shift asks A for -2.
float COP_ShiftAB::getInputFrameNumber(float frame, int input)
{
    if (!myNode)
        return frame;
    const int start = myNode->getStartFrame();
    float f = std::floor(frame);
    f = std::max(f, float(start));
    f = std::min(f, float(myNode->getEndFrame()));
    const int n = int(f) - start;
    const bool isB = input == myInputB;
    const int s = inputStart(isB ? getInputB() : getInputA());
    const int d = getShiftL() - getShiftR();
    if (isB)
        return float(d < 0 ? s + n + d : s + n);
    return float(d > 0 ? s + n - d : s + n);
}

// Delays the input that starts later, so that both are read at their own frame numbers. If the
// node and A start at 1 and B at 5, the right shift becomes 4, and output frame 5 reads A at 1 + 4
// and B at 5 + 4 - 4. The shift stays below the length of the earlier input, and equal starts
// change nothing. An unconnected input counts as starting at 1.
void COP_ShiftAB::setDefaultShift()
{
    if (!myNode)
        return;
    COP_Node *a = getInputA();
    COP_Node *b = getInputB();
    const int startA = a ? inputStart(a) : 1;
    const int startB = b ? inputStart(b) : 1;
    if (startA < startB)
        myNode->setFloatIfChanged(
            myShiftR, float(std::min(startB - startA, inputFrames(a) - 1)), 0,
            0.0f);
    else if (startB < startA)
        myNode->setFloatIfChanged(
            myShiftL, float(std::min(startA - startB, inputFrames(b) - 1)), 0,
            0.0f);
}

void COP_ShiftAB::parametersChanged(int parm)
{
    if (!myNode || (parm != myShiftL && parm != myShiftR))
        return;
    // Every path from here must reach the matching call at the end; the early return above comes
    // before the hold for that reason.
    myNode->holdChangeEvents(1, 0);
    const int other = parm == myShiftL ? myShiftR : myShiftL;
    int v = UTtruncInt(myNode->evalFloat(parm, 0, 0.0f));
    if (v < 0) {
        myNode->setFloatIfChanged(parm, 0.0f, 0, 0.0f);
        v = 0;
    }
    // Only one shift is ever positive.
    if (v >= 1)
        myNode->setFloatIfChanged(other, 0.0f, 0, 0.0f);
    const int d = getShiftL() - getShiftR();
    // The limit keeps at least one frame of overlap. With 10 frames in B, a left shift of 15 is
    // cut to 9. A right shift is held in the same way by the length of A.
    if (d > 0) {
        const int limit = inputFrames(getInputB()) - 1;
        if (d > limit)
            myNode->setFloatIfChanged(myShiftL, float(std::max(limit, 0)), 0,
                                      0.0f);
    } else if (d < 0) {
        const int limit = -(inputFrames(getInputA()) - 1);
        if (d < limit)
            myNode->setFloatIfChanged(myShiftR, float(std::max(-limit, 0)),
                                      0, 0.0f);
    }
    myNode->holdChangeEvents(0, 1);
}

// Even with still inputs, a net shift or differing lengths make the pairing of frames depend on
// time. Equal left and right shifts cancel out and do not count.
int COP_ShiftAB::isTimeDependent()
{
    if (getShiftL() != getShiftR())
        return 1;
    COP_Node *a = getInputA();
    COP_Node *b = getInputB();
    return a && b && a->getNumFrames() != b->getNumFrames();
}

// COP_Binary ----------------------------------------------------------------

PRM_Template *COP_Binary::getTemplatesWithSwitcher()
{
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid.
    static std::vector<PRM_Template> t = binaryTemplates(true);
    return t.data();
}

PRM_Template *COP_Binary::getTemplates()
{
    static std::vector<PRM_Template> t = binaryTemplates(false);
    return t.data();
}

const OP_LocalVariable *COP_Binary::getVariables()
{
    static const OP_LocalVariable v[] = {
        {"PW", COP_VAR_PW, 0}, {"PH", COP_VAR_PH, 0}, {nullptr, 0, 0}};
    return v;
}

OP_TemplateChain *COP_Binary::getTemplateChainWithSwitcher()
{
    static OP_TemplateChain link = {getTemplatesWithSwitcher(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_TemplateChain *COP_Binary::getTemplateChain()
{
    static OP_TemplateChain link = {getTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_VariableChain *COP_Binary::getVariableChain()
{
    static OP_VariableChain link = {getVariables(),
                                    COP_Node::getBaseVariableChain()};
    return &link;
}

COP_Binary::COP_Binary(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : COP_Node(parent, name, type), myBinaryParmBase(-1)
{
    // The base index is looked up by name because a derived type or the folder switcher can put
    // other parameters in front.
    if (getParmList())
        myBinaryParmBase = getParmList()->getParmIndex("shiftl");
    if (myBinaryParmBase >= 0)
        myShift.setup(this, myBinaryParmBase + BIN_SHIFTL,
                      myBinaryParmBase + BIN_SHIFTR,
                      myBinaryParmBase + BIN_OVERLAP, 0, 1);
    else
        myShift.setup(this, -1, -1, -1, 0, 1);
}

int COP_Binary::getNoScale()
{
    return myBinaryParmBase >= 0
               ? evalInt(myBinaryParmBase + BIN_NOSCALE, 0, 0.0f)
               : 0;
}

// Gives A's size as a fraction of this node's size when "No scale" is on: A 320 wide in a 640 wide
// result makes PW 0.5. With scaling, or without A, the ratio is 1. Other indices go to the base
// class.
float COP_Binary::timedVariable(int index, const OP_Context &request)
{
    if (index == COP_VAR_PW || index == COP_VAR_PH) {
        COP_Node *a = copInput(0);
        if (!getNoScale() || !a)
            return 1.0f;
        // Default-resolution queries for the evaluation that asks.
        OP_Context ca = request.fresh(request.time);
        OP_Context cn = request.fresh(request.time);
        ca.type = cn.type = OP_DATA_IMAGE;
        a->getResolution(ca);
        getResolution(cn);
        return index == COP_VAR_PW ? float(ca.xres) / float(cn.xres)
                                   : float(ca.yres) / float(cn.yres);
    }
    return COP_Node::timedVariable(index, request);
}

void COP_Binary::computeResolution(OP_Context &ctx)
{
    // Set before any of the returns below, so that each way out carries the depth.
    ctx.deep = (int16_t)getRasterDepth();
    if (getCachedResolution(ctx))
        return;
    if (!getNoScale()) {
        COP_Node::computeResolution(ctx);
        return;
    }
    if (resolutionFromMemo(ctx))
        return;
    resolveInputsBelow(ctx);
    // "No scale" takes the resolution of B, or of A when B is not connected.
    COP_Node *src = copInput(1) ? copInput(1) : copInput(0);
    int w = 0, h = 0;
    // The guard stops a loop in the network from recursing without end. A source already being
    // asked leaves the size at 0 x 0, which is not put into the resolution cache.
    if (src && !src->getResolutionGuard()) {
        OP_Context c(ctx);
        src->setResolutionGuard(1);
        src->getResolution(c);
        src->setResolutionGuard(0);
        w = c.xres;
        h = c.yres;
    }
    ctx.xres = (int16_t)w;
    ctx.yres = (int16_t)h;
    if (w > 0 && h > 0)
        setCachedResolution((short)w, (short)h, ctx.time);
    rememberResolution(ctx);
}

void COP_Binary::updateTimeDependence(OP_Context &ctx)
{
    // The base class runs first, and the shift can only raise the flag, never clear it.
    COP_Node::updateTimeDependence(ctx);
    if (!flags().timeDependent && myShift.isTimeDependent())
        flags().timeDependent = 1;
}

void COP_Binary::changed(OP_Node *source, int event, intptr_t data)
{
    BinaryNestingScope nesting;
    if (theBinaryNesting > 2)
        fprintf(stderr, "%s: recursive=%d\n", getFullPathText(),
                theBinaryNesting);
    // Corrections written by parametersChanged must not start another round of corrections, so
    // only the outermost call handles parameters. "No scale" alters no shift, but it selects how
    // the resolution is found, so the cached one is dropped.
    if (event == OP_PARM_CHANGED && theBinaryNesting == 1 &&
        myBinaryParmBase >= 0) {
        holdChangeEvents(1, 0);
        if (data == myBinaryParmBase + BIN_NOSCALE)
            clearCachedResolution();
        else
            myShift.parametersChanged((int)data);
        holdChangeEvents(0, 1);
    } else if (event == OP_INPUT_CHANGED && !COPprojectLoading(*this)) {
        myShift.setDefaultShift();
    }
    COP_Node::changed(source, event, data);
}

// Runs the type's own operation with a blank A as large as b. Areas that A does not reach are thus
// still treated by the operation, which need not leave B unchanged. The blank belongs to this
// method and is deleted here.
void COP_Binary::compositeBlank(IMG_Raster *b, OP_Context &ctx)
{
    if (!b)
        return;
    IMG_Raster *blank = newBlankRaster(b->getXres(), b->getYres(), 0);
    compositeInputs(b, blank, 0, 0, ctx);
    deleteRaster(blank);
}

// Every return of cookMyRaster goes through here: errors raised with UTaddError are global until
// this moves them to the node, and the severity is the cook's result.
int COP_Binary::finish()
{
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int COP_Binary::cookMyRaster(OP_Context &ctx)
{
    COP_Node *A = copInput(0);
    COP_Node *B = copInput(1);
    if (!A) {
        UTaddError("COP", COP_ERR_INPUT_COOK, "Missing input 1");
        return finish();
    }
    // Types that need just one input go on without B and composite over a black background.
    if (!B && getOperator() && getOperator()->getMinInputs() >= 2) {
        UTaddError("COP", COP_ERR_INPUT_COOK, "Missing input 2");
        return finish();
    }
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    const float frame = float(COPframe(ctx.time));

    // B at its own frame, straight into the destination when there is one.
    OP_Context bctx(ctx);
    bctx.copyDataFrom(ctx);
    // B is read at its shifted frame, while the node's own parameters are still evaluated at the
    // output time.
    bctx.time = COPtime(COPframeOf(mapFrame(frame, 1)));
    IMG_Raster *bImage = nullptr;
    if (B) {
        B->cook(bctx);
        if (B->flags().timeDependent) {
            ctx.flags |= OP_CONTEXT_TIMEDEP;
            flags().timeDependent = 1;
        }
        // With a destination, B has cooked straight into it. Otherwise the raster is looked up in
        // B's cache, and finding none is reported under B's name.
        bImage = dest ? dest
                      : static_cast<IMG_Raster *>(B->findCachedData(bctx));
        if (!bImage) {
            UTaddError("COP", COP_ERR_INPUT_COOK, B->getName().buffer());
            return finish();
        }
    }

    // A at its own frame and, without scaling, at its own pixel size.
    OP_Context actx(ctx);
    actx.time = COPtime(COPframeOf(mapFrame(frame, 0)));
    const int noscale = getNoScale();
    int W = 0, H = 0, Wa = 0, Ha = 0;
    // Keeps A's size relative to the node when a smaller picture is requested: A 200 wide in a
    // node 800 wide, requested at 400, is cooked 100 wide. The lower bound of 1 keeps a tiny A
    // from vanishing, and the upper one fits the 16-bit size.
    if (noscale) {
        OP_Context cn(ctx), ca(actx);
        cn.data = ca.data = nullptr;
        getResolution(cn);
        A->getResolution(ca);
        W = cn.xres;
        H = cn.yres;
        Wa = ca.xres;
        Ha = ca.yres;
        if (W > 0 && H > 0) {
            // A scaled to the request stays a size an image can have.
            const int w = std::clamp(
                UTtruncInt(std::floor(float(ctx.xres) * Wa / W + 0.5f)), 1,
                32767);
            const int h = std::clamp(
                UTtruncInt(std::floor(float(ctx.yres) * Ha / H + 0.5f)), 1,
                32767);
            if (w != actx.xres)
                actx.xres = (int16_t)w;
            if (h != actx.yres)
                actx.yres = (int16_t)h;
        }
    }

    const int F = COPfullHeight(ctx);
    float off[2] = {0, 0};
    if (myBinaryParmBase >= 0)
        evalFloats(myBinaryParmBase + BIN_OFF, off, ctx.time);
    // Offsets beyond any image's size place A off the picture alike; the
    // bound keeps the row arithmetic below within int.
    const int most = 1 << 20;
    // Offsets are fractions of the picture: 0.25 of a 400 wide request is 100 pixels. The vertical
    // one is taken of the full height F, not of the band's rows, so that every band puts A at the
    // same place.
    const int offsetX = std::clamp(
        UTtruncInt(std::floor(off[0] * ctx.xres + 0.5f)), -most, most);
    const int offsetY = std::clamp(
        UTtruncInt(std::floor(off[1] * F + 0.5f)), -most, most);

    // The rows of A that fall into the requested rows.
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    int y = offsetY;
    int regionHeight = actx.yres;
    // For a partial request, y becomes A's position within the band, and aBelow and aAbove count
    // A's rows outside it. With F = 100, 40 rows below and a band of 20, an offset of 50 gives y =
    // 10 and A's lowest 10 rows. An offset of 30 gives y = 0 and 20 rows starting at A's row 10.
    if (below != 0 || above != 0) {
        const int height = ctx.yres;
        int aBelow, aHeight;
        if (offsetY > below && offsetY < below + height) {
            y = offsetY - below;
            aBelow = 0;
            aHeight = height - y;
        } else {
            y = 0;
            aBelow = below - offsetY;
            aHeight = height;
        }
        // A's whole height at the requested scale. With F = 100, a natural height of 200 and A 80
        // high, it is 40.
        int Fa = F;
        if (noscale && H > 0)
            Fa = (int)std::floor(float(F) / H * Ha + 0.5f);
        int aAbove = Fa - aBelow - aHeight;
        // A ends inside the band. With Fa = 40, aBelow = 30 and a band of 20, only 10 rows are
        // left.
        if (aAbove < 0) {
            aAbove = 0;
            aHeight = Fa - aBelow;
        }
        // A negative aBelow means A starts above the band, and one of Fa or more means it ends
        // underneath. Either way no row is needed.
        if (aBelow < 0 || aBelow >= Fa || aAbove >= Fa)
            aHeight = 0;
        if (aHeight > 0) {
            // Up to two further rows of A are requested when the band has fewer than two picture
            // rows above it.
            int margin = std::min(2, aAbove);
            if (y + aHeight >= height && above >= 2)
                margin = 0;
            aAbove -= margin;
            aHeight += margin;
        }
        actx.yres = (int16_t)std::max(aHeight, 0);
        COPsetBand(actx, std::max(aBelow, 0), std::max(aAbove, 0));
        regionHeight = actx.yres;
    }

    IMG_Raster *aImage = nullptr;
    bool ownsA = false;
    if (actx.xres > 0 && actx.yres > 0) {
        A->cook(actx);
        aImage = static_cast<IMG_Raster *>(A->findCachedData(actx));
        if (A->flags().timeDependent) {
            ctx.flags |= OP_CONTEXT_TIMEDEP;
            flags().timeDependent = 1;
        }
        // A stolen raster belongs to this call, so prepareA may alter it, and it no longer depends
        // on A's cache while B is cooked again below. Ownership decides at the end between
        // deleting and restoring.
        if (aImage && (wantsPrivateA() || !dest)) {
            aImage = static_cast<IMG_Raster *>(A->stealCookedData(aImage));
            ownsA = aImage != nullptr;
        }
    }

    if (actx.yres <= 0) {
        // A does not reach these rows: B (or black) with a blank composited.
        if (dest) {
            if (!B)
                clearRaster(dest);
            compositeBlank(dest, ctx);
            return finish();
        }
        IMG_Raster *out = nullptr;
        if (B) {
            out = static_cast<IMG_Raster *>(B->stealCookedData(bImage));
        } else {
            out = newBlankRaster(ctx.xres, ctx.yres, ctx.deep != 0);
            if (out)
                out->setBand(below, above);
        }
        if (out) {
            compositeBlank(out, ctx);
            storeCookedRaster(out, ctx);
        }
        return finish();
    }

    // A type that asks for a private A can still turn it down in prepareA. Nothing is composited
    // then, and the severity alone is returned.
    if (aImage && !(wantsPrivateA() && !prepareA(aImage, actx))) {
        if (flags().timeDependent)
            ctx.flags |= OP_CONTEXT_TIMEDEP;
        // compositeInputs reads A's active region, so it is set to the rows worked out above, but
        // never beyond the raster's real height.
        aImage->setRegionOrigin(0, 0);
        aImage->setRegionSize(actx.xres,
                              (short)std::min<int>(regionHeight,
                                                   aImage->getYres()));
        IMG_Raster *out = nullptr;
        if (!B) {
            if (dest) {
                clearRaster(dest);
                out = dest;
            } else {
                out = newBlankRaster(ctx.xres, ctx.yres, ctx.deep != 0);
                if (out)
                    out->setBand(below, above);
            }
        } else if (dest) {
            out = dest;
        } else {
            // Cooking A may have changed what B holds in its cache, for instance through a shared
            // source. B is therefore cooked again and its raster looked up afresh instead of
            // reusing bImage.
            B->cook(bctx);
            if (B->flags().timeDependent) {
                ctx.flags |= OP_CONTEXT_TIMEDEP;
                flags().timeDependent = 1;
            }
            out = static_cast<IMG_Raster *>(
                B->stealCookedData(B->findCachedData(bctx)));
        }
        if (out) {
            out->setDepth(ctx.deep != 0 ? 1 : 0);
            compositeInputs(out, aImage, (short)offsetX, (short)y, ctx);
            storeCookedRaster(out, ctx);
        }
    }
    if (ownsA)
        deleteRaster(aImage);
    else if (aImage) {
        // This raster stays in A's cache, so its region is put back to the full size for whoever
        // reads it next.
        aImage->setRegionOrigin(0, 0);
        aImage->setRegionSize(aImage->getXres(), aImage->getYres());
    }
    return finish();
}
