/*
 * Turns pixels of a cooked COP image into channels, up to four components per pixel position. The
 * cook fetches the raster for the wanted frame, then takes one of two paths: with an input clip,
 * its first two tracks give the U and V of each output sample; without one, the crop parameters
 * choose a pixel, a row, a column or a block. Both paths scale pixels through the same units, send
 * positions outside the image through CHOPimageWrapIndex, and check the sample budget before they
 * allocate tracks. Rate and start are set before sampling, the extend conditions after it, when
 * the tracks exist.
 */
#include "chop/CHOP_Image.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "math/UT_Floor.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Distances of the own parameters from "net".
enum ImageParm {
    IM_NET = 0, IM_COP = 1, IM_FRAME = 2, IM_RED = 3, IM_GREEN = 4, IM_BLUE = 5, IM_ALPHA = 6,
    IM_UNITS = 7, IM_CROP = 8, IM_UVUNITS = 9, IM_USTART = 10, IM_UEND = 11, IM_VSTART = 12,
    IM_VEND = 13, IM_INTERP = 14, IM_LEFT = 15, IM_RIGHT = 16, IM_BOTTOM = 17, IM_TOP = 18,
    IM_DEFCOLOR = 19, IM_START = 20, IM_RATE = 21, IM_EXTLEFT = 22, IM_EXTRIGHT = 23,
    IM_DEFVAL = 24
};
static_assert(IM_DEFVAL == 24, "Image parameters keep their distances from Source");

enum ImageUnits { IU_ONE = 0, IU_256 = 1, IU_65536 = 2 };
enum ImageCrop { IC_PIXEL = 0, IC_ROW = 1, IC_COL = 2, IC_BLOCK = 3, IC_FULL = 4 };
enum ImageUV { IUV_NORM = 0, IUV_PIXEL = 1 };
static_assert(IU_65536 == 2 && IC_FULL == 4 && IUV_PIXEL == 1,
              "menus keep their item positions");

const char *const theRasterError = "Cannot cook specified raster";
const char *const theInputError = "The input CHOP must contain 2 channels for U and V.";
// The "Common" code whose text is the argument alone.
constexpr int COMMON_TEXT = 14;

// Pixel indices from parameters: positions past this are far outside any
// raster (sides are at most 32767), and keep every sum and difference of
// two of them within int.
constexpr double MOST_INDEX = 1 << 28;

// Rounds to the nearest index with halves going up: 2.5 gives 3 and -2.5 gives -2. NaN gives 0,
// and infinities end at the bounds, because converting such values to int directly is undefined.
int pixelIndex(double v)
{
    if (!(v == v))
        return 0;
    v = std::floor(v + 0.5);
    return (int)(v < -MOST_INDEX ? -MOST_INDEX : (v > MOST_INDEX ? MOST_INDEX : v));
}

// One pixel's four components in the chosen units (the scaled Default
// Color when outside).
struct PixelReader {
    // One of p8 and p16 is set at most, and neither is owned. The scale applies to pixels alone;
    // def already holds scaled values and must outlive the reader. Unless outside is set, read
    // needs a pixel pointer and a position inside the raster.
    const UT_RGBA *p8 = nullptr;
    const UT_RGBA16 *p16 = nullptr;
    int width = 0;
    float scale = 1;
    const float *def = nullptr;

    bool hasPixels() const { return p8 || p16; }
    void read(int x, int y, int outside, float out[4]) const
    {
        if (outside) {
            for (int k = 0; k < 4; k++)
                out[k] = def[k];
            return;
        }
        const size_t at = (size_t)y * (size_t)width + (size_t)x;
        if (p8) {
            const UT_RGBA &p = p8[at];
            out[0] = p.r * scale;
            out[1] = p.g * scale;
            out[2] = p.b * scale;
            out[3] = p.a * scale;
        } else {
            const UT_RGBA16 &p = p16[at];
            out[0] = p.r * scale;
            out[1] = p.g * scale;
            out[2] = p.b * scale;
            out[3] = p.a * scale;
        }
    }
};

bool hasText(const UT_String &s) { return s.buffer() && s.buffer()[0]; }

} // namespace

// Maps a pixel index on one axis to one inside the image, by the rule of the side it passes. When
// useDefault comes back as 1, the returned index is not a valid position and the caller must use
// the Default Color. An unknown mode acts that way too, and so does an empty axis, which would
// otherwise cause a division by zero.
int CHOPimageWrapIndex(int lowMode, int highMode, int size, int index, int &useDefault)
{
    useDefault = 0;
    if (size <= 0) {
        useDefault = 1;
        return index;
    }
    if (index >= size) {
        switch (highMode) {
        case CHOP_IMAGE_HOLD: return size - 1;
        case CHOP_IMAGE_CYCLE: return index % size;
        case CHOP_IMAGE_MIRROR: {
            // The image is laid out forward and then backward over twice its size. With size 4,
            // indices 4, 5, 6, 7 give 3, 2, 1, 0, and 8 gives 0 again. The wide type keeps the
            // doubled size from overflowing.
            const long long twice = 2LL * size;
            const long long r = index % twice;
            return (int)(r >= size ? twice - r - 1 : r);
        }
        default: useDefault = 1; return index;
        }
    }
    if (index < 0) {
        switch (lowMode) {
        case CHOP_IMAGE_HOLD: return 0;
        case CHOP_IMAGE_CYCLE: {
            // The remainder of a negative number is zero or negative in C++. With size 4, -1 gives
            // 3, while -4 gives 4 and is brought to 0.
            const int r = index % size + size;
            return r == size ? 0 : r;
        }
        case CHOP_IMAGE_MIRROR: {
            const long long twice = 2LL * size;
            const long long r = -(index % twice);
            return (int)(r >= size ? twice - r - 1 : r);
        }
        default: useDefault = 1; return index;
        }
    }
    return index;
}

PRM_Template *CHOPgetImageTemplates()
{
    static PRM_Name net("net", "Source"), cop("cop", "COP"), frame("frame", "Frame");
    static PRM_Name red("r", "Red"), green("g", "Green"), blue("b", "Blue"), alpha("a", "Alpha");
    static PRM_Name units("rgbaunit", "RGBA Units"), crop("crop", "Crop");
    static PRM_Name uvunits("uvunits", "UV Units"), ustart("ustart", "U Start"),
        uend("uend", "U End"), vstart("vstart", "V Start"), vend("vend", "V End"),
        interp("interp", "Interpolate");
    static PRM_Name left("imageleft", "Image Left"), right("imageright", "Image Right"),
        bottom("imagebottom", "Image Bottom"), top("imagetop", "Image Top"),
        defcolor("defcolor", "Default Color");
    static PRM_Name &rate = CHOPrateName();
    static PRM_Name &extLeft = CHOPleftName();
    static PRM_Name &extRight = CHOPrightName();
    static PRM_Name &defval = CHOPdefValName();
    static PRM_Name start("start", "Start");
    static PRM_Name unitItems[] = {PRM_Name("u1", "0 to 1"), PRM_Name("u256", "0 to 255"),
                                   PRM_Name("u65536", "0 to 65535"), PRM_Name()};
    static PRM_Name cropItems[] = {PRM_Name("pixel", "Pixel (U,V)"), PRM_Name("row", "Row (U)"),
                                   PRM_Name("col", "Column (V)"),
                                   PRM_Name("block", "Rows and Columns"),
                                   PRM_Name("full", "Full Image"), PRM_Name()};
    static PRM_Name uvItems[] = {PRM_Name("norm", "0 to 1"), PRM_Name("pixel", "Pixels"),
                                 PRM_Name()};
    static PRM_Name interpItems[] = {PRM_Name("nearest", "Nearest Sample"),
                                     PRM_Name("linear", "Linear"), PRM_Name()};
    // The chosen position is passed to CHOPimageWrapIndex as the mode, so the order of these items
    // must match the CHOP_IMAGE_ values.
    static PRM_Name edgeItems[] = {PRM_Name("hold", "Hold"), PRM_Name("cycle", "Cycle"),
                                   PRM_Name("mirror", "Mirror"),
                                   PRM_Name("default", "Default Color"), PRM_Name()};
    static PRM_ChoiceList unitMenu(PRM_CHOICELIST_SINGLE, unitItems);
    static PRM_ChoiceList cropMenu(PRM_CHOICELIST_SINGLE, cropItems);
    static PRM_ChoiceList uvMenu(PRM_CHOICELIST_SINGLE, uvItems);
    static PRM_ChoiceList interpMenu(PRM_CHOICELIST_SINGLE, interpItems);
    static PRM_ChoiceList edgeMenu(PRM_CHOICELIST_SINGLE, edgeItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Default empty(0, ""), u256(1, "u256"),
        dr(0, "r"), dg(0, "g"), db(0, "b"), da(0, "a");
    static PRM_Range &unit = CHOPunitRange();
    static PRM_Range &startRange = CHOPtenRange();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    std::vector<PRM_Template> own;
    // The order of these entries is what the ImageParm distances describe. A parameter put in or
    // taken out here moves those after it, and the enum has to follow, or values are read from the
    // wrong parameter.
    own.emplace_back(PRM_WORD_STRING, 1, &net, &empty, &CHOPnetMenuList());
    own.emplace_back(PRM_WORD_STRING, 1, &cop, &empty, &CHOPnodeMenuList());
    own.emplace_back(PRM_WORD_FLOAT, 1, &frame, PRMoneDefaults);
    own.emplace_back(PRM_WORD_STRING, 1, &red, &dr);
    own.emplace_back(PRM_WORD_STRING, 1, &green, &dg);
    own.emplace_back(PRM_WORD_STRING, 1, &blue, &db);
    own.emplace_back(PRM_WORD_STRING, 1, &alpha, &da);
    own.emplace_back(PRM_WORD_MENU, 1, &units, &u256, &unitMenu);
    own.emplace_back(PRM_WORD_MENU, 1, &crop, PRMzeroDefaults, &cropMenu);
    own.emplace_back(PRM_WORD_MENU, 1, &uvunits, PRMzeroDefaults, &uvMenu);
    // With the default Pixel crop and 0 to 1 units, a start of one half picks the middle: column
    // 320 of an image 640 wide.
    own.emplace_back(PRM_WORD_FLOAT, 1, &ustart, PRMhalfDefaults, nullptr, &unit);
    own.emplace_back(PRM_WORD_FLOAT, 1, &uend, PRMoneDefaults, nullptr, &unit);
    own.emplace_back(PRM_WORD_FLOAT, 1, &vstart, PRMhalfDefaults, nullptr, &unit);
    own.emplace_back(PRM_WORD_FLOAT, 1, &vend, PRMoneDefaults, nullptr, &unit);
    own.emplace_back(PRM_WORD_MENU, 1, &interp, PRMzeroDefaults, &interpMenu);
    // The default 1 is the second item of the edge menu, Cycle, for the four sides.
    own.emplace_back(PRM_WORD_MENU, 1, &left, PRMoneDefaults, &edgeMenu);
    own.emplace_back(PRM_WORD_MENU, 1, &right, PRMoneDefaults, &edgeMenu);
    own.emplace_back(PRM_WORD_MENU, 1, &bottom, PRMoneDefaults, &edgeMenu);
    own.emplace_back(PRM_WORD_MENU, 1, &top, PRMoneDefaults, &edgeMenu);
    own.emplace_back(PRM_WORD_RGBA_UNLINKED, 4, &defcolor, PRMzeroDefaults);
    own.emplace_back(PRM_WORD_FLOAT, 1, &start, PRMzeroDefaults, nullptr, &startRange);
    own.emplace_back(PRM_WORD_FLOAT, 1, &rate, &sixty, nullptr, &rateRange);
    own.emplace_back(PRM_WORD_MENU, 1, &extLeft, PRMzeroDefaults, &CHOPextendMenu());
    own.emplace_back(PRM_WORD_MENU, 1, &extRight, PRMzeroDefaults, &CHOPextendMenu());
    own.emplace_back(PRM_WORD_FLOAT, 1, &defval, PRMzeroDefaults, nullptr, &PRMrange20);
    // The page counts must add up to the number of entries in own: 8 + 7 + 5 + 5 = 25.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Image", 8}, {"Crop", 7}, {"Extend", 5}, {"Channel", 5}}, own);
    return t;
}

CHOP_Image::CHOP_Image(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myParmBase = getParmList() ? getParmList()->getParmIndex("net") : -1;
}

CHOP_Image::~CHOP_Image() = default;

void CHOP_Image::getParmPathMenuRoot(UT_String &out)
{
    evalString(out, myParmBase + IM_NET, 0, 0.0f);
}

// Finds the COP by name, cooks it for the wanted frame and returns its cached raster, which the
// callers here read and do not free. On null the node already carries an error. The COP is
// recorded as an extra input after success.
IMG_Raster *CHOP_Image::getRaster(const OP_Context &ctx)
{
    UT_String source, copName;
    evalString(source, myParmBase + IM_NET, 0, 0.0f);
    evalString(copName, myParmBase + IM_COP, 0, 0.0f);
    // An error already on the node ends the search here, so that the raster message is not added
    // on top of it.
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return nullptr;
    OP_Node *root = OPgetRootNode();
    OP_Node *comp = root ? root->findChild("comp") : nullptr;
    OP_Node *network = comp && hasText(source) ? comp->findChild(source.buffer()) : nullptr;
    COP_Node *cop =
        network && hasText(copName) ? COPcast(network->findChild(copName.buffer())) : nullptr;
    if (!cop) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, theRasterError);
        return nullptr;
    }
    // The frame is counted at the rate of the channels the cook runs under.
    CH_Manager *m = ctx.collection ? ctx.collection->getManager() : nullptr;
    const float fps = m && m->getFramesPerSecond() > 0 ? m->getFramesPerSecond() : 24.0f;
    float frame = evalFloat(myParmBase + IM_FRAME, 0, ctx.time);
    if (!std::isfinite(frame))
        frame = 1;
    // Frames count from 1, so frame 1 is time 0, and frame 25 at 24 frames per second is second 1.
    // The same request serves the cook and the cache look-up, which keeps the two on one time.
    OP_Context request = ctx.at((frame - 1.0f) / fps);
    request.type = OP_DATA_IMAGE;
    cop->getResolution(request);
    IMG_Raster *raster = nullptr;
    if (cop->cook(request))
        raster = static_cast<IMG_Raster *>(cop->findCachedData(request));
    if (!raster) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, theRasterError);
        return nullptr;
    }
    addExtraInput(cop, OP_DEP_DATA);
    addExtraInput(cop, OP_DEP_NAME);
    return raster;
}

// Returns the factor for raw pixel components and fills defColor with the Default Color in the
// same units. The two factors differ, since pixels start from their stored integers and the
// Default Color from its parameter values: in 0 to 255 units, a default of 0.5 becomes 127.5.
float CHOP_Image::readUnits(const IMG_Raster &raster, float time, float defColor[4])
{
    const int units = evalInt(myParmBase + IM_UNITS, 0, 0.0f);
    const bool deep = raster.getDepth() == 1;
    float scale, factor;
    switch (units) {
    case IU_ONE:
        // 8-bit components over 256, so that 255 reads 0.99609375.
        scale = deep ? 1.0f / 65535.0f : 1.0f / 256.0f;
        factor = 1;
        break;
    case IU_65536:
        // 16-bit components pass unchanged, and 8-bit ones are raised by 256, so that 255 reads
        // 65280.
        scale = deep ? 1.0f : 256.0f;
        factor = 65536;
        break;
    default:
        scale = deep ? 1.0f / 256.0f : 1.0f;
        factor = 255;
        break;
    }
    for (int k = 0; k < 4; k++)
        defColor[k] = evalFloat(myParmBase + IM_DEFCOLOR, k, time) * factor;
    return scale;
}

// Builds the channels from the crop parameters. A pixel, row or column gives one track per named
// component; a block or the full image gives one per component and row. The ranges include their
// low end and exclude their high end. Components with an empty name are left out.
void CHOP_Image::sampleByCrop(IMG_Raster *raster, float time)
{
    float def[4];
    PixelReader reader;
    reader.scale = readUnits(*raster, time, def);
    reader.def = def;
    reader.width = raster->getXres();
    reader.p8 = raster->getDepth() == 1 ? nullptr : raster->getRaster();
    reader.p16 = raster->getDepth() == 1 ? raster->getRaster16() : nullptr;
    const int width = raster->getXres(), height = raster->getYres();
    const int crop = evalInt(myParmBase + IM_CROP, 0, 0.0f);
    const int uv = evalInt(myParmBase + IM_UVUNITS, 0, 0.0f);
    // Positions scale by the full size here because they bound a range: 0 to 1 on a width of 640
    // covers columns 0 to 639. A single position of 1 is therefore column 640, just outside, and
    // falls under the Image Right rule.
    const double uscale = uv == IUV_NORM ? width : 1.0, vscale = uv == IUV_NORM ? height : 1.0;
    int uLow, uHigh, vLow, vHigh;
    bool several = false, column = false;
    if (crop == IC_FULL) {
        uLow = 0, uHigh = width, vLow = 0, vHigh = height;
        several = true;
    } else {
        uLow = pixelIndex(evalFloat(myParmBase + IM_USTART, 0, time) * uscale);
        uHigh = pixelIndex(evalFloat(myParmBase + IM_UEND, 0, time) * uscale);
        vLow = pixelIndex(evalFloat(myParmBase + IM_VSTART, 0, time) * vscale);
        vHigh = pixelIndex(evalFloat(myParmBase + IM_VEND, 0, time) * vscale);
        // A pixel ignores both ends, a row ignores V End and a column ignores U End. For a column
        // the samples run along V, so column swaps the roles of the axes below.
        switch (crop) {
        case IC_PIXEL: uHigh = uLow + 1, vHigh = vLow + 1; break;
        case IC_ROW: vHigh = vLow + 1; break;
        case IC_COL: uHigh = uLow + 1, column = true; break;
        default: several = true; break;
        }
        // An end before its start runs on past the edge by one image size. With width 640, start
        // 600 and end 40, the high end becomes 680: 80 samples, the last 40 of which go through
        // the Image Right rule.
        if (uHigh < uLow)
            uHigh += width;
        if (vHigh < vLow)
            vHigh += height;
    }
    const int length = std::max(column ? vHigh - vLow : uHigh - uLow, 1);
    UT_String names[4];
    int named = 0;
    for (int k = 0; k < 4; k++) {
        evalString(names[k], myParmBase + IM_RED + k, 0, 0.0f);
        named += hasText(names[k]);
    }
    // The count is kept as a double so that multiplying it by the names cannot overflow an int. A
    // full 640 x 480 image with four names asks for 1920 tracks of 640 samples.
    const double rows = column ? 1.0 : std::max(vHigh - vLow, 0);
    // Every track, and each track's name, is checked against the budgets
    // before anything is allocated: a crop of a large raster, or a block of
    // far-apart positions, asks for width x height x 4 samples.
    if (!checkSampleBudget(length, named * std::max(rows, 1.0)))
        return;
    myClip->setTrackLength(length, 0);
    if (!reader.hasPixels())
        return;
    int outU = 0, outV = 0;
    const int lowU = evalInt(myParmBase + IM_LEFT, 0, 0.0f);
    const int highU = evalInt(myParmBase + IM_RIGHT, 0, 0.0f);
    const int lowV = evalInt(myParmBase + IM_BOTTOM, 0, 0.0f);
    const int highV = evalInt(myParmBase + IM_TOP, 0, 0.0f);
    const int col = CHOPimageWrapIndex(lowU, highU, width, uLow, outU);
    // The columns of a row, worked out once: the pixel column of each
    // sample, or -1 where the Default Color stands in. Kept between cooks
    // so that a warm cook allocates nothing.
    if (!column) {
        myColumns.resize((size_t)(uHigh - uLow));
        for (int u = uLow; u < uHigh; u++) {
            int out = 0;
            const int c = CHOPimageWrapIndex(lowU, highU, width, u, out);
            myColumns[(size_t)(u - uLow)] = out ? -1 : c;
        }
    }
    // The names are unique when no name starts another (so that no "r1"
    // with row 0 meets "r" with row 10): the clip then need not search its
    // tracks for each new name.
    bool distinct = true;
    for (int a = 0; a < 4; a++)
        for (int b = 0; b < 4; b++)
            if (a != b && hasText(names[a]) && hasText(names[b]) &&
                std::strncmp(names[a].buffer(), names[b].buffer(),
                             std::strlen(names[a].buffer())) == 0)
                distinct = false;
    const bool unique = myClip->getUniqueNames();
    // The setting is changed while tracks are added and put back after the loop. The code in
    // between must not return early, or the clip would be left with the changed setting.
    if (distinct)
        myClip->setUniqueNames(false);
    float *data[4] = {};
    std::string name;
    float value[4];
    for (int v = vLow, n = 0; v < vHigh; v++, n++) {
        // A column fills the same tracks over all its rows, so they are added for the first row
        // alone. Otherwise each row gets new tracks, and data is set again for them.
        if (!column || n == 0) {
            for (int k = 0; k < 4; k++) {
                data[k] = nullptr;
                if (!hasText(names[k]))
                    continue;
                if (several) {
                    char suffix[16];
                    // The suffix counts from the first row of the crop, not of the image: with V
                    // starting at row 100, that row is named "r0" for the red name "r".
                    std::snprintf(suffix, sizeof suffix, "%d", n);
                    name.assign(names[k].buffer()).append(suffix);
                }
                CL_Track *t = myClip->addTrackForWrite(several ? name.c_str() : names[k].buffer());
                data[k] = t ? t->getData() : nullptr;
            }
        }
        const int row = CHOPimageWrapIndex(lowV, highV, height, v, outV);
        if (column) {
            reader.read(col, row, outU || outV, value);
            for (int k = 0; k < 4; k++)
                if (data[k])
                    data[k][n] = value[k];
            continue;
        }
        const int count = uHigh - uLow;
        const int *cols = myColumns.data();
        // A row inside the image with every channel named: one pass over
        // the pixels writes all four channels.
        if (!outV && reader.p8 && uLow >= 0 && uHigh <= width && data[0] && data[1] &&
            data[2] && data[3]) {
            // With no column outside the image, the pixels lie side by side in memory, and the
            // look-up through myColumns is not needed.
            const UT_RGBA *line = reader.p8 + (size_t)row * width + uLow;
            float *r = data[0], *g = data[1], *b = data[2], *a = data[3];
            const float scale = reader.scale;
            for (int i = 0; i < count; i++) {
                r[i] = line[i].r * scale;
                g[i] = line[i].g * scale;
                b[i] = line[i].b * scale;
                a[i] = line[i].a * scale;
            }
            continue;
        }
        for (int k = 0; k < 4; k++) {
            float *out = data[k];
            if (!out)
                continue;
            if (outV) {
                std::fill(out, out + count, def[k]);
            } else if (reader.p8) {
                // The table picks the component by k, in the order of the names and of the Default
                // Color. A column of -1 has to be tested before it is used as an index, and def is
                // written without the scale, having been scaled already.
                static constexpr unsigned char UT_RGBA::*parts[4] = {&UT_RGBA::r, &UT_RGBA::g,
                                                                     &UT_RGBA::b, &UT_RGBA::a};
                const UT_RGBA *line = reader.p8 + (size_t)row * width;
                const auto part = parts[k];
                for (int i = 0; i < count; i++)
                    out[i] = cols[i] < 0 ? def[k] : line[cols[i]].*part * reader.scale;
            } else {
                static constexpr unsigned short UT_RGBA16::*parts[4] = {
                    &UT_RGBA16::r, &UT_RGBA16::g, &UT_RGBA16::b, &UT_RGBA16::a};
                const UT_RGBA16 *line = reader.p16 + (size_t)row * width;
                const auto part = parts[k];
                for (int i = 0; i < count; i++)
                    out[i] = cols[i] < 0 ? def[k] : line[cols[i]].*part * reader.scale;
            }
        }
    }
    myClip->setUniqueNames(unique);
}

// Takes one pixel, or a blend of four, for each sample of the input. The first input track is U
// and the second V; further tracks are ignored. The output has the input's length, and where one
// of the two is shorter, its missing positions read as 0.
void CHOP_Image::sampleByInput(IMG_Raster *raster, const CL_Clip &input, float time)
{
    const int mode = UTtruncInt(evalFloat(myParmBase + IM_INTERP, 0, 0.0f));
    const int width = raster->getXres(), height = raster->getYres();
    const int uv = evalInt(myParmBase + IM_UVUNITS, 0, 0.0f);
    // Positions are single points here, so 1 must land on the last pixel: 639 for a width of 640,
    // not 640 as a range end would.
    const double uscale = uv == IUV_NORM ? width - 1 : 1.0;
    const double vscale = uv == IUV_NORM ? height - 1 : 1.0;
    float def[4];
    PixelReader reader;
    reader.scale = readUnits(*raster, time, def);
    reader.def = def;
    reader.width = width;
    reader.p8 = raster->getDepth() == 1 ? nullptr : raster->getRaster();
    reader.p16 = raster->getDepth() == 1 ? raster->getRaster16() : nullptr;
    if (input.getNumTracks() < 2) {
        UTaddError("Common", COMMON_TEXT, theInputError);
        return;
    }
    const int length = input.getTrackLength();
    const CL_Track *tu = input.getTrack(0);
    const CL_Track *tv = input.getTrack(1);
    UT_String names[4];
    int named = 0;
    for (int k = 0; k < 4; k++) {
        evalString(names[k], myParmBase + IM_RED + k, 0, 0.0f);
        named += hasText(names[k]);
    }
    if (!checkSampleBudget(std::max(length, 1), named))
        return;
    myClip->setTrackLength(length, 0);
    if (!reader.hasPixels())
        return;
    float *data[4] = {};
    // Pointers of earlier tracks stay in use while later ones are added, which needs a clip that
    // does not move existing samples. An empty name or a failed track leaves null, and the write
    // loop passes over it.
    for (int k = 0; k < 4; k++)
        if (hasText(names[k]))
            if (CL_Track *t = myClip->addTrackForWrite(names[k].buffer()))
                data[k] = t->getData();
    const int lowU = evalInt(myParmBase + IM_LEFT, 0, 0.0f);
    const int highU = evalInt(myParmBase + IM_RIGHT, 0, 0.0f);
    const int lowV = evalInt(myParmBase + IM_BOTTOM, 0, 0.0f);
    const int highV = evalInt(myParmBase + IM_TOP, 0, 0.0f);
    // The pixel at (x, y) under the edge rules: x first, y only when x is
    // inside.
    auto fetch = [&](int x, int y, float out[4]) {
        int outside = 0;
        x = CHOPimageWrapIndex(lowU, highU, width, x, outside);
        if (!outside)
            y = CHOPimageWrapIndex(lowV, highV, height, y, outside);
        reader.read(x, y, outside, out);
    };
    const float *us = tu->getData(), *vs = tv->getData();
    const int nu = tu->getLength(), nv = tv->getLength();
    float c00[4], c10[4], c01[4], c11[4];
    for (int i = 0; i < length; i++) {
        const double u = (i < nu ? us[i] : 0.0f) * uscale;
        const double v = (i < nv ? vs[i] : 0.0f) * vscale;
        if (mode == 0) {
            fetch(pixelIndex(u), pixelIndex(v), c00);
        } else {
            // floor(u) is whole, so the rounding of pixelIndex keeps it.
            const int x0 = pixelIndex(std::floor(u));
            const int y0 = pixelIndex(std::floor(v));
            // An infinite position would make this difference NaN, so its fraction is set to 0;
            // pixelIndex has already bounded the index.
            const double fx = std::isfinite(u) ? u - std::floor(u) : 0.0;
            const double fy = std::isfinite(v) ? v - std::floor(v) : 0.0;
            fetch(x0, y0, c00);
            fetch(x0 + 1, y0, c10);
            fetch(x0, y0 + 1, c01);
            fetch(x0 + 1, y0 + 1, c11);
            // At U 10.25 and V 5.5 the weights are 0.375 for c00, 0.125 for c10, 0.375 for c01 and
            // 0.125 for c11, which add up to 1. The result goes into c00, where the nearest mode
            // leaves its pixel too, so one loop writes both.
            for (int k = 0; k < 4; k++)
                c00[k] = (float)(((1 - fx) * c00[k] + fx * c10[k]) * (1 - fy) +
                                 ((1 - fx) * c01[k] + fx * c11[k]) * fy);
        }
        for (int k = 0; k < 4; k++)
            if (data[k])
                data[k][i] = c00[k];
    }
}

// The old clip goes first, so a failed cook leaves no channels of the last one behind. Without a
// raster nothing is added here, as getRaster has set the error that severity reports.
int CHOP_Image::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    CL_Clip *input = getInputClip(0, ctx);
    IMG_Raster *raster = getRaster(ctx);
    if (raster) {
        const float rate = evalFloat(myParmBase + IM_RATE, 0, t);
        // A rate this close to zero, or one that is not finite, stops the cook before any track is
        // made.
        if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
            return severity();
        }
        myClip->setRate(rate);
        myClip->setStart(toSampleIndex(evalFloat(myParmBase + IM_START, 0, t), -1, 0));
        if (input)
            sampleByInput(raster, *input, t);
        else
            sampleByCrop(raster, t);
        const int left = evalInt(myParmBase + IM_EXTLEFT, 0, 0.0f);
        const int right = evalInt(myParmBase + IM_EXTRIGHT, 0, 0.0f);
        const float defval = evalFloat(myParmBase + IM_DEFVAL, 0, t);
        for (int k = 0; k < myClip->getNumTracks(); k++)
            CHOPsetTrackExtend(*myClip->getTrack(k), left, right, defval);
    }
    return severity();
}
