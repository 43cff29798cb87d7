/*
 * Builds the parameter lists of two ramp generators and cooks their images. Each node looks up its
 * parameter indices once, on construction, and a negative index later means falling back to the
 * base node or a default. A cook in COP_RampBase prepares the raster, calls the subclass's
 * fillImage, lays grain over the result and then hands the raster to finishRasterCook. The
 * subclasses differ in their template list and in how they turn parameters into the arguments of
 * UT_Ramp::fillRaster. The template lists and the names they point to are function-local statics
 * shared by the nodes of a type.
 */
#include "cop/COP_Ramp.h"

#include <cmath>
#include <vector>

#include "cop/COP_Generator.h"
#include "img/IMG_Raster.h"
#include "math/UT_Ramp.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"

namespace {

constexpr unsigned COLOR_ALPHA_WORD = PRM_WORD_RGB | PRM_TYPE_COLOR_ALPHA;
// Compilation stops here if a change to the PRM constants would alter either word, rather than
// letting the parameters take on another type unnoticed.
static_assert(COLOR_ALPHA_WORD == 0x2000232 && PRM_WORD_XYZ == 0x212,
              "the ramp parameters keep their stored type words");

// The values of "ramptype".
enum RampType { RAMP_VERTICAL = 0, RAMP_HORIZONTAL = 1 };
enum RadialType { RADIAL_ANGLE = 0, RADIAL_CONCENTRIC = 1 };
// Menu values and fill modes are separate numberings, so fillImage maps one to the other and never
// passes the menu value on. Vertical is 0 in the menu but fill 1. The radial menu crosses names as
// well: its item "radial" (0) selects FILL_CIRCULAR (2), and "concentric" (1) selects FILL_RADIAL
// (3).
static_assert(UT_Ramp::FILL_HORIZONTAL == 0 && UT_Ramp::FILL_VERTICAL == 1 &&
                  UT_Ramp::FILL_CIRCULAR == 2 && UT_Ramp::FILL_RADIAL == 3,
              "the ramp fills keep their mode numbers");

// Offsets from "translate" in the radial ramp's templates.
enum RadialParm { RAD_TRANSLATE = 0, RAD_PHASE = 1, RAD_RADIUS = 2,
                  RAD_REPEAT = 3 };

// The parameters both ramps share, in template order after the type
// folder's own.
struct Shared {
    // The templates receive the addresses of these members, so the object has to outlive both
    // template lists; shared() sees to that by keeping it static.
    PRM_Name rampcolor{"rampcolor", ""};
    PRM_Name ramptype{"ramptype", "Ramp type"};
    PRM_Name noiselevel{"noiselevel", "Noise level"};
    PRM_Name noisetype{"noisetype", "Noise type"};
    PRM_Name noisealpha{"noisealpha", "Apply noise on alpha"};
    PRM_Name size{"size", "Width and height"};
    PRM_Name startframe{"startframe", "Start frame"};
    PRM_Name length{"length", "Length"};
    PRM_Name noiseItems[3] = {PRM_Name("noisec", "Constant"),
                              PRM_Name("noisev", "Variable"), PRM_Name()};
    PRM_ChoiceList noiseMenu{PRM_CHOICELIST_SINGLE, noiseItems};
    // The hard lower end keeps the length at one frame or more, while 150 bounds the interface's
    // range.
    PRM_Range lengthRange{PRM_RANGE_HARD, 1, PRM_RANGE_UI, 150};

    PRM_Template rampColor()
    {
        return PRM_Template(COLOR_ALPHA_WORD, 4, &rampcolor, PRMoneDefaults);
    }
    // Appends three templates, which the "Type" folder counts in both lists include. A parameter
    // added here needs both counts raised.
    void noise(std::vector<PRM_Template> &t)
    {
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &noiselevel, PRMzeroDefaults));
        t.push_back(PRM_Template(PRM_WORD_MENU, 1, &noisetype, PRMzeroDefaults,
                                 &noiseMenu));
        t.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &noisealpha, PRMzeroDefaults));
    }
    // Appends the three templates that fill the "Size" folder: the frame parameters sit there
    // beside the size.
    void sizeAndFrames(std::vector<PRM_Template> &t)
    {
        t.push_back(PRM_Template(PRM_WORD_INT, 2, &size, PRMhundredDefaults));
        t.push_back(PRM_Template(PRM_WORD_INT, 1, &startframe, PRMoneDefaults));
        t.push_back(PRM_Template(PRM_WORD_INT, 1, &length, PRMoneDefaults, nullptr,
                                 &lengthRange));
    }
};

Shared &shared()
{
    static Shared s;
    return s;
}

PRM_Template *rampTemplates()
{
    static PRM_Name typeItems[] = {PRM_Name("vertical", "Vertical"),
                                   PRM_Name("horizontal", "Horizontal"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    // Each count claims that many templates in list order. After the switcher come 1 (colour), 4
    // (type and three noise) and 3 (size, start frame, length), which uses up this list; the 3 of
    // "Frame" lie beyond it, in the base chain that getTemplateChain links behind.
    static PRM_Default folders[4] = {
        PRM_Default(1, "Ramp"), PRM_Default(4, "Type"),
        PRM_Default(3, "Size"), PRM_Default(3, "Frame")};
    // The lambda runs once, on the first call. The vector is not changed afterwards, so the
    // pointer from data() stays valid for the life of the program. Being static, folders and
    // typeMenu need no capture.
    static std::vector<PRM_Template> t = [] {
        Shared &s = shared();
        std::vector<PRM_Template> v;
        v.push_back(PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName,
                                 folders));
        v.push_back(s.rampColor());
        v.push_back(PRM_Template(PRM_WORD_MENU, 1, &s.ramptype, PRMzeroDefaults,
                                 &typeMenu));
        s.noise(v);
        s.sizeAndFrames(v);
        v.push_back(PRM_Template());
        return v;
    }();
    return t.data();
}

PRM_Template *radialTemplates()
{
    static PRM_Name typeItems[] = {PRM_Name("radial", "Radial"),
                                   PRM_Name("concentric", "Concentric"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name translate("translate", "Translate");
    static PRM_Name phase("phase", "Phase offset");
    static PRM_Name radius("radius", "Radius");
    static PRM_Name repeat("repeat", "Repeat");
    static PRM_Range positive(PRM_RANGE_HARD, 0.0001f, PRM_RANGE_UI,
                              5);
    // "Type" counts 8 here: the menu, translate, phase, radius, repeat and the three noise
    // parameters.
    static PRM_Default folders[4] = {
        PRM_Default(1, "Ramp"), PRM_Default(8, "Type"),
        PRM_Default(3, "Size"), PRM_Default(3, "Frame")};
    static std::vector<PRM_Template> t = [] {
        Shared &s = shared();
        std::vector<PRM_Template> v;
        v.push_back(PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName,
                                 folders));
        v.push_back(s.rampColor());
        v.push_back(PRM_Template(PRM_WORD_MENU, 1, &s.ramptype, PRMzeroDefaults,
                                 &typeMenu));
        // These four must stay adjacent and in this order, because fillImage reads them as
        // myTranslateIndex plus a RadialParm offset. A template inserted between them would shift
        // the later reads without any compile error.
        v.push_back(PRM_Template(PRM_WORD_XYZ, 2, &translate, PRMzeroDefaults));
        v.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &phase, PRMzeroDefaults));
        v.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &radius, PRMoneDefaults, nullptr,
                                 &positive));
        v.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &repeat, PRMoneDefaults, nullptr,
                                 &positive));
        s.noise(v);
        s.sizeAndFrames(v);
        v.push_back(PRM_Template());
        return v;
    }();
    return t.data();
}

// Gives -1 when the node has no parameter list, which the callers' sign tests treat as a missing
// parameter.
int indexOf(PRM_ParmList *pl, const char *token)
{
    return pl ? pl->getParmIndex(token) : -1;
}

// A finite value, or fallback.
float finite(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

// Base ------------------------------------------------------------------------

COP_RampBase::COP_RampBase(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : COP_Node(parent, name, type), myRamp(std::make_unique<UT_Ramp>())
{
    const float black[4] = {0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    myRamp->addKey(0.0f, black);
    myRamp->addKey(1.0f, white);
    PRM_ParmList *pl = getParmList();
    myTypeIndex = indexOf(pl, "ramptype");
    myLengthIndex = indexOf(pl, "length");
    mySizeIndex = indexOf(pl, "size");
    myStartIndex = indexOf(pl, "startframe");
    myNoiseLevelIndex = indexOf(pl, "noiselevel");
    myNoiseTypeIndex = indexOf(pl, "noisetype");
    myNoiseAlphaIndex = indexOf(pl, "noisealpha");
    const int frames = COPglobalRangeLength(*this);
    // A global range of 240 frames makes the length 240; a range below 2 leaves the template's
    // default.
    if (myLengthIndex >= 0 && frames >= 2)
        setInt(myLengthIndex, frames, 0, 0.0f);
}

// Defined here, where UT_Ramp is a complete type: the header merely declares it, and unique_ptr
// needs the full class to delete it.
COP_RampBase::~COP_RampBase() = default;

void COP_RampBase::computeResolution(OP_Context &ctx)
{
    if (mySizeIndex < 0)
        return COP_Node::computeResolution(ctx);
    COPresolutionFromSize(this, ctx, mySizeIndex);
}

int COP_RampBase::getStartFrame()
{
    if (myStartIndex < 0)
        return COP_Node::getStartFrame();
    return COPframeFromParm(evalFloat(myStartIndex, 0, evalTimeNow()));
}

int COP_RampBase::getEndFrame()
{
    if (myLengthIndex < 0)
        return COP_Node::getEndFrame();
    // The end is worked out from getStartFrame, so moving the start moves the end with it.
    return COPendFrame(getStartFrame(),
                       evalFloat(myLengthIndex, 0, evalTimeNow()));
}

void COP_RampBase::addNoise(IMG_Raster *image, OP_Context &ctx)
{
    // The noise parameters are added together by Shared::noise, so the level's index stands for
    // the other two.
    if (myNoiseLevelIndex < 0)
        return;
    COP_GrainSettings grain;
    grain.level = evalFloat(myNoiseLevelIndex, 0, ctx.time);
    // Written as a negated comparison so that NaN leaves here too, along with zero and negative
    // levels.
    if (!(grain.level > 0.0f))
        return;
    // Variable noise takes the frame number as seed, so the node has to be marked time dependent;
    // constant noise keeps the settings' initial seed.
    if (evalInt(myNoiseTypeIndex, 0, ctx.time) != 0) {
        grain.seed = unsigned(ctx.getFrame());
        myFlags.timeDependent = 1;
    }
    grain.onAlpha = evalInt(myNoiseAlphaIndex, 0, ctx.time);
    // Counts the pixels in the rows below the band, so that a band's grain can start where it
    // would in the full image. A band starting 100 rows up in an image 640 wide skips 64000.
    grain.skipDraws = long(COProwsBelow(ctx)) * long(ctx.xres);
    grain.interrupt = ctx.interrupt;
    if (image && image->getDepth() == 1)
        addNoise16(image, grain);
    else
        addNoise8(image, grain);
}

void COP_RampBase::addNoise8(IMG_Raster *image, const COP_GrainSettings &grain)
{
    COPaddGrain(image, grain);
}

void COP_RampBase::addNoise16(IMG_Raster *image, const COP_GrainSettings &grain)
{
    COPaddGrain(image, grain);
}

int COP_RampBase::cookMyRaster(OP_Context &ctx)
{
    // A destination in ctx.data is painted directly; without one, a raster is taken from the node.
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    IMG_Raster *image =
        dest ? dest : takeRaster(ctx.xres, ctx.yres, ctx.deep != 0 ? 1 : 0);
    // Depth, size and band are set even on a supplied raster, before the fill: addNoise later
    // picks the grain by this depth. Any nonzero ctx.deep becomes 1.
    image->setDepth(ctx.deep != 0 ? 1 : 0);
    image->setSize(ctx.xres, ctx.yres);
    image->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
    fillImage(image, ctx);
    // Grain goes on after the fill, since it alters pixels that are already painted.
    addNoise(image, ctx);
    // A range of more than one frame marks the node time dependent, even if no parameter is
    // animated.
    if (getEndFrame() > getStartFrame())
        myFlags.timeDependent = 1;
    return finishRasterCook(ctx, image);
}

// Linear ramp -----------------------------------------------------------------

OP_TemplateChain *COP_Ramp::getTemplateChain()
{
    static OP_TemplateChain link = {rampTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Ramp::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_Ramp(net, name, type);
}

COP_Ramp::COP_Ramp(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_RampBase(parent, name, type)
{
}

void COP_Ramp::fillImage(IMG_Raster *image, OP_Context &ctx)
{
    // A missing parameter, or any value other than 1, gives the vertical ramp.
    const int type =
        myTypeIndex >= 0 ? evalInt(myTypeIndex, 0, ctx.time) : RAMP_VERTICAL;
    // A single column or a single row takes the ramp's colour at 0.
    myRamp->fillRaster(image,
                       type == RAMP_HORIZONTAL ? UT_Ramp::FILL_HORIZONTAL
                                               : UT_Ramp::FILL_VERTICAL,
                       1, 0, 0, 0, 1, COProwsBelow(ctx), COProwsAbove(ctx));
}

// Radial ramp -----------------------------------------------------------------

OP_TemplateChain *COP_RadialRamp::getTemplateChain()
{
    static OP_TemplateChain link = {radialTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_RadialRamp::construct(OP_Network *net, const char *name,
                                   OP_OperatorType *type)
{
    return new COP_RadialRamp(net, name, type);
}

COP_RadialRamp::COP_RadialRamp(OP_Network *parent, const char *name,
                               OP_OperatorType *type)
    : COP_RampBase(parent, name, type),
      myTranslateIndex(indexOf(getParmList(), "translate"))
{
}

void COP_RadialRamp::fillImage(IMG_Raster *image, OP_Context &ctx)
{
    if (myTranslateIndex < 0 || myTypeIndex < 0)
        return;
    const float t = ctx.time;
    // The kind is read at time 0 whatever the frame, while the numbers below follow ctx.time.
    const int type = evalInt(myTypeIndex, 0, 0.0f);
    // Values that are not finite would reach the ramp's table as positions
    // without meaning: they take the parameters' defaults.
    const float tx = finite(evalFloat(myTranslateIndex + RAD_TRANSLATE, 0, t), 0);
    const float ty = finite(evalFloat(myTranslateIndex + RAD_TRANSLATE, 1, t), 0);
    // The phase is brought into 0..1 for both kinds (a phase of 1 stays 1:
    // the ray at angle 0 then lands on the ramp's end, not its start).
    const float phase = UT_Ramp::unitPhase(
        finite(evalFloat(myTranslateIndex + RAD_PHASE, 0, t), 0));
    // One fillRaster argument serves both kinds: the radius for concentric, the repeat count for
    // the angular ramp. The parameter of the other kind is not evaluated.
    const float amount =
        type == RADIAL_CONCENTRIC
            ? finite(evalFloat(myTranslateIndex + RAD_RADIUS, 0, t), 1)
            : finite(evalFloat(myTranslateIndex + RAD_REPEAT, 0, t), 1);
    myRamp->fillRaster(image,
                       type == RADIAL_CONCENTRIC ? UT_Ramp::FILL_RADIAL
                                                 : UT_Ramp::FILL_CIRCULAR,
                       1, tx, ty, phase, amount, COProwsBelow(ctx),
                       COProwsAbove(ctx));
}
