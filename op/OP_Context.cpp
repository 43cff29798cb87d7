/*
 * Holds the settings of one cook request and converts its time to and from frames. Time in seconds
 * is what is stored; frames are computed on demand with the rate of the request's collection, so
 * the same time can give different frames on different contexts. Copying comes in two forms:
 * construction leaves the data and version behind, assignment takes them along, and copyDataFrom
 * moves only the result fields. matches compares a stored context with a new request.
 */
#include "op/OP_Context.h"

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "math/UT_FilterKernel.h"
#include "math/UT_Floor.h"
#include "op/OP_Node.h"
#include "util/UT_Budget.h"
#include "util/UT_Rand.h"

#include <cstdint>

namespace {
// The frames per second of the request's channels: those of the node it
// cooks, else the project's.
float contextFps(const OP_Context &c)
{
    // A collection without a manager does not fall back to the root manager but gets 24, as does a
    // rate of zero or less, so setFrame never divides by zero.
    CH_Manager *m = c.collection ? c.collection->getManager() : OPgetRootManager();
    float fps = m ? m->getFramesPerSecond() : 24.0f;
    return fps > 0 ? fps : 24.0f;
}

const char *filterLabel(int f)
{
    // Replaces a missing label, since dump prints the result with %s, which must not get null.
    const char *label = UTgetFilterLabel(f);
    return label ? label : "Unknown";
}
} // namespace

OP_Context::OP_Context()
    : time(0), xres(0), yres(0), filterX(0), filterY(0), filter(1),
      imageParm1(0), imageParm2(-1), deep(-1), type(0), data(nullptr),
      version(0), flags(OP_CONTEXT_TIMEDEP)
{
}

OP_Context::OP_Context(float t) : OP_Context() { time = t; }

// A copy starts as a new request with the same settings, so data is null and version 0. The node,
// collection, access, interrupt and budget pointers are shared with the source, not duplicated.
OP_Context::OP_Context(const OP_Context &o)
    : time(o.time), xres(o.xres), yres(o.yres), filterX(o.filterX),
      filterY(o.filterY), filter(o.filter), imageParm1(o.imageParm1),
      imageParm2(o.imageParm2), deep(o.deep), type(o.type), data(nullptr),
      version(0), flags(o.flags), node(o.node), collection(o.collection),
      access(o.access), interrupt(o.interrupt), budget(o.budget),
      exprFastPath(o.exprFastPath)
{
    setGlobalTime(o.globalTime());
}

// Unlike the copy constructor, this also takes data and version, so both contexts then point to
// the same data. A new field has to be added in both places.
OP_Context &OP_Context::operator=(const OP_Context &o)
{
    if (this == &o)
        return *this;
    time = o.time;
    xres = o.xres;
    yres = o.yres;
    filterX = o.filterX;
    filterY = o.filterY;
    filter = o.filter;
    imageParm1 = o.imageParm1;
    imageParm2 = o.imageParm2;
    deep = o.deep;
    type = o.type;
    data = o.data;
    version = o.version;
    flags = o.flags;
    node = o.node;
    collection = o.collection;
    access = o.access;
    interrupt = o.interrupt;
    budget = o.budget;
    exprFastPath = o.exprFastPath;
    setGlobalTime(o.globalTime());
    return *this;
}

UT_FrameBudget *OP_Context::cookingBudget() const
{
    // A budget that is set but not cooking is answered as null, so callers need only one test.
    return budget && budget->isCooking() ? budget : nullptr;
}

VFS_Access OP_Context::dataAccess() const
{
    // The request's own access wins; otherwise the command layer's current one is asked for at
    // each call.
    return access ? *access : CMDdataAccess();
}

void OP_Context::copyDataFrom(const OP_Context &o)
{
    type = o.type;
    data = o.data;
    version = o.version;
}

float OP_Context::getFloatFrame() const
{
    // Frame 1 is time 0: at 24 frames per second, time 1 gives 1 * 24 + 1 = 25. Rounding to 5
    // digits removes small float noise from the product.
    return CHroundToDigits(time * contextFps(*this) + 1.0f, 5);
}

int OP_Context::getFrame() const
{
    // Rounds to the nearest frame before truncating; truncation alone would turn 24.9999 into 24.
    return UTtruncInt(UTround(getFloatFrame()));
}

void OP_Context::setFrame(int f)
{
    // In double: the frame before the first int is no int.
    time = float((double(f) - 1.0) / contextFps(*this));
}

void OP_Context::setFloatFrame(float f) { time = (f - 1.0f) / contextFps(*this); }

// This context is the stored one: times within 1e-4, unless either is not
// time dependent; for a stored image request also the same size, band,
// filter, depth, image settings and image mode bit.
int OP_Context::matches(const OP_Context &o) const
{
    // Times 1.0 and 1.00005 match, 1.0 and 1.0002 do not. If either side lacks the time-dependent
    // flag, the difference is ignored.
    const float d = time - o.time;
    const bool timeOk = (d >= -1e-4f && d <= 1e-4f) ||
                        !(flags & OP_CONTEXT_TIMEDEP) ||
                        !(o.flags & OP_CONTEXT_TIMEDEP);
    if (!timeOk)
        return 0;
    // Only this context's type is looked at, so the stored context must be the one the method is
    // called on.
    if (type == OP_DATA_IMAGE)
        return xres == o.xres && yres == o.yres && filter == o.filter &&
               deep == o.deep && filterX == o.filterX &&
               filterY == o.filterY && imageParm1 == o.imageParm1 &&
               imageParm2 == o.imageParm2 &&
               (flags & OP_CONTEXT_IMAGE) == (o.flags & OP_CONTEXT_IMAGE);
    return 1;
}

// Writes one line. Data, version and the flags appear only when set, so a plain request stays
// short.
void OP_Context::dump(FILE *fp) const
{
    fprintf(fp, "type=%d ", type);
    fprintf(fp, "time=%g (%d) ", (double)time, getFrame());
    fprintf(fp, "[%dx%dx%d] ", xres, yres, deep ? 16 : 8);
    fprintf(fp, " %s(%d), %d, %d", filterLabel(filter), filter, filterX,
            filterY);
    if (data)
        fprintf(fp, " Data=0x%08llX", (unsigned long long)(uintptr_t)data);
    if (version)
        fprintf(fp, " Version=%d", version);
    if (flags & OP_CONTEXT_TIMEDEP)
        fprintf(fp, " timedep");
    if (flags & OP_CONTEXT_RENDERING)
        fprintf(fp, " rendering");
    if (flags & OP_CONTEXT_OVERRIDE)
        fprintf(fp, " override");
    if (flags & OP_CONTEXT_MATERIAL)
        fprintf(fp, " material");
    fprintf(fp, "\n");
}
