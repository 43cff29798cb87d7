/*
 * Cuts A down to a matte and composites it over B in two steps. prepareA cooks the third input,
 * moves the chosen channel into that image's alpha and multiplies A by it, changing A in place.
 * compositeInputs then lays A over B and knows nothing of the matte, so the mask shows only if
 * prepareA has run on the same A. The parameters are read as offsets from the index of
 * matte_channel, which the constructor looks up once.
 */
#include "cop/COP_InsideOver.h"

#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets of the parameters from `matte_channel`.
enum InsideOverParm { INSIDE_CHANNEL = 0, INSIDE_FILL = 1 };

// The channels a matte can be read from (menu values).
enum InsideOverChannel {
    MATTE_RED = 0,
    MATTE_GREEN = 1,
    MATTE_BLUE = 2,
    MATTE_ALPHA = 3,
    MATTE_HUE = 4,
    MATTE_SATURATION = 5,
    MATTE_VALUE = 6,
    MATTE_LUMINANCE = 7
};
static_assert(MATTE_ALPHA == 3, "the matte channel defaults to Alpha, the shared set of threes");

// Channel select keeping red, green and blue with alpha full:
// 0 | 1 << 3 | 2 << 6 | 5 << 9.
const int theFillAlphaSelect = 2696;
// Each output channel takes three bits, red lowest: 0 + 8 + 128 + 2560 = 2696.
static_assert(theFillAlphaSelect == (0 | 1 << 3 | 2 << 6 | 5 << 9),
              "the fill selector keeps the colour and fills alpha");

PRM_Template *insideOverTemplates()
{
    static PRM_Name channel("matte_channel", "Matte Channel");
    static PRM_Name fill("fill_fg_alpha", "Fill Foreground Alpha");
    // The position in this list is the value the menu yields, so the order must follow
    // InsideOverChannel; the empty name ends the list.
    static PRM_Name channels[] = {
        PRM_Name("Red", "Red"),         PRM_Name("Green", "Green"),
        PRM_Name("Blue", "Blue"),       PRM_Name("Alpha", "Alpha"),
        PRM_Name("Hue", "Hue"),         PRM_Name("Saturation", "Saturation"),
        PRM_Name("Value", "Value"),     PRM_Name("Luminance", "Luminance"),
        PRM_Name()};
    static PRM_ChoiceList channelMenu(PRM_CHOICELIST_SINGLE, channels);
    // The first count covers the two parameters declared below, the channel and the fill toggle;
    // the other folders count parameters that this list does not declare. A parameter added here
    // needs the Matte count raised.
    static PRM_Default folders[4] = {
        PRM_Default(2, "Matte"), PRM_Default(3, "Time shift"),
        PRM_Default(5, "Spatial shift"), PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &channel, PRMthreeDefaults, &channelMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &fill, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// The chosen channel of one pixel, as the matte's new alpha.
template <typename P> unsigned matteChannel(const P &p, int c)
{
    switch (c) {
    case MATTE_RED:
        return p.r;
    case MATTE_GREEN:
        return p.g;
    case MATTE_BLUE:
        return p.b;
    case MATTE_HUE:
    case MATTE_SATURATION: {
        // Grey has neither: its hue counts 0 rather than whatever hue the
        // conversion saw last, so every band of an image agrees.
        if (p.r == p.g && p.g == p.b)
            return 0;
        UT_HSVA16 hsv;
        hsv.setFromRGBA(p);
        const unsigned v = c == MATTE_HUE ? hsv.h : hsv.s;
        // The conversion works in 16-bit fields; for 8-bit pixels the result drops seven bits, so
        // 32640 becomes 255.
        return sizeof(p.r) == 1 ? v >> 7 : v;
    }
    case MATTE_VALUE: {
        unsigned v = p.r > p.g ? p.r : p.g;
        return v > p.b ? v : p.b;
    }
    case MATTE_LUMINANCE:
        // The weights add up to 256, so white keeps its full value: 255 * 256 >> 8 = 255, while
        // pure green of 255 gives 150.
        return (76u * p.r + 151u * p.g + 29u * p.b) >> 8;
    // Alpha, and a value outside the menu, leaves the alpha as it is.
    default:
        return p.a;
    }
}

} // namespace

OP_TemplateChain *COP_InsideOver::getTemplateChain()
{
    static OP_TemplateChain link = {insideOverTemplates(),
                                    COP_Binary::getTemplateChain()};
    return &link;
}

OP_Node *COP_InsideOver::construct(OP_Network *net, const char *name,
                                   OP_OperatorType *type)
{
    return new COP_InsideOver(net, name, type);
}

COP_InsideOver::COP_InsideOver(OP_Network *parent, const char *name,
                               OP_OperatorType *type)
    : COP_Binary(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("matte_channel")
                               : -1)
{
}

// Rewrites the raster in place, so the caller must own it. Colours stay as they were, which lets
// each pixel be computed from its own untouched red, green and blue.
void COP_InsideOver::selectMatteChannel(IMG_Raster *matte, int c)
{
    if (!matte || !matte->getPixels() || c == MATTE_ALPHA)
        return;
    const size_t n = size_t(matte->getXres()) * matte->getYres();
    if (matte->getDepth() == 1) {
        UT_RGBA16 *p = matte->getRaster16();
        for (size_t i = 0; i < n; i++)
            p[i].a = (unsigned short)matteChannel(p[i], c);
    } else {
        UT_RGBA *p = matte->getRaster();
        for (size_t i = 0; i < n; i++)
            p[i].a = (unsigned char)matteChannel(p[i], c);
    }
}

int COP_InsideOver::prepareA(IMG_Raster *a, OP_Context &aRequest)
{
    COP_Node *matteNode = copInput(2);
    if (!matteNode) {
        UTaddError("COP", COP_ERR_INPUT_COOK, "Missing matte input");
        return 0;
    }
    // A copy, so that cooking the matte leaves A's request unchanged.
    OP_Context mctx(aRequest);
    IMG_Raster *matte = nullptr;
    if (matteNode->cook(mctx))
        matte = static_cast<IMG_Raster *>(matteNode->stealCookedData(
            matteNode->findCachedData(mctx)));
    // Passed on before the check for a missing image, so a matte that failed to cook still marks
    // this node as time-dependent.
    if (matteNode->flags().timeDependent)
        flags().timeDependent = 1;
    if (!matte) {
        UTaddError("COP", COP_ERR_INPUT_COOK,
                   matteNode->getName().buffer() ? matteNode->getName().buffer()
                                                 : "");
        return 0;
    }
    // Filling must come before the mask: done afterwards, it would overwrite the alpha that the
    // matte has just cut.
    if (myParmBase >= 0 && evalInt(myParmBase + INSIDE_FILL, 0, 0.0f))
    {
        IMG_FilterParams params;
        params.interrupt = aRequest.interrupt;
        a->applyFilter(IMG_FILTER_SWAP, float(theFillAlphaSelect), 0, 0, 0,
                       0, params);
    }
    const int c =
        myParmBase >= 0 ? evalInt(myParmBase + INSIDE_CHANNEL, 0, 0.0f)
                        : MATTE_ALPHA;
    selectMatteChannel(matte, c);
    // Destination-in keeps A's own pixels scaled by the matte's alpha: where that is 0, A
    // vanishes, and where it is full, A is unchanged.
    a->setCompositeOp(IMG_COMP_DEST_IN);
    IMG_CompositeParams params;
    params.interrupt = aRequest.interrupt;
    a->composite(matte, 0, 0, params);
    // The matte was taken out of its node's cache above, so it is released here; a return added
    // after that point must release it too.
    deleteRaster(matte);
    return 1;
}

void COP_InsideOver::compositeInputs(IMG_Raster *b, IMG_Raster *a, short x,
                                     short y, OP_Context &ctx)
{
    b->setCompositeOp(IMG_COMP_OVER);
    IMG_CompositeParams params;
    params.interrupt = ctx.interrupt;
    b->composite(a, x, y, params);
}
