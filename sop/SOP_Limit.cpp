/*
 * Turns the tracks of a clip into geometry along a path, with one position per sample. A cook
 * copies the named tracks into sample arrays, works out a tangent and an up vector per sample
 * where the output needs them, splits the samples into paths under the limit mode, adds the
 * attributes and then builds each path. The frames blend with those of the cook before, so they
 * are state kept between cooks, like the pool of recycled paths. Paths and frames share the clip's
 * sample index, which is how a path finds its radii, colours and orientation.
 */
#include "sop/SOP_Limit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector4.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ChopFetch.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// The channel parameters in template order, and their slots among the
// node's sample arrays.
enum Channel {
    // The order ties three lists together: these slots, theChannelParms below and channelNames in
    // the templates. A channel added to one has to be added at the same place in the others.
    CH_X = 0, CH_Y, CH_Z, CH_RAD, CH_RADX, CH_RADY, CH_RADZ,
    CH_ALPHA, CH_RED, CH_GREEN, CH_BLUE, CH_TEXW, CH_COUNT
};
static_assert(CH_COUNT == 12, "twelve channel parameters");
const char *const theChannelParms[CH_COUNT] = {
    "chanx", "chany", "chanz", "chanrad", "chanradx", "chanrady", "chanradz",
    "chanalpha", "chanr", "chang", "chanb", "texturew"};

const float thePi = 3.14159265358979323846f;

// --- Menus.

void netMenu(void *, PRM_Name *items, int max, int, int) { SOPbuildChopNetMenu(items, max); }

// The menu of operators depends on the network chosen in "net"; without an owner the name stays
// empty.
void chopMenu(void *owner, PRM_Name *items, int max, int, int)
{
    UT_String net;
    if (auto *self = static_cast<SOP_Limit *>(owner))
        self->evalString(net, "net", 0, 0.0f);
    SOPbuildChopMenu(net.buffer(), items, max);
}

// Fetches the clip at time 0 with a context of its own, since a menu is built outside a cook. A
// null clip is passed on to the menu builder.
void trackMenu(void *owner, PRM_Name *items, int max, int, int)
{
    const CL_Clip *clip = nullptr;
    if (auto *self = static_cast<SOP_Limit *>(owner)) {
        OP_Context ctx(0.0f);
        clip = self->fetchClip(ctx);
    }
    SOPbuildTrackMenu(clip, items, max);
}

// "none", a separator, then the objects of "obj".
void lookatMenu(void *, PRM_Name *items, int max, int, int)
{
    const char *const lead[][2] = {{"__no_object__", "none"}, {"_separator_", "_separator_"}};
    SOPbuildObjectMenu(items, max, lead, 2);
}

// Place of item j among m, from 0 to 1 with both ends included: item 1 of 5 gives 0.25. A single
// item gives 0 instead of dividing by zero.
float fraction(int j, int m) { return m < 2 ? 0.0f : float(j) / float(m - 1); }

// A zero vector comes back unchanged instead of being divided by its length.
UT_Vector3 normalized(const UT_Vector3 &v)
{
    UT_Vector3 r = v;
    const float len = std::sqrt(r.x() * r.x() + r.y() * r.y() + r.z() * r.z());
    if (len > 0.0f)
        r = UT_Vector3(r.x() / len, r.y() / len, r.z() / len);
    return r;
}

// Tests each component, not the length. It is meant for vectors already normalised, where only a
// failed direction is this small.
bool tiny(const UT_Vector3 &v)
{
    return std::fabs(v.x()) <= 0.00001f && std::fabs(v.y()) <= 0.00001f &&
           std::fabs(v.z()) <= 0.00001f;
}

// Expects unit vectors, whose dot product is the cosine of the angle. Rounding can carry it just
// past 1 or -1, where acos would give NaN, hence the clamp.
float clampedAngle(const UT_Vector3 &a, const UT_Vector3 &b)
{
    float d = a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
    d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
    return std::acos(d);
}

// Vectors are rows here, so in a product A * B the matrix A acts first. The order of the factors
// in buildPath relies on this.
UT_Vector3 rowTimes(const UT_Vector3 &v, const UT_Matrix3 &m)
{
    return UT_Vector3(v.x() * m(0, 0) + v.y() * m(1, 0) + v.z() * m(2, 0),
                      v.x() * m(0, 1) + v.y() * m(1, 1) + v.z() * m(2, 1),
                      v.x() * m(0, 2) + v.y() * m(1, 2) + v.z() * m(2, 2));
}

UT_Matrix3 axisRotation(const UT_Vector3 &axis, float angle)
{
    UT_Vector3 a = axis;
    return UT_Matrix3::rotationMat(a, angle, 0);
}

UT_Matrix3 diagonal(float a, float b, float c)
{
    UT_Matrix3 m;
    m.identity();
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
}

// The rotation carrying the frame (Y, Z) onto (t, u).
UT_Matrix3 frameRotation(const UT_Vector3 &t, const UT_Vector3 &u)
{
    UT_Matrix3 m;
    m.identity();
    UT_Vector3 y(0, 1, 0), z(0, 0, 1), tt = t, uu = u;
    m.alignFrames(y, z, tt, uu, 0);
    return m;
}

} // namespace

// Brings one coordinate into lo..hi, for lo no greater than hi. In a range of -1 to 1, the value
// 1.5 becomes 1 when clamped, -0.5 when looped and 0.5 in zigzag.
float SOPlimitCoordinate(float v, float lo, float hi, int mode)
{
    const float r = hi - lo;
    // A range this narrow has one place to be, and as a divisor in fmod it would give NaN or
    // noise.
    if (r >= -0.00001f && r <= 0.00001f)
        return lo;
    const bool outside = v < lo || v > hi;
    switch (mode) {
    case SOP_LIMIT_CLAMP:
        return v < lo ? lo : (v > hi ? hi : v);
    case SOP_LIMIT_LOOP:
        if (outside) {
            // The remainder keeps the sign of v - lo, so values below lo need one more range
            // added: -1.5 in -1 to 1 leaves -0.5, giving -1.5 again, and then 0.5.
            v = std::fmod(v - lo, r) + lo;
            if (v < lo)
                v += r;
        }
        return v;
    case SOP_LIMIT_ZIGZAG:
        if (outside) {
            // Measured from the far end of the range, so that the first stretch outside already
            // counts as one turn. For 1.5 in -1 to 1, d is 2.5 and turns 1.25: one whole range,
            // odd, so the value is mirrored. For 3.5 turns is 2.25, even, and the looped value
            // -0.5 stands.
            const float d = v > hi ? v - lo : hi - v;
            const double turns = std::fabs(double(d) / double(r));
            // The parity of the number of whole ranges crossed; huge or
            // non-finite counts stay out of integer conversions.
            const bool odd = std::isfinite(turns) && std::fmod(std::floor(turns), 2.0) == 1.0;
            v = std::fmod(v - lo, r) + lo;
            if (v < lo)
                v += r;
            if (odd)
                v = hi - (v - lo);
        }
        return v;
    default:
        return v;
    }
}

// Turns v about axis by the angle between v and ref. That angle has no sign, so both directions
// are tried (2 pi less theta is a turn the other way) and the one ending nearer to ref wins. With
// v along X, ref along Y and the axis along Z, one try lands on Y, the other on -Y. All three are
// expected to be unit vectors, and v meets ref exactly only when both are perpendicular to axis.
UT_Vector3 SOPalignAbout(const UT_Vector3 &v, const UT_Vector3 &ref, const UT_Vector3 &axis)
{
    const float theta = clampedAngle(v, ref);
    const UT_Vector3 a = rowTimes(v, axisRotation(axis, theta));
    const UT_Vector3 b = rowTimes(v, axisRotation(axis, 2.0f * thePi - theta));
    return clampedAngle(a, ref) < clampedAngle(b, ref) ? a : b;
}

PRM_Template *SOPgetLimitTemplates()
{
    // Counts of the parameters on each page: the first 14 are net, chop and the twelve channels,
    // the other 15 run from the output type to the rotation. They must follow any change to the
    // list below.
    static PRM_Default folders[] = {PRM_Default(14, "Channels"), PRM_Default(15, "Output")};
    static PRM_Name netName("net", "CHOP Net");
    static PRM_Name chopName("chop", "CHOP");
    static PRM_Name channelNames[CH_COUNT] = {
        PRM_Name("chanx", "X Channel"),          PRM_Name("chany", "Y Channel"),
        PRM_Name("chanz", "Z Channel"),          PRM_Name("chanrad", "Radius Channel"),
        PRM_Name("chanradx", "Radius Channel X"), PRM_Name("chanrady", "Radius Channel Y"),
        PRM_Name("chanradz", "Radius Channel Z"), PRM_Name("chanalpha", "Alpha Channel"),
        PRM_Name("chanr", "Red Channel"),        PRM_Name("chang", "Green Channel"),
        PRM_Name("chanb", "Blue Channel"),       PRM_Name("texturew", "Texture W")};
    static PRM_Name outputName("output", "Output Type");
    // The cook compares the chosen item with the SOP_LIMIT output constants, so the order of the
    // items is part of the meaning; the limit and rotate menus work the same way. An empty name
    // ends each list.
    static PRM_Name outputItems[] = {PRM_Name("line", "Polygonal Line"),
                                     PRM_Name("polys", "Polygon at Each Point"),
                                     PRM_Name("circles", "Primitive Circle at Each Point"),
                                     PRM_Name("spheres", "Sphere at Each Point"),
                                     PRM_Name("polyspheres", "Poly Sphere at Each Point"),
                                     PRM_Name("__ tubes mesh", "Tubes"),
                                     PRM_Name("__ strips strip", "Strips"),
                                     PRM_Name()};
    static PRM_Name divName("__ divisions sides", "Divisions");
    static PRM_Name smoothName("flipsmooth", "Smooth Flip");
    static PRM_Name limitName("dolimit", "Limit");
    static PRM_Name limitItems[] = {PRM_Name("off", "Off"), PRM_Name("clamp", "Clamp"),
                                    PRM_Name("loop", "Loop"), PRM_Name("zigzag", "Zigzag"),
                                    PRM_Name()};
    static PRM_Name xName("xlimit", "X Limit"), yName("ylimit", "Y Limit"),
        zName("zlimit", "Z Limit");
    static PRM_Name textureName("texture", "Apply Texture");
    static PRM_Name texScaleName("texscale", "Scale");
    static PRM_Name texOffsetName("texoffset", "Offset");
    static PRM_Name orientName("orient", "Orient to Path");
    static PRM_Name lookatName("lookat", "Lookat Object");
    static PRM_Name rotateModeName("dorotate", "Rotate Polys");
    static PRM_Name rotateItems[] = {PRM_Name("off", "Off"), PRM_Name("on", "On"),
                                     PRM_Name("cum", "Cumulative"), PRM_Name()};
    static PRM_Name rotateName("rotate", "Rotate");
    static PRM_ChoiceList netMenuList(PRM_CHOICELIST_SINGLE, netMenu);
    static PRM_ChoiceList chopMenuList(PRM_CHOICELIST_SINGLE, chopMenu);
    static PRM_ChoiceList trackMenuList(PRM_CHOICELIST_SINGLE, trackMenu);
    static PRM_ChoiceList outputMenu(PRM_CHOICELIST_SINGLE, outputItems);
    static PRM_ChoiceList limitMenu(PRM_CHOICELIST_SINGLE, limitItems);
    static PRM_ChoiceList lookatMenuList(PRM_CHOICELIST_SINGLE, lookatMenu);
    static PRM_ChoiceList rotateMenu(PRM_CHOICELIST_SINGLE, rotateItems);
    static PRM_Default netDefault(0, "panel"), chopDefault(0, "out"), empty(0, "");
    static PRM_Default limits[] = {PRM_Default(-1), PRM_Default(1)};
    static char chSpare[] = "/ch";
    static std::vector<PRM_Template> t;
    // Filled on the first call only; later calls return the same array, so it must not grow again
    // once its address has been handed out.
    if (t.empty()) {
        t.push_back(PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders));
        t.push_back(PRM_Template(PRM_WORD_STRING, 1, &netName, &netDefault, &netMenuList));
        t.push_back(PRM_Template(PRM_WORD_STRING, 1, &chopName, &chopDefault, &chopMenuList,
                                 nullptr, nullptr, chSpare));
        for (PRM_Name &n : channelNames)
            t.push_back(PRM_Template(PRM_WORD_STRING, 1, &n, &empty, &trackMenuList));
        t.push_back(PRM_Template(PRM_WORD_MENU, 1, &outputName, PRMzeroDefaults, &outputMenu));
        t.push_back(PRM_Template(PRM_WORD_INT, 1, &divName, PRMfourDefaults));
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &PRMradName, PRMpointOneDefaults));
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &smoothName, PRMoneDefaults));
        t.push_back(PRM_Template(PRM_WORD_MENU, 1, &limitName, PRMzeroDefaults, &limitMenu));
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 2, &xName, limits));
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 2, &yName, limits));
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 2, &zName, limits));
        t.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &textureName, PRMzeroDefaults));
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 2, &texScaleName, PRMoneDefaults));
        t.push_back(PRM_Template(PRM_WORD_FLOAT, 2, &texOffsetName, PRMzeroDefaults));
        t.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &orientName, PRMoneDefaults));
        t.push_back(PRM_Template(PRM_WORD_STRING, 1, &lookatName, &empty, &lookatMenuList));
        t.push_back(PRM_Template(PRM_WORD_MENU, 1, &rotateModeName, PRMzeroDefaults, &rotateMenu));
        t.push_back(PRM_Template(PRM_WORD_XYZ, 3, &rotateName, PRMzeroDefaults));
        t.push_back(PRM_Template());
    }
    return t.data();
}

// What every builder reads, filled once per cook.
struct SOP_Limit::Build {
    // Point into the node's sample arrays, which have to stay unchanged while paths are built.
    // Null means that the parameter is empty or names no track.
    const float *ch[CH_COUNT] = {};
    bool texture = false;
    float texScale[2] = {1, 1};
    float texOffset[2] = {0, 0};
    float rad = 0.1f;
    int divisions = 4;
    int samples = 0;
    bool orient = true;
    bool lookat = false;
    UT_Vector3 lookatPos{0, 0, 0};
    int rotateMode = SOP_LIMIT_ROTATE_OFF;
    UT_Matrix3 rotation;
    int output = SOP_LIMIT_LINE;
    // The cook's interrupt, polled while the spheres are built.
    UT_Interrupt *interrupt = nullptr;
    // Attribute offsets (-1: not written).
    int uvOffset = -1;
    int alphaOffset = -1;
    int cdOffset = -1;
    // Whether alpha and colour go on primitives or on points; the offsets above belong to
    // whichever was chosen.
    bool onPrimitives = false;

    // A missing channel reads as 0, whereas radii() lets a missing one leave the radius alone.
    float sample(int c, int k) const { return ch[c] ? ch[c][k] : 0.0f; }
    bool hasColour() const { return ch[CH_RED] || ch[CH_GREEN] || ch[CH_BLUE]; }
    // The channels multiply the Radius parameter. With radius 0.1, a radius channel at 2 and an X
    // channel at 3, a is 0.6 while b and c are 0.2.
    void radii(int k, float &a, float &b, float &c) const
    {
        a = b = c = rad;
        if (ch[CH_RAD]) {
            a *= ch[CH_RAD][k];
            b *= ch[CH_RAD][k];
            c *= ch[CH_RAD][k];
        }
        if (ch[CH_RADX])
            a *= ch[CH_RADX][k];
        if (ch[CH_RADY])
            b *= ch[CH_RADY][k];
        if (ch[CH_RADZ])
            c *= ch[CH_RADZ][k];
    }
    // Alpha and colour of sample k into an element's values.
    void colour(GB_AttributeData &data, int k) const
    {
        if (alphaOffset >= 0)
            *data.floatAt(alphaOffset) = sample(CH_ALPHA, k);
        if (cdOffset >= 0) {
            // One colour channel is enough for all three components to be written, so red alone at
            // 0.5 gives 0.5, 0, 0 and not the attribute's white default.
            float *cd = data.floatAt(cdOffset);
            cd[0] = sample(CH_RED, k);
            cd[1] = sample(CH_GREEN, k);
            cd[2] = sample(CH_BLUE, k);
        }
    }
    void uv(GEO_Point &pt, float u, float v, int k) const
    {
        if (uvOffset < 0)
            return;
        float *t = pt.getData().floatAt(uvOffset);
        // Scale comes before offset: u 0.5 with scale 2 and offset 0.1 gives 1.1. The third
        // coordinate comes straight from its channel.
        t[0] = u * texScale[0] + texOffset[0];
        t[1] = v * texScale[1] + texOffset[1];
        t[2] = sample(CH_TEXW, k);
    }
};

SOP_Limit::SOP_Limit(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
}

SOP_Limit::~SOP_Limit() {}

// The names are read at time 0, while the clip itself is fetched with the caller's context.
const CL_Clip *SOP_Limit::fetchClip(OP_Context &ctx)
{
    UT_String net, chop;
    evalString(net, "net", 0, 0.0f);
    evalString(chop, "chop", 0, 0.0f);
    return SOPfetchClip(this, net.buffer(), chop.buffer(), ctx);
}

// Gives each sample a tangent and an up vector, carrying the up vector along the path so that it
// does not flip. It works on the raw samples, before any limit, so a jump made by Loop does not
// bend the frames.
void SOP_Limit::computeFrames(const float *const xyz[3], int n, float smooth, bool lookat,
                              const UT_Vector3 &target)
{
    const UT_Vector3 yAxis(0, 1, 0), zAxis(0, 0, 1);
    // Old up vectors can be blended only with the same sample in the last cook, so a new sample
    // count starts again from the Y and Z axes.
    if (int(myTangents.size()) != n) {
        myTangents.assign(size_t(n), yAxis);
        myUps.assign(size_t(n), zAxis);
    }
    // A direction needs a sample on either side, and with fewer than three samples none has both.
    if (n < 3) {
        std::fill(myTangents.begin(), myTangents.end(), yAxis);
        std::fill(myUps.begin(), myUps.end(), zAxis);
        return;
    }
    auto P = [xyz](int i) {
        return UT_Vector3(xyz[0] ? xyz[0][i] : 0.0f, xyz[1] ? xyz[1][i] : 0.0f,
                          xyz[2] ? xyz[2][i] : 0.0f);
    };
    UT_Vector3 prevT = yAxis, prevU = zAxis;
    for (int i = 1; i <= n - 2; i++) {
        const UT_Vector3 p = P(i), prev = P(i - 1), next = P(i + 1);
        // Normalised first: the steps of a finely sampled path are far
        // shorter than the tolerance, yet their directions hold.
        UT_Vector3 t = next - prev;
        t.normalize();
        // Neighbours in the same place give no direction, so the last good tangent is carried on.
        if (tiny(t))
            t = prevT;
        UT_Vector3 u;
        if (lookat)
            u = target - p;
        else
            u = cross(next - p, p - prev);
        u.normalize();
        // On a straight stretch the cross product vanishes; the up vector of the sample before
        // then serves.
        if (tiny(u))
            u = prevU;
        // The cross product changes sign where the path bends the other way. Turning it towards
        // the previous up vector keeps a tube or strip from twisting over at that sample.
        u = SOPalignAbout(u, prevU, t);
        // The first inner sample is also matched to its own value from the last cook, so that the
        // chain which follows from it does not start off flipped between two cooks.
        if (i == 1)
            u = SOPalignAbout(u, myUps[1], t);
        const UT_Vector3 &old = myUps[size_t(i)];
        // With smooth at 1 the new vector is taken whole; at 0.25 three quarters of the old one
        // remain, so the result then depends on the cooks before. The sum is complete before it is
        // written over old, which refers to the same element.
        myUps[size_t(i)] = normalized(UT_Vector3((1 - smooth) * old.x() + smooth * u.x(),
                                                 (1 - smooth) * old.y() + smooth * u.y(),
                                                 (1 - smooth) * old.z() + smooth * u.z()));
        myTangents[size_t(i)] = t;
        prevT = t;
        prevU = myUps[size_t(i)];
    }
    // The end samples lack a neighbour on one side and copy the frame next to them.
    myTangents[0] = myTangents[1];
    myUps[0] = myUps[1];
    myTangents[size_t(n - 1)] = myTangents[size_t(n - 2)];
    myUps[size_t(n - 1)] = myUps[size_t(n - 2)];
}

// Takes a recycled path if the pool has one, else makes a new one. The pointer stays good while
// myPaths grows, because the list owns the paths through pointers and does not move them.
SOP_Limit::Path *SOP_Limit::newPath(int first)
{
    std::unique_ptr<Path> p;
    if (!myPool.empty()) {
        p = std::move(myPool.back());
        myPool.pop_back();
    } else {
        p = std::make_unique<Path>();
    }
    // A path grows to the points it holds: in Loop mode a path may start
    // at every sample, and room for all the samples in each would take
    // memory in the square of the sample count.
    p->used = 0;
    p->first = first;
    p->pos.clear();
    myPaths.push_back(std::move(p));
    return myPaths.back().get();
}

// Places every sample in exactly one path, in order, so entry m of a path is always sample first +
// m. buildPath uses that sum to look up channels and frames.
void SOP_Limit::buildPaths(const float *const xyz[3], int n, OP_Context &ctx)
{
    // Last cook's paths go to the pool first, so that newPath can hand them out again.
    for (auto &p : myPaths)
        myPool.push_back(std::move(p));
    myPaths.clear();
    const int mode = evalInt("dolimit", 0, 0.0f);
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (mode != SOP_LIMIT_OFF) {
        const char *names[3] = {"xlimit", "ylimit", "zlimit"};
        for (int a = 0; a < 3; a++) {
            lo[a] = evalFloat(names[a], 0, ctx.time);
            hi[a] = evalFloat(names[a], 1, ctx.time);
            // Limits entered the wrong way round are swapped, as SOPlimitCoordinate needs lo below
            // hi.
            if (lo[a] > hi[a])
                std::swap(lo[a], hi[a]);
        }
    }
    Path *path = newPath(0);
    // Used by Loop alone; it stays 0 in the other modes, where each sample is limited on its own.
    float offset[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        float raw[3], p[3];
        for (int a = 0; a < 3; a++) {
            raw[a] = xyz[a] ? xyz[a][i] : 0.0f;
            p[a] = raw[a] + offset[a];
        }
        bool inside = true;
        for (int a = 0; a < 3; a++)
            inside = inside && p[a] >= lo[a] && p[a] <= hi[a];
        if (mode != SOP_LIMIT_OFF && !inside) {
            // A wrap starts a new path, so no line or mesh is drawn across the jump. Sample 0
            // already has the path made above.
            if (mode == SOP_LIMIT_LOOP && i >= 1)
                path = newPath(i);
            for (int a = 0; a < 3; a++)
                p[a] = SOPlimitCoordinate(p[a], lo[a], hi[a], mode);
            // Later samples go on from the wrapped place. In a range of -1 to 1, raw values 0.5,
            // 1.5, 1.8 give 0.5, then -0.5 with offset -2, then -0.2, which is inside and stays in
            // the same path.
            if (mode == SOP_LIMIT_LOOP)
                for (int a = 0; a < 3; a++)
                    offset[a] = p[a] - raw[a];
        }
        path->pos.push_back(UT_Vector3(p[0], p[1], p[2]));
        path->used++;
    }
    // Recycled paths keep their room from cook to cook (a warm cook of the
    // same samples allocates nothing), but never much more than they hold:
    // otherwise changing samples would leave every pooled path with the
    // room of the longest path it ever held.
    const auto trim = [](Path &p) {
        if (p.pos.capacity() > 2 * p.pos.size() + 64)
            p.pos.shrink_to_fit();
    };
    for (auto &p : myPaths)
        trim(*p);
    for (auto &p : myPool) {
        p->pos.clear();
        trim(*p);
    }
}

void SOP_Limit::buildPath(const Path &path, const Build &b)
{
    const int n = b.samples;
    const int divs = b.divisions;
    const UT_Vector3 yAxis(0, 1, 0), zAxis(0, 0, 1);
    auto frame = [this](int k) { return frameRotation(myTangents[size_t(k)], myUps[size_t(k)]); };
    int output = b.output;
    // One division makes no polygon, so the positions are joined as a line. cookGeometry tests the
    // same case to put the attributes on points; the two must agree.
    if (output == SOP_LIMIT_POLYS && divs == 1)
        output = SOP_LIMIT_LINE;

    switch (output) {
    case SOP_LIMIT_LINE: {
        GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, path.used, 1, 1);
        if (!poly)
            return;
        for (int m = 0; m < path.used; m++) {
            const int k = path.first + m;
            GEO_Point *pt = poly->getVertex(unsigned(m)).getPt();
            pt->getPos() = UT_Vector4(path.pos[size_t(m)].x(), path.pos[size_t(m)].y(),
                                      path.pos[size_t(m)].z(), 1.0f);
            b.colour(pt->getData(), k);
            b.uv(*pt, fraction(k, n), 0.0f, k);
        }
        return;
    }
    case SOP_LIMIT_POLYS: {
        // Divisions 0 give each point an empty polygon (its colour still
        // set); negative divisions never reach a builder.
        if (divs < 0)
            return;
        // Chooses the plane of the polygon. In XZ its normal is Y, which the frame turns onto the
        // tangent, so it stands across the path; in XY its normal is Z, which goes with the up
        // vector.
        const bool zCase = b.lookat || b.rotateMode != SOP_LIMIT_ROTATE_OFF;
        const UT_Vector3 axis = zCase ? zAxis : yAxis;
        UT_Matrix3 rp = b.rotation;
        for (int m = 0; m < path.used; m++) {
            const int k = path.first + m;
            float a, bb, c;
            b.radii(k, a, bb, c);
            // Turns by 45 degrees, scales, and turns back, so the radii act along the diagonals of
            // the local axes. With four divisions the corners lie on the axes, and the radii thus
            // stretch the square along its sides.
            UT_Matrix3 M = axisRotation(axis, thePi / 4) * diagonal(a, bb, c) *
                           axisRotation(axis, -thePi / 4);
            if (b.orient)
                M = M * frame(k);
            if (b.rotateMode != SOP_LIMIT_ROTATE_OFF) {
                M = M * rp;
                // Sample m gets the rotation m + 1 times: a turn of 10 degrees gives 10, 20, 30.
                // The count starts again with each path.
                if (b.rotateMode == SOP_LIMIT_ROTATE_CUMULATIVE)
                    rp = rp * b.rotation;
            }
            GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, divs, divs <= 2 ? 1 : 0, 1);
            if (!poly)
                return;
            b.colour(poly->getData(), k);
            const UT_Vector3 &P = path.pos[size_t(m)];
            for (int j = 0; j < divs; j++) {
                const float th = 2 * thePi * float(j) / float(divs);
                const UT_Vector3 local = zCase ? UT_Vector3(std::cos(th), std::sin(th), 0)
                                               : UT_Vector3(std::cos(th), 0, std::sin(th));
                const UT_Vector3 q = rowTimes(local, M) + P;
                GEO_Point *pt = poly->getVertex(unsigned(j)).getPt();
                pt->getPos() = UT_Vector4(q.x(), q.y(), q.z(), 1.0f);
                // Maps the circle so that a square fills the texture: with four divisions the
                // corners get (1, 1), (0, 1), (0, 0) and (1, 0).
                b.uv(*pt, 0.5f + 0.7071f * std::cos(th + thePi / 4),
                     0.5f + 0.7071f * std::sin(th + thePi / 4), k);
            }
        }
        return;
    }
    case SOP_LIMIT_CIRCLES: {
        UT_Matrix3 rp = b.rotation;
        for (int m = 0; m < path.used; m++) {
            const int k = path.first + m;
            float a, bb, c;
            b.radii(k, a, bb, c);
            UT_Matrix3 M;
            M.identity();
            if (b.orient)
                M = M * frame(k);
            if (b.rotateMode != SOP_LIMIT_ROTATE_OFF) {
                M = M * rp;
                if (b.rotateMode == SOP_LIMIT_ROTATE_CUMULATIVE)
                    rp = rp * b.rotation;
            }
            M = M * diagonal(a, bb, c);
            const UT_Vector3 &P = path.pos[size_t(m)];
            // The centre is an ordinary point of the detail, placed here and passed to the circle,
            // and it carries the texture coordinates.
            GEO_Point *centre = gdp->appendPoint();
            centre->getPos() = UT_Vector4(P.x(), P.y(), P.z(), 1.0f);
            GU_CircleParms parms;
            parms.detail = gdp;
            parms.interrupt = b.interrupt;
            parms.centrePoint = centre;
            parms.transform = UT_Matrix4(M);
            // The last row holds the translation, as vectors are rows.
            parms.transform(3, 0) = P.x();
            parms.transform(3, 1) = P.y();
            parms.transform(3, 2) = P.z();
            GEO_Primitive *circle = GU_PrimCircle::build(parms, GEOPRIMCIRCLE);
            if (circle)
                b.colour(circle->getData(), k);
            b.uv(*centre, 0.0f, fraction(k, n), k);
        }
        return;
    }
    case SOP_LIMIT_SPHERES: {
        for (int m = 0; m < path.used; m++) {
            const int k = path.first + m;
            float a, bb, c;
            b.radii(k, a, bb, c);
            const UT_Vector3 &P = path.pos[size_t(m)];
            GEO_Point *centre = gdp->appendPoint();
            centre->getPos() = UT_Vector4(P.x(), P.y(), P.z(), 1.0f);
            GU_SphereParms parms;
            parms.detail = gdp;
            parms.interrupt = b.interrupt;
            parms.centrePoint = centre;
            // Spheres use neither frame nor rotation; the three radii apply along the fixed axes.
            parms.transform = UT_Matrix4(diagonal(a, bb, c));
            parms.transform(3, 0) = P.x();
            parms.transform(3, 1) = P.y();
            parms.transform(3, 2) = P.z();
            GEO_Primitive *sphere = GU_PrimSphere::build(parms, GEOPRIMSPHERE);
            if (sphere)
                b.colour(sphere->getData(), k);
            b.uv(*centre, 0.0f, fraction(k, n), k);
        }
        return;
    }
    case SOP_LIMIT_POLYSPHERES: {
        for (int m = 0; m < path.used; m++) {
            const int k = path.first + m;
            float a, bb, c;
            b.radii(k, a, bb, c);
            const UT_Vector3 &P = path.pos[size_t(m)];
            GU_SphereParms parms;
            parms.detail = gdp;
            parms.interrupt = b.interrupt;
            parms.transform = UT_Matrix4(diagonal(a, bb, c));
            // The centre is the point, except on an axis the sphere is
            // flattened to nothing along, where it stays at 0.
            parms.transform(3, 0) = a != 0 ? P.x() : 0.0f;
            parms.transform(3, 1) = bb != 0 ? P.y() : 0.0f;
            parms.transform(3, 2) = c != 0 ? P.z() : 0.0f;
            GEO_Primitive *first = GU_PrimSphere::build(parms, GEOPRIMPOLY);
            if (first)
                b.colour(first->getData(), k);
        }
        return;
    }
    case SOP_LIMIT_TUBES:
    case SOP_LIMIT_STRIPS: {
        const bool tube = output == SOP_LIMIT_TUBES;
        // A mesh needs at least one row and one column.
        if (path.used < 1 || divs < 1)
            return;
        int cols = divs;
        int wrap = tube && divs > 2 ? 1 : 0;
        // A textured tube gets a doubled seam column instead of wrapping. With four divisions
        // there are five columns at u 0, 0.25, 0.5, 0.75 and 1, the last in the same place as the
        // first. Sharing one point there would squeeze the whole texture backwards into the last
        // face.
        if (tube && b.texture && divs > 2) {
            cols = divs + 1;
            wrap = 0;
        }
        GU_PrimMesh *mesh =
            GU_PrimMesh::build(gdp, path.used, cols, GEO_HULL_QUAD, wrap, 0, 1, b.interrupt);
        if (!mesh)
            return;
        for (int m = 0; m < path.used; m++) {
            const int k = path.first + m;
            float a, bb, c;
            b.radii(k, a, bb, c);
            UT_Matrix3 M;
            if (tube)
                M = axisRotation(yAxis, thePi / 4) * diagonal(a, bb, c) *
                    axisRotation(yAxis, -thePi / 4);
            else
                M.identity();
            if (b.orient)
                M = M * frame(k);
            const UT_Vector3 &P = path.pos[size_t(m)];
            for (int j = 0; j < cols; j++) {
                UT_Vector3 local;
                if (tube) {
                    const float th = 2 * thePi * float(j) / float(divs);
                    local = UT_Vector3(std::cos(th), 0, std::sin(th));
                } else {
                    // Spreads the columns from -a to a across the strip, so its width is twice the
                    // first radius and the other two are unused. A single column lies on the path
                    // itself.
                    const float s = divs < 2 ? 0.0f : float(j) / float(divs - 1) - 0.5f;
                    local = UT_Vector3(s * 2 * a, 0, 0);
                }
                const UT_Vector3 q = rowTimes(local, M) + P;
                GEO_Point *pt = mesh->getVertex(unsigned(m), unsigned(j)).getPt();
                pt->getPos() = UT_Vector4(q.x(), q.y(), q.z(), 1.0f);
                b.colour(pt->getData(), k);
                b.uv(*pt, fraction(j, cols), fraction(k, n), k);
            }
        }
        return;
    }
    default:
        return;
    }
}

// Problems set clip to null instead of returning, so the stash begun here is always closed by
// destroyStashed and the errors are always taken over.
int SOP_Limit::cookGeometry(OP_Context &ctx)
{
    gdp->stashAll();
    const CL_Clip *clip = fetchClip(ctx);
    if (!clip) {
        UT_String net, chop;
        evalString(net, "net", 0, 0.0f);
        evalString(chop, "chop", 0, 0.0f);
        const std::string source = std::string(net.buffer() ? net.buffer() : "") + "/" +
                                   (chop.buffer() ? chop.buffer() : "");
        UTaddWarning("SOP", SOP_ERR_INVALID_SOURCE, source.c_str());
    }
    const int n = clip ? std::max(clip->getTrackLength(), 0) : 0;
    Build b;
    b.interrupt = ctx.interrupt;
    const int output = evalInt("output", 0, 0.0f);
    const int divisions = evalInt("divisions", 0, ctx.time);
    // Divisions and samples come from the synth: what they would build is
    // bounded before anything is made.
    long long perSample = 2;  // a point and a primitive
    if (output == SOP_LIMIT_POLYSPHERES)
        perSample = 32;  // the sphere builder's 12 points and 20 triangles
    else if (output == SOP_LIMIT_POLYS || output == SOP_LIMIT_TUBES ||
             output == SOP_LIMIT_STRIPS)
        perSample = (long long)std::max(divisions, 1) + 1;
    // The product is formed in long long, as samples times divisions can pass the range of int.
    // With polygons of 4 divisions, 1000 samples count as 5000 elements: four points and one
    // primitive each.
    if (clip && (divisions > SOP_LIMIT_MAX_DIVISIONS ||
                 (long long)n * perSample > SOP_LIMIT_MAX_ELEMENTS)) {
        UTaddError("SOP", SOP_ERR_TEXT,
                   ("Too many divisions for the clip's " + std::to_string(n) +
                    " samples: " + std::to_string(divisions))
                       .c_str());
        clip = nullptr;
    }
    if (clip) {
        for (int c = 0; c < CH_COUNT; c++) {
            UT_String name;
            evalString(name, theChannelParms[c], 0, 0.0f);
            const CL_Track *track =
                name.buffer() && *name.buffer() ? clip->getTrack(name.buffer()) : nullptr;
            if (!track)
                continue;
            // Only samples the track holds are read; a shorter track reads
            // 0 past its end.
            std::vector<float> &s = mySamples[c];
            // Refilling the kept array clears the values of the last cook and reuses its room. The
            // pointer taken below holds until the next assign to the same slot.
            s.assign(size_t(n), 0.0f);
            const int held = std::min(track->getLength(), n);
            for (int k = 0; k < held; k++)
                s[size_t(k)] = (*track)(k);
            b.ch[c] = s.data();
        }
        b.texture = evalInt("texture", 0, 0.0f) != 0;
        b.orient = evalInt("orient", 0, 0.0f) != 0;
        b.rotateMode = evalInt("dorotate", 0, 0.0f);
        b.texScale[0] = evalFloat("texscale", 0, ctx.time);
        b.texScale[1] = evalFloat("texscale", 1, ctx.time);
        b.texOffset[0] = evalFloat("texoffset", 0, ctx.time);
        b.texOffset[1] = evalFloat("texoffset", 1, ctx.time);
        b.rad = evalFloat("rad", 0, ctx.time);
        b.divisions = divisions;
        b.samples = n;
        b.output = output;
        // Set even when rotation is off, since buildPath copies the matrix before it looks at the
        // mode.
        b.rotation.identity();
        if (b.rotateMode != SOP_LIMIT_ROTATE_OFF) {
            // Degrees to radians: degrees / 180 * pi.
            auto radians = [&](int i) { return evalFloat("rotate", i, ctx.time) / 180.0f * thePi; };
            const UT_TransformOrder order(UT_TransformOrder::TSR, UT_TransformOrder::XYZ);
            UT_Matrix3 identity;
            identity.identity();
            identity.rotate(radians(0), radians(1), radians(2), order, b.rotation);
        }
        UT_String lookat;
        evalString(lookat, "lookat", 0, 0.0f);
        if (lookat.buffer() && *lookat.buffer()) {
            OP_Node *container = getFamilyRoot();
            OP_Node *root = getTreeRoot();
            OP_Node *objects = root ? root->findChild("obj") : nullptr;
            OP_Node *target = objects ? objects->findChild(lookat.buffer()) : nullptr;
            UT_Matrix4 m;
            // A name that finds no object, or finds the container itself, leaves lookat false, and
            // the up vectors then follow the bend of the path.
            if (container && target && container != target &&
                target->getRelativeTransform(container, m, ctx)) {
                addExtraInput(container, OP_DEP_DATA);
                addExtraInput(target, OP_DEP_NAME);
                addExtraInput(target, OP_DEP_DATA);
                b.lookat = true;
                // The translation row of the relative transform is the target's origin in the
                // container's space.
                b.lookatPos = UT_Vector3(m(3, 0), m(3, 1), m(3, 2));
            }
        }
        const float *xyz[3] = {b.ch[CH_X], b.ch[CH_Y], b.ch[CH_Z]};
        // The line and both kinds of sphere never read the frames, so these are not worked out for
        // them. For the rest this must come before buildPath, which indexes them by sample.
        if (output == SOP_LIMIT_POLYS || output == SOP_LIMIT_CIRCLES ||
            output == SOP_LIMIT_TUBES || output == SOP_LIMIT_STRIPS)
            computeFrames(xyz, n, evalFloat("flipsmooth", 0, ctx.time), b.lookat, b.lookatPos);
        buildPaths(xyz, n, ctx);

        // Attributes: on points for the line, tubes and strips, on
        // primitives for the shapes at each point.
        b.onPrimitives = output == SOP_LIMIT_POLYS || output == SOP_LIMIT_CIRCLES ||
                         output == SOP_LIMIT_SPHERES || output == SOP_LIMIT_POLYSPHERES;
        if (output == SOP_LIMIT_POLYS && divisions == 1)
            b.onPrimitives = false;
        // Adding an attribute may move the others: every one is added
        // before any offset is taken.
        const int where = b.onPrimitives ? GEO_PRIMITIVE_DICT : GEO_POINT_DICT;
        const float one = 1.0f;
        const float white[3] = {1, 1, 1};
        if (b.ch[CH_ALPHA])
            gdp->addAttribute("Alpha", 4, GB_ATTRIB_FLOAT, &one, where);
        if (b.hasColour())
            gdp->addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white, where);
        // Texture coordinates always go on points, even where colour goes on primitives. Poly
        // spheres write none, so the attribute is not added for them.
        if (b.texture && output != SOP_LIMIT_POLYSPHERES)
            gdp->addTextureAttribute(GEO_POINT_DICT, 0);
        if (b.ch[CH_ALPHA])
            b.alphaOffset = gdp->findAttribute("Alpha", 4, GB_ATTRIB_FLOAT, where);
        if (b.hasColour())
            b.cdOffset = gdp->findAttribute("Cd", 12, GB_ATTRIB_FLOAT, where);
        if (b.texture && output != SOP_LIMIT_POLYSPHERES)
            b.uvOffset = gdp->findTextureAttribute(GEO_POINT_DICT, 0);
        // A negative count builds nothing for any output type, though the attributes are already
        // in place.
        if (divisions >= 0)
            for (const auto &p : myPaths)
                buildPath(*p, b);
    }
    // Reached with or without a clip, so a cook that has no source still finishes with the old
    // geometry gone.
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
