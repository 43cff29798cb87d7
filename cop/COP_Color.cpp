/*
 * Generates an image without reading any input: it fills the raster with one premultiplied colour
 * and then, if the noise level is above zero, adds grain on top. The constructor finds the "color"
 * parameter, and the other methods reach the rest at fixed offsets from it. If that lookup fails
 * the index stays -1, and the size, frame range and time dependence come from the base node while
 * the cook paints opaque white without grain.
 */
#include "cop/COP_Color.h"

#include <cmath>
#include <vector>

#include "cop/COP_Generator.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"

namespace {

// Offsets of the parameters from "color", in template order.
enum ColorParm {
    // Offsets count parameters, not components: "color" has four components and "size" two, yet
    // each takes up one step. A parameter inserted into the table below shifts the offsets after
    // it.
    CLR_COLOR = 0,
    CLR_NOISELEVEL = 1,
    CLR_NOISETYPE = 2,
    CLR_NOISEALPHA = 3,
    CLR_SIZE = 4,
    CLR_STARTFRAME = 5,
    CLR_LENGTH = 6
};

// The four-component colour word: a linked colour with alpha.
constexpr unsigned COLOR_ALPHA_WORD = PRM_WORD_RGB | PRM_TYPE_COLOR_ALPHA;
static_assert(COLOR_ALPHA_WORD == 0x2000232,
              "the colour parameter keeps its stored type word");

PRM_Template *colorTemplates()
{
    static PRM_Name color("color", "Color");
    static PRM_Name noiselevel("noiselevel", "Noise level");
    static PRM_Name noisetype("noisetype", "Noise type");
    static PRM_Name noisealpha("noisealpha", "Apply noise on alpha");
    static PRM_Name size("size", "Width and height");
    static PRM_Name startframe("startframe", "Start frame");
    static PRM_Name length("length", "Length");
    static PRM_Name noiseItems[] = {PRM_Name("noisec", "Constant"),
                                    PRM_Name("noisev", "Variable"),
                                    PRM_Name()};
    static PRM_ChoiceList noiseMenu(PRM_CHOICELIST_SINGLE, noiseItems);
    // The first folder takes the seven parameters of this table that follow the switcher, "color"
    // to "length". The three of "Frame" lie beyond the table, in the base chain that
    // getTemplateChain() links behind it.
    static PRM_Default folders[2] = {PRM_Default(7, "Color"),
                                     PRM_Default(3, "Frame")};
    // The lower end is a hard limit, so a length below 1 cannot be entered; 150 merely sets the
    // slider's reach, and longer values can be typed.
    static PRM_Range lengthRange(PRM_RANGE_HARD, 1, PRM_RANGE_UI, 150);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(COLOR_ALPHA_WORD, 4, &color, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &noiselevel, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &noisetype, PRMzeroDefaults, &noiseMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &noisealpha, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 2, &size, PRMhundredDefaults),
        PRM_Template(PRM_WORD_INT, 1, &startframe, PRMoneDefaults),
        PRM_Template(PRM_WORD_INT, 1, &length, PRMoneDefaults, nullptr, &lengthRange),
        PRM_Template()};
    return t;
}

} // namespace

// At 8 bits, 0.5 gives 127.5 + 0.5 = 128 and 1.0 gives 255.5, cut to 255. Out-of-range values
// wrap: 2.0 gives 510, whose low 8 bits are 254, and -0.5 gives -127, which is kept as 129.
unsigned COPcolorChannel(float v, int deep)
{
    const double full = deep ? 65535.0 : 255.0;
    const double scaled = std::trunc(double(v) * full + 0.5);
    // Not finite or beyond any integer: nothing meaningful to keep.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15)
        return 0;
    // The test above must come first, since converting a NaN, an infinity or a value too large for
    // long long is undefined in C++.
    const long long q = (long long)scaled;
    return unsigned(q) & (deep ? 0xffffu : 0xffu);
}

OP_TemplateChain *COP_Color::getTemplateChain()
{
    static OP_TemplateChain link = {colorTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Color::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Color(net, name, type);
}

COP_Color::COP_Color(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_Node(parent, name, type), myColorIndex(-1)
{
    // Without a parameter list the index keeps its -1, which the other methods test before they
    // evaluate anything.
    if (PRM_ParmList *pl = getParmList())
        myColorIndex = pl->getParmIndex("color");
    const int frames = COPglobalRangeLength(*this);
    // A new node spans the global frame range when that has at least two frames; otherwise the
    // length keeps its default.
    if (myColorIndex >= 0 && frames >= 2)
        setInt(myColorIndex + CLR_LENGTH, frames, 0, 0.0f);
}

void COP_Color::computeResolution(OP_Context &ctx)
{
    if (myColorIndex < 0)
        return COP_Node::computeResolution(ctx);
    COPresolutionFromSize(this, ctx, myColorIndex + CLR_SIZE);
}

// No context is passed in, so the parameter is evaluated at the node's current time, as it is in
// getEndFrame().
int COP_Color::getStartFrame()
{
    if (myColorIndex < 0)
        return COP_Node::getStartFrame();
    return COPframeFromParm(
        evalFloat(myColorIndex + CLR_STARTFRAME, 0, evalTimeNow()));
}

int COP_Color::getEndFrame()
{
    if (myColorIndex < 0)
        return COP_Node::getEndFrame();
    const float length =
        evalFloat(myColorIndex + CLR_LENGTH, 0, evalTimeNow());
    return COPendFrame(getStartFrame(), length);
}

// Grain makes the image vary with time just when its level is positive and its type is not the
// first menu item, "Constant". In other cases the base node decides. The index test stands first
// so that no parameter is evaluated at an invalid index.
void COP_Color::updateTimeDependence(OP_Context &ctx)
{
    if (myColorIndex >= 0 &&
        evalFloat(myColorIndex + CLR_NOISELEVEL, 0, ctx.time) > 0.0f &&
        evalInt(myColorIndex + CLR_NOISETYPE, 0, ctx.time) != 0) {
        myFlags.timeDependent = 1;
        return;
    }
    COP_Node::updateTimeDependence(ctx);
}

void COP_Color::changed(OP_Node *source, int event, intptr_t data)
{
    // A change pending from before is dropped, not sent.
    holdChangeEvents(1, 0);
    holdChangeEvents(0, 0);
    COP_Node::changed(source, event, data);
}

int COP_Color::cookMyRaster(OP_Context &ctx)
{
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    const int deep = ctx.deep != 0 ? 1 : 0;
    // A raster supplied through ctx.data is cooked into directly; otherwise one is taken from the
    // node. Either way depth, size and band are set before the fill, so whatever layout a supplied
    // raster had is replaced.
    IMG_Raster *image = dest ? dest : takeRaster(ctx.xres, ctx.yres, deep);
    image->setDepth(deep);
    image->setSize(ctx.xres, ctx.yres);
    image->setBand(COProwsBelow(ctx), COProwsAbove(ctx));

    const float t = ctx.time;
    float c[4] = {1, 1, 1, 1};
    if (myColorIndex >= 0)
        for (int i = 0; i < 4; i++)
            c[i] = evalFloat(myColorIndex + CLR_COLOR, i, t);
    // Alpha multiplies the colours while they are still floats, so rounding happens once. Colour
    // (1, 0.5, 0) with alpha 0.5 becomes (0.5, 0.25, 0, 0.5), stored at 8 bits as 128, 64, 0, 128.
    const float premultiplied[4] = {c[0] * c[3], c[1] * c[3], c[2] * c[3],
                                    c[3]};
    if (deep) {
        UT_RGBA16 p;
        p.r = (unsigned short)COPcolorChannel(premultiplied[0], 1);
        p.g = (unsigned short)COPcolorChannel(premultiplied[1], 1);
        p.b = (unsigned short)COPcolorChannel(premultiplied[2], 1);
        p.a = (unsigned short)COPcolorChannel(premultiplied[3], 1);
        image->clear(p);
    } else {
        UT_RGBA p;
        p.r = (unsigned char)COPcolorChannel(premultiplied[0], 0);
        p.g = (unsigned char)COPcolorChannel(premultiplied[1], 0);
        p.b = (unsigned char)COPcolorChannel(premultiplied[2], 0);
        p.a = (unsigned char)COPcolorChannel(premultiplied[3], 0);
        image->clear(p);
    }

    const float level =
        myColorIndex >= 0 ? evalFloat(myColorIndex + CLR_NOISELEVEL, 0, t)
                          : 0.0f;
    if (level > 0.0f) {
        COP_GrainSettings grain;
        grain.level = level;
        const int variable = evalInt(myColorIndex + CLR_NOISETYPE, 0, t);
        grain.onAlpha = evalInt(myColorIndex + CLR_NOISEALPHA, 0, t);
        // For constant grain the seed keeps the default of COP_GrainSettings, which gives each
        // frame the same pattern; variable grain takes the frame number as its seed.
        if (variable) {
            myFlags.timeDependent = 1;
            grain.seed = unsigned(ctx.getFrame());
        }
        // Moves the random sequence past the rows below this band, one draw per pixel, so that a
        // band gets the grain it would have in the whole image. With 10 rows below and a width of
        // 640, 6400 draws are skipped.
        grain.skipDraws = long(COProwsBelow(ctx)) * long(ctx.xres);
        grain.interrupt = ctx.interrupt;
        COPaddGrain(image, grain);
    }

    return finishRasterCook(ctx, image);
}
