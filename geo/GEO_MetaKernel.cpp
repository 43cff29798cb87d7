// The falloff kernels of the metaballs and the process-wide kernel list.
#include "geo/GEO_MetaKernel.h"

#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "util/UT_DebugTrace.h"
#include "sys/SYS_File.h"
#include "util/UT_String.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>

namespace {

// -- "wyvill": 1 - 22/9 r + 17/9 r^2 - 4/9 r^3 ------------------------------------

const float W22_9 = float(22.0 / 9.0);
const float W17_9 = float(17.0 / 9.0);
const float W4_9 = float(4.0 / 9.0);
const float W34_9 = float(34.0 / 9.0);
const float W4_3 = float(4.0 / 3.0);

float wyvillValue(float r)
{
    if (r > 1)
        return 0;
    if (r < 0)
        return 1;
    return ((W17_9 - W4_9 * r) * r - W22_9) * r + 1;
}

float wyvillSlope(float r)
{
    if (r > 1 || r < 0)
        return 0;
    return (W34_9 - W4_3 * r) * r - W22_9;
}

// -- "eased": (r - 1)^2 ------------------------------------------------------------

float easedValue(float r)
{
    if (r > 1)
        return 0;
    if (r < 0)
        return 1;
    return (r - 1) * (r - 1);
}

float easedSlope(float r)
{
    if (r > 1 || r < 0)
        return 0;
    return 2 * r - 2;
}

// -- "blinn": (e^(-9r) - e^(-9)) / (1 - e^(-9)) from tables -------------------------

const int BLINN_STEPS = 4096;

struct BlinnTables {
    float B;
    float V[BLINN_STEPS + 1];
    float D[BLINN_STEPS + 1];
    BlinnTables()
    {
        float E = std::exp(-9.0f);
        B = 1.0f / (1.0f - E);
        for (int i = 0; i <= BLINN_STEPS; i++) {
            double e = std::exp(-9.0 * i / BLINN_STEPS);
            V[i] = float((e - E) * B);
            D[i] = float(-9.0 * e * B);
        }
        V[0] = 1;
        V[BLINN_STEPS] = 0;
    }
};

const BlinnTables &blinn()
{
    static const BlinnTables t;
    return t;
}

float blinnLookup(const float *T, float r)
{
    float x = r * float(BLINN_STEPS);
    // Checked before the conversion, which is undefined for values out of
    // range (and not a number).
    if (!(x >= 0))
        return T[0];
    if (x >= float(BLINN_STEPS))
        return T[BLINN_STEPS];
    int i = int(x);
    float f = x - float(i);
    return (1 - f) * T[i] + f * T[i + 1];
}

float blinnValue(float r)
{
    if (r > 1)
        return 0;
    if (r < 0)
        return 1;
    return blinnLookup(blinn().V, r);
}

float blinnSlope(float r)
{
    if (r > 1 || r < 0)
        return 0;
    return blinnLookup(blinn().D, r);
}

// -- "links": 1 - 3r near the centre, 1.5 (1 - sqrt r)^2 beyond r = 1/9 ------------

const float NINTH = float(1.0 / 9.0);

float linksValue(float r)
{
    if (r < 0)
        return 1;
    if (r < NINTH)
        return 1 - 3 * r;
    if (r >= 1)
        return 0;
    float s = 1 - std::sqrt(r);
    return 1.5f * s * s;
}

float linksSlope(float r)
{
    if (r < NINTH)
        return -3;
    if (r >= 1)
        return 0;
    return 1.5f * (1 - 1 / std::sqrt(r));
}

// -- Ranges: the kernels fall and their slopes rise over [0, 1] --------------------

template <float (*K)(float)> UT_Vector2 fallingRange(const UT_Vector2 &r)
{
    if (r.y() <= 0)
        return UT_Vector2(1, 1);
    if (r.x() >= 1)
        return UT_Vector2(0, 0);
    return UT_Vector2(r.y() < 1 ? K(r.y()) : 0, r.x() > 0 ? K(r.x()) : 1);
}

template <float (*S)(float)> UT_Vector2 risingSlopeRange(const UT_Vector2 &r)
{
    if (r.y() <= 0 || r.x() >= 1)
        return UT_Vector2(0, 0);
    return UT_Vector2(r.x() > 0 ? S(r.x()) : S(0), r.y() < 1 ? S(r.y()) : 0);
}

UT_Vector2 linksValueRange(const UT_Vector2 &r)
{
    if (r.y() <= 0)
        return UT_Vector2(1, 1);
    if (r.x() >= 1)
        return UT_Vector2(0, 0);
    return UT_Vector2(linksValue(r.y()), linksValue(r.x()));
}

UT_Vector2 linksSlopeRange(const UT_Vector2 &r)
{
    return UT_Vector2(linksSlope(r.x()), linksSlope(r.y()));
}

const GEO_MetaKernel theKernels[4] = {
    {"wyvill", "Wyvill model", wyvillValue, fallingRange<wyvillValue>, wyvillSlope,
     risingSlopeRange<wyvillSlope>},
    {"eased", "Eased model", easedValue, fallingRange<easedValue>, easedSlope,
     risingSlopeRange<easedSlope>},
    {"blinn", "Blinn model", blinnValue, fallingRange<blinnValue>, blinnSlope,
     risingSlopeRange<blinnSlope>},
    {"links", "Links model", linksValue, linksValueRange, linksSlope, linksSlopeRange},
};

} // namespace

GEO_MetaKernelList::GEO_MetaKernelList()
{
    blinn();
    for (const GEO_MetaKernel &k : theKernels)
        myKernels.push_back(&k);
}

GEO_MetaKernelList *
GEO_MetaKernelList::getList()
{
    static GEO_MetaKernelList *theList = [] {
        static GEO_MetaKernelList list;
        // The built-in kernels are in place before the file is read; the
        // file's plug-in lines add none.
        if (char *path = UTfindPathFile("MetaKernels", nullptr)) {
            list.loadFile(path);
            std::free(path);
        }
        return &list;
    }();
    return theList;
}

void
GEO_MetaKernelList::loadFile(const char *path)
{
    loadFile(path, 0);
}

void
GEO_MetaKernelList::loadFile(const char *path, int depth)
{
    // Files that include each other would otherwise nest without end.
    const int MAX_INCLUDE_DEPTH = 16;
    if (!path || depth >= MAX_INCLUDE_DEPTH)
        return;
    // Only regular files (the door's rule): an include of a device or a
    // pipe could block or never end.
    std::unique_ptr<std::istream> in =
        vfsOpenRead(path, VFS_Purpose::USER_FILE, VFS_Access::trusted());
    if (!in)
        return;
    char line[512];
    // Lines are read in pieces of at most 511 characters; each piece is
    // handled as a line of its own.
    while (vfsReadLinePiece(*in, line, sizeof(line))) {
        if (char *hash = std::strchr(line, '#'))
            *hash = '\0';
        UT_String text(line);
        char *argv[64];
        int argc = text.parseArgs(argv, 64);
        if (argc <= 0)
            continue;
        if (std::strcmp(argv[0], "include") == 0 && argc >= 2) {
            loadFile(argv[1], depth + 1);
        } else if (argc == 1) {
            // A kernel plug-in: the hook that would load it does nothing.
            UTdebugTrace(argv[0], "newMetaKernel", 0, 1);
        }
    }
}

const GEO_MetaKernel *
GEO_MetaKernelList::getKernel(int index) const
{
    if (index < 0)
        index = 0;
    if (index >= entries())
        index = entries() - 1;
    return myKernels[size_t(index)];
}

const GEO_MetaKernel *
GEO_MetaKernelList::findKernel(const char *name) const
{
    if (name && *name)
        for (const GEO_MetaKernel *k : myKernels)
            if (k->name && k->name[0] == name[0])
                return k;
    return myKernels[0];
}

int
GEO_MetaKernelList::addKernel(const GEO_MetaKernel *kernel)
{
    if (!kernel || !kernel->name || !kernel->value || !kernel->valueRange || !kernel->slope ||
        !kernel->slopeRange)
        return -1;
    myKernels.push_back(kernel);
    return entries() - 1;
}

int
GEO_MetaKernelList::removeKernel(const GEO_MetaKernel *kernel)
{
    return removeKernel(kernel ? kernel->name : nullptr);
}

int
GEO_MetaKernelList::removeKernel(const char *name)
{
    if (entries() < 5)
        return entries() - 1;
    char c = name ? name[0] : 0;
    for (int i = entries() - 1; i >= 4; i--)
        if (myKernels[size_t(i)]->name[0] == c) {
            myKernels.erase(myKernels.begin() + i);
            return i;
        }
    return 3;
}
