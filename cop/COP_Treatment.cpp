/*
 * Treats two images and mixes their channels into one output. compositeInputs() works on a pair of
 * images: treat() runs the invert, edge and colour steps on a copy of A and on B, then combine()
 * fills the output channels picked in the four menus. cookMyRaster() leaves the cook to COP_Binary
 * except for a band with an edge pass on, for which it cooks and caches the full image and cuts
 * the band out. Parameters are found by their offset from myParmBase, so the enums, the template
 * table and the menu must keep the same order.
 */
#include "cop/COP_Treatment.h"

#include <algorithm>
#include <cmath>

#include "cop/COP_Sizes.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"

namespace {

// Offsets from "ainvert": the eight parameters of input A, the same eight
// of input B, then the four output menus.
enum TreatmentParm {
    TR_INVERT = 0,
    TR_EDGE = 1,
    TR_EDGEVALUE = 2,
    TR_TRANSFORM = 3,
    TR_SCALE = 4,
    TR_OFFSET = 5,
    TR_SATURATION = 6,
    TR_HUESHIFT = 7,
    // Added to one of the offsets above, it gives the same parameter of input B: TR_INPUT_B +
    // TR_EDGE is 9, which is "bedge".
    TR_INPUT_B = 8,
    TR_CHANNELS = 16
};

// The output menu items: A's channels, B's channels, off, on.
enum TreatmentSource {
    // These numbers are the item order in channelMenu() and also the index into the table that
    // combine() builds, so all three have to change together.
    TR_A_RED = 0,
    TR_B_RED = 4,
    TR_OFF = 8,
    TR_ON = 9,
    TR_SOURCES = 10
};
static_assert(TR_B_RED == 4 && TR_OFF == 8 && TR_ON == 9,
              "output menu items keep their stored indices");

const int TR_EDGE_EXPORT_LEVEL = 1;

// Luminance weights of saturation and hue.
const float theLumR = 0.3086f, theLumG = 0.6094f, theLumB = 0.0820f;

// One menu serves the four outputs. Its tokens matter as well as its order, since
// treatmentTemplates() names the defaults by token; the empty name ends the list.
PRM_ChoiceList &channelMenu()
{
    static PRM_Name items[] = {
        PRM_Name("red", "Input A Red"),    PRM_Name("green", "Input A Green"),
        PRM_Name("blue", "Input A Blue"),  PRM_Name("alpha", "Input A Alpha"),
        PRM_Name("red2", "Input B Red"),   PRM_Name("green2", "Input B Green"),
        PRM_Name("blue2", "Input B Blue"), PRM_Name("alpha2", "Input B Alpha"),
        PRM_Name("off", "Off"),            PRM_Name("on", "On"),
        PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    return menu;
}

// The eight templates of one input; prefix "a" or "b".
void inputTemplates(PRM_Template *out, PRM_Name *names)
{
    static PRM_Range satRange(PRM_RANGE_UI, -1.0f, PRM_RANGE_UI, 2.0f);
    out[0] = PRM_Template(PRM_WORD_INT, 1, &names[0], PRMzeroDefaults, nullptr,
                          &PRMrange23);
    out[1] = PRM_Template(PRM_WORD_TOGGLE, TR_EDGE_EXPORT_LEVEL, 1, &names[1],
                          PRMzeroDefaults);
    out[2] = PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMzeroDefaults);
    out[3] = PRM_Template(PRM_WORD_TOGGLE, 1, &names[3], PRMzeroDefaults);
    out[4] = PRM_Template(PRM_WORD_RGB, 3, &names[4], PRMoneDefaults);
    out[5] = PRM_Template(PRM_WORD_RGB, 3, &names[5], PRMzeroDefaults);
    out[6] = PRM_Template(PRM_WORD_FLOAT, 1, &names[6], PRMoneDefaults, nullptr,
                          &satRange);
    out[7] = PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMzeroDefaults, nullptr,
                          &PRMrange1);
}

// Fills the table on the first call and returns the same one afterwards. Slot 0 is the folder
// switcher, 1 to 8 input A, 9 to 16 input B, 17 to 20 the output menus and 21 the end mark; slots
// 1 to 20 follow TreatmentParm.
PRM_Template *treatmentTemplates()
{
    static PRM_Name aNames[8] = {
        PRM_Name("ainvert", "Invert"),
        PRM_Name("aedge", "Edge"),
        PRM_Name("aedgevalue", "Edge"),
        PRM_Name("atransform", "Transform Color"),
        PRM_Name("ascale", "Scale"),
        PRM_Name("aoffset", "Offset"),
        PRM_Name("asaturation", "Saturation"),
        PRM_Name("ahueshift", "Hue Shift")};
    static PRM_Name bNames[8] = {
        PRM_Name("binvert", "Invert"),
        PRM_Name("bedge", "Edge"),
        PRM_Name("bedgevalue", "Edge"),
        PRM_Name("btransform", "Transform Color"),
        PRM_Name("bscale", "Scale"),
        PRM_Name("boffset", "Offset"),
        PRM_Name("bsaturation", "Saturation"),
        PRM_Name("bhueshift", "Hue Shift")};
    static PRM_Name chanr("chanr", "Output Red");
    static PRM_Name chang("chang", "Output Green");
    static PRM_Name chanb("chanb", "Output Blue");
    static PRM_Name chana("chana", "Output Alpha");
    // The defaults pick B's own channels, so a node left at its defaults puts out B and nothing of
    // A.
    static PRM_Default red2(0.0f, "red2"), green2(0.0f, "green2"),
        blue2(0.0f, "blue2"), alpha2(0.0f, "alpha2");
    // The number is how many parameters a folder holds: 8 + 8 + 4 are the 20 declared here, and
    // the last three folders take theirs from the COP_Binary chain linked behind this table.
    static PRM_Default folders[6] = {
        PRM_Default(8, "Input A"),    PRM_Default(8, "Input B"),
        PRM_Default(4, "Combine"),    PRM_Default(3, "Time shift"),
        PRM_Default(5, "Spatial shift"), PRM_Default(3, "Frame")};
    static PRM_Template t[1 + 16 + 4 + 1];
    static bool built = false;
    if (!built) {
        built = true;
        t[0] = PRM_Template(PRM_WORD_SWITCHER, 6, &PRMstdswitcherName,
                            folders);
        inputTemplates(t + 1, aNames);
        inputTemplates(t + 9, bNames);
        t[17] = PRM_Template(PRM_WORD_MENU, 1, &chanr, &red2, &channelMenu());
        t[18] = PRM_Template(PRM_WORD_MENU, 1, &chang, &green2,
                             &channelMenu());
        t[19] = PRM_Template(PRM_WORD_MENU, 1, &chanb, &blue2,
                             &channelMenu());
        t[20] = PRM_Template(PRM_WORD_MENU, 1, &chana, &alpha2,
                             &channelMenu());
        t[21] = PRM_Template();
    }
    return t;
}

// A parameter that is no number leaves the colour as it is.
float finiteOr(float v, float otherwise)
{
    return std::isfinite(v) ? v : otherwise;
}

inline unsigned char toByte(float v)
{
    // Truncated, then limited (a value that is no number gives 0).
    if (!(v > 0.0f))
        return 0;
    // The limit has to come before the cast, because converting a float beyond the range of int is
    // undefined. 254.9 gives 254 and 300 gives 255.
    if (v >= 255.0f)
        return 255;
    return (unsigned char)int(v);
}

} // namespace

// Colour matrix ------------------------------------------------------------------

COP_ColorMatrix COP_ColorMatrix::identity()
{
    COP_ColorMatrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = i == j ? 1.0f : 0.0f;
    return r;
}

// The product is built in a temporary because each old element is needed for four results; writing
// in place would mix old and new values. It also lets n be this same matrix.
void COP_ColorMatrix::multiply(const COP_ColorMatrix &n)
{
    float t[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t[i][j] = m[i][0] * n.m[0][j] + m[i][1] * n.m[1][j] +
                      m[i][2] * n.m[2][j] + m[i][3] * n.m[3][j];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = t[i][j];
}

void COP_ColorMatrix::scale(float r, float g, float b)
{
    COP_ColorMatrix s = identity();
    s.m[0][0] = r;
    s.m[1][1] = g;
    s.m[2][2] = b;
    multiply(s);
}

// The bottom row meets the constant 1 of the row vector, so it is simply added to the colour: an
// offset of 0.1 adds 25.5.
void COP_ColorMatrix::offset(float r, float g, float b)
{
    COP_ColorMatrix o = identity();
    o.m[3][0] = r * 255.0f;
    o.m[3][1] = g * 255.0f;
    o.m[3][2] = b * 255.0f;
    multiply(o);
}

// Blends the identity, weighted s, with a matrix that puts the luminance in all three channels.
// With s = 0.5, (200, 0, 0) has luminance 61.72 and becomes about (130.86, 30.86, 30.86). Above 1
// the colour moves away from grey.
void COP_ColorMatrix::saturate(float s)
{
    const float a = 1.0f - s;
    const float w[3] = {a * theLumR, a * theLumG, a * theLumB};
    COP_ColorMatrix sat = identity();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            sat.m[i][j] = w[i] + (i == j ? s : 0.0f);
    multiply(sat);
}

namespace {

// Takes sine and cosine rather than an angle, so hueShift() can pass its square-root ratios
// directly and undo a turn by negating s. For a row vector, g becomes c*g - s*b and b becomes s*g
// + c*b.
COP_ColorMatrix rotateX(float s, float c)
{
    COP_ColorMatrix r = COP_ColorMatrix::identity();
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

COP_ColorMatrix rotateY(float s, float c)
{
    COP_ColorMatrix r = COP_ColorMatrix::identity();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

COP_ColorMatrix rotateZ(float s, float c)
{
    COP_ColorMatrix r = COP_ColorMatrix::identity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

// Adds dx*r + dy*g to b and leaves r and g alone, so the same shear with both amounts negated
// undoes it.
COP_ColorMatrix shearZ(float dx, float dy)
{
    COP_ColorMatrix r = COP_ColorMatrix::identity();
    r.m[0][2] = dx;
    r.m[1][2] = dy;
    return r;
}

} // namespace

// Builds the turn in a separate matrix h: tilt grey onto blue, shear, turn about blue, then undo
// the shear and the tilt. Only the finished h is appended to this matrix, so earlier scale, offset
// and saturation steps stay in front of it.
void COP_ColorMatrix::hueShift(float degrees)
{
    const float s2 = std::sqrt(2.0f), s3 = std::sqrt(3.0f);
    COP_ColorMatrix h = identity();
    // The grey axis onto the blue axis.
    h.multiply(rotateX(1.0f / s2, 1.0f / s2));
    // Traced for grey: (1, 1, 1) becomes (1, 0, 1.414) after the first turn and (0, 0, 1.732)
    // after this one, so a turn about blue cannot move it.
    h.multiply(rotateY(-1.0f / s3, s2 / s3));
    // Shear so that a turn about blue keeps the luminance.
    const float lx = theLumR * h.m[0][0] + theLumG * h.m[1][0] +
                     theLumB * h.m[2][0] + h.m[3][0];
    const float ly = theLumR * h.m[0][1] + theLumG * h.m[1][1] +
                     theLumB * h.m[2][1] + h.m[3][1];
    const float lz = theLumR * h.m[0][2] + theLumG * h.m[1][2] +
                     theLumB * h.m[2][2] + h.m[3][2];
    // (lx, ly, lz) are the luminance weights seen in the tilted axes. Adding zsx*r + zsy*g to b
    // makes b equal luminance / lz, and the turn about blue leaves b alone. lz is about 0.577, the
    // weight sum over the root of 3, so the division holds.
    const float zsx = lx / lz, zsy = ly / lz;
    h.multiply(shearZ(zsx, zsy));
    const float rad = degrees * float(M_PI) / 180.0f;
    h.multiply(rotateZ(std::sin(rad), std::cos(rad)));
    // The undoing must run in reverse order with negated amounts; otherwise even a shift of 0
    // degrees would change the colours.
    h.multiply(shearZ(-zsx, -zsy));
    h.multiply(rotateY(1.0f / s3, s2 / s3));
    h.multiply(rotateX(-1.0f / s2, 1.0f / s2));
    multiply(h);
}

// The three inputs are read before the pixel is written, since every result needs all of them.
// Alpha is not touched.
void COP_ColorMatrix::apply(UT_RGBA *pixels, long count) const
{
    for (long i = 0; i < count; i++) {
        UT_RGBA &p = pixels[i];
        const float r = p.r, g = p.g, b = p.b;
        p.r = toByte(r * m[0][0] + g * m[1][0] + b * m[2][0] + m[3][0]);
        p.g = toByte(r * m[0][1] + g * m[1][1] + b * m[2][1] + m[3][1]);
        p.b = toByte(r * m[0][2] + g * m[1][2] + b * m[2][2] + m[3][2]);
    }
}

// Operator --------------------------------------------------------------------------

OP_TemplateChain *COP_Treatment::getTemplateChain()
{
    static OP_TemplateChain link = {treatmentTemplates(),
                                    COP_Binary::getTemplateChain()};
    return &link;
}

OP_Node *COP_Treatment::construct(OP_Network *net, const char *name,
                                  OP_OperatorType *type)
{
    return new COP_Treatment(net, name, type);
}

// Without a parameter list myParmBase is -1, which cookMyRaster() and compositeInputs() test
// before they evaluate anything.
COP_Treatment::COP_Treatment(OP_Network *parent, const char *name,
                             OP_OperatorType *type)
    : COP_Binary(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("ainvert") : -1),
      myScratchA(0, 0, 0), myScratchB(0, 0, 0)
{
}

void COP_Treatment::edgePass(IMG_Raster *image, float threshold,
                             std::vector<float> &current,
                             std::vector<float> &previous)
{
    if (!image || image->getDepth() != 0 || !image->getRaster())
        return;
    const int w = image->getXres(), h = image->getYres();
    if (w < 2 || h < 2)
        return;
    // Zeroed on each call because the buffers are reused for both inputs and may hold rows of
    // another image or width.
    current.assign(size_t(w), 0.0f);
    previous.assign(size_t(w), 0.0f);
    // Compared with a squared step, which saves a root per pixel: a threshold of 0.1 gives 655.35,
    // so steps shorter than about 25.6 are cleared.
    const float limit = threshold * threshold * 65535.0f;
    UT_RGBA *pixels = image->getRaster();
    // Rows run downwards in index, so previous holds the row at y + 1. For the first one, h - 2,
    // it is still all zeros.
    for (int y = h - 2; y >= 0; y--) {
        UT_RGBA *row = pixels + size_t(y) * size_t(w);
        // The luminance of the whole row is taken before any pixel is cleared; otherwise a cleared
        // pixel would look like a black neighbour to the next one.
        for (int x = 0; x < w - 1; x++)
            current[size_t(x)] =
                0.6f * row[x].r + 0.3f * row[x].g + 0.1f * row[x].b;
        for (int x = 0; x < w - 1; x++) {
            const float lum = current[size_t(x)];
            const float dx = lum - (x > 0 ? current[size_t(x) - 1] : 0.0f);
            const float dy = lum - previous[size_t(x)];
            if (dx * dx + dy * dy < limit)
                row[x] = UT_RGBA{0, 0, 0, 0};
        }
        // The row just read becomes the upper neighbour of the next; the old buffer is overwritten
        // there.
        current.swap(previous);
    }
}

// Works in place on b. Pixels beyond the shorter image keep B's values, and with aCount 0 nothing
// changes at all, not even for "Off" or "On".
void COP_Treatment::combine(UT_RGBA *b, long bCount, const UT_RGBA *a,
                            long aCount, const int select[4])
{
    int s[4];
    for (int c = 0; c < 4; c++)
        s[c] = std::min(std::max(select[c], 0), TR_SOURCES - 1);
    const long n = std::min(aCount, bCount);
    for (long i = 0; i < n; i++) {
        // All ten choices are copied out first, because b is source and target: with red and blue
        // of B swapped, writing b[i].r directly would lose the red that blue still needs.
        const unsigned char table[TR_SOURCES] = {
            a[i].r, a[i].g, a[i].b, a[i].a, b[i].r,
            b[i].g, b[i].b, b[i].a, 0,      255};
        b[i].r = table[s[0]];
        b[i].g = table[s[1]];
        b[i].b = table[s[2]];
        b[i].a = table[s[3]];
    }
}

// Must test the same three switches at the same times as treat(), since it decides whether A is
// copied first. Invert may vary over time; edge and transform are read at time 0.
bool COP_Treatment::wantsTreatment(int first, float t)
{
    const int base = myParmBase + first;
    return evalInt(base + TR_INVERT, 0, t) != 0 ||
           evalInt(base + TR_EDGE, 0, 0.0f) != 0 ||
           evalInt(base + TR_TRANSFORM, 0, 0.0f) != 0;
}

// Changes the image in place and does nothing unless it is 8-bit, so callers convert first. The
// steps feed each other: the edge pass sees inverted pixels, and the colour step also runs over
// pixels the edge pass cleared.
void COP_Treatment::treat(IMG_Raster *image, int first, float t)
{
    const int base = myParmBase + first;
    UT_RGBA *pixels = image->getDepth() == 0 ? image->getRaster() : nullptr;
    if (!pixels)
        return;
    const long count = long(image->getXres()) * long(image->getYres());
    if (evalInt(base + TR_INVERT, 0, t) != 0)
        for (long i = 0; i < count; i++) {
            pixels[i].r = (unsigned char)(255 - pixels[i].r);
            pixels[i].g = (unsigned char)(255 - pixels[i].g);
            pixels[i].b = (unsigned char)(255 - pixels[i].b);
        }
    if (evalInt(base + TR_EDGE, 0, 0.0f) != 0)
        edgePass(image, finiteOr(evalFloat(base + TR_EDGEVALUE, 0, t), 0.0f),
                 myRow, myPrevRow);
    if (evalInt(base + TR_TRANSFORM, 0, 0.0f) != 0) {
        float scale[3] = {1, 1, 1}, offset[3] = {0, 0, 0};
        evalFloats(base + TR_SCALE, scale, t);
        evalFloats(base + TR_OFFSET, offset, t);
        // One matrix means a single truncation at the end, so values may leave 0..255 in between:
        // 200 with scale 2 and offset -1 goes through 400 and ends at 145.
        COP_ColorMatrix m = COP_ColorMatrix::identity();
        m.scale(finiteOr(scale[0], 1), finiteOr(scale[1], 1),
                finiteOr(scale[2], 1));
        m.offset(finiteOr(offset[0], 0), finiteOr(offset[1], 0),
                 finiteOr(offset[2], 0));
        m.saturate(finiteOr(evalFloat(base + TR_SATURATION, 0, t), 1));
        m.hueShift(finiteOr(evalFloat(base + TR_HUESHIFT, 0, t), 0));
        m.apply(pixels, count);
    }
}

// Cooked alone, a band would have its own last row skipped by edgePass() and the next one compared
// with zeros, which would show as seams. With no edge pass, or for a full frame, the base cook is
// enough.
int COP_Treatment::cookMyRaster(OP_Context &ctx)
{
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    const bool edges =
        myParmBase >= 0 && (evalInt(myParmBase + TR_EDGE, 0, 0.0f) != 0 ||
                            evalInt(myParmBase + TR_INPUT_B + TR_EDGE, 0,
                                    0.0f) != 0);
    if (!edges || (below == 0 && above == 0))
        return COP_Binary::cookMyRaster(ctx);
    OP_Context full(ctx); // no destination
    full.yres = (int16_t)COPfullHeight(ctx);
    COPsetBand(full, 0, 0);
    // Room for the full image and the band cut from it, so that later bands can find the full
    // image again.
    ensureCacheSize(2);
    auto *image = static_cast<IMG_Raster *>(findCachedData(full));
    if (!image) {
        // This cooks the full height through the base class and caches the result, which is why
        // the lookup is repeated.
        COP_Binary::cookMyRaster(full);
        image = static_cast<IMG_Raster *>(findCachedData(full));
    }
    if (image) {
        // The full request's own flag has to be handed on, or the band would pass as constant over
        // time.
        if (full.flags & OP_CONTEXT_TIMEDEP)
            ctx.flags |= OP_CONTEXT_TIMEDEP;
        auto *dest = static_cast<IMG_Raster *>(ctx.data);
        IMG_Raster *band = cutImage(full, image, dest, below, above, 0);
        if (band)
            storeCookedRaster(dest ? nullptr : band, ctx);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// b is both input B and the output. If an image budget check fails, the method returns early and b
// keeps its pixels as they came.
void COP_Treatment::compositeInputs(IMG_Raster *b, IMG_Raster *a, short,
                                    short, OP_Context &ctx)
{
    if (myParmBase < 0 || !b)
        return;
    const float t = ctx.time;
    // The steps work on 8-bit pixels: a 16-bit image is treated as an
    // 8-bit copy (and B written back at its own depth).
    const UT_RGBA *aPixels = nullptr;
    long aCount = 0;
    if (a && a->getPixels()) {
        IMG_Raster *a8 = a;
        // A is copied before it is changed, so the raster passed in stays as it was. An 8-bit A
        // with no step on is read directly, without a copy.
        if (wantsTreatment(0, t) || a->getDepth() != 0) {
            if (!COPcheckImageBudget(this, a->getXres(), a->getYres(), 0))
                return;
            myScratchA.setDepth(0);
            myScratchA.copyFrom(*a);
            a8 = &myScratchA;
            treat(a8, 0, t);
        }
        aPixels = a8->getRaster();
        aCount = aPixels ? long(a8->getXres()) * a8->getYres() : 0;
    }

    IMG_Raster *b8 = b;
    if (b->getDepth() != 0) {
        if (!COPcheckImageBudget(this, b->getXres(), b->getYres(), 0))
            return;
        myScratchB.setDepth(0);
        myScratchB.copyFrom(*b);
        b8 = &myScratchB;
    }
    // B is treated even when there is no A; only the channel choice needs both images.
    treat(b8, TR_INPUT_B, t);
    int select[4];
    for (int c = 0; c < 4; c++)
        select[c] = evalInt(myParmBase + TR_CHANNELS + c, 0, 0.0f);
    if (UT_RGBA *bPixels = b8->getRaster())
        combine(bPixels, long(b8->getXres()) * b8->getYres(), aPixels, aCount,
                select);
    // True only for a 16-bit B, whose result therefore carries 8-bit precision even with every
    // step off.
    if (b8 != b) {
        // Widened back into the output at its own depth.
        b->copyFrom(*b8);
    }
}
