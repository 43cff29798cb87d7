// The falloff kernels of the metaballs and the process-wide kernel list.
#pragma once

#include "math/UT_Vector2.h"

#include <vector>

// One falloff kernel k(r) of the squared distance divided by the squared
// radius of influence (0 at the centre, 1 at the edge), with its slope
// dk/dr and conservative bounds of both over a range of r (x lowest, y
// highest). The records are static data.
struct GEO_MetaKernel {
    const char *name;
    const char *label;
    float (*value)(float r);
    UT_Vector2 (*valueRange)(const UT_Vector2 &r);
    float (*slope)(float r);
    UT_Vector2 (*slopeRange)(const UT_Vector2 &r);
};

// The process-wide kernel list: "wyvill", "eased", "blinn", "links", then
// any that were added. The first entry is the default kernel.
class GEO_MetaKernelList {
public:
    static GEO_MetaKernelList *getList();
    int entries() const { return int(myKernels.size()); }
    // Below 0 the first entry, past the end the last.
    const GEO_MetaKernel *getKernel(int index) const;
    // The first entry whose name begins with name's first letter; the
    // first entry when none does.
    const GEO_MetaKernel *findKernel(const char *name) const;
    int addKernel(const GEO_MetaKernel *kernel);
    // Removes the added kernel (never one of the four built-in ones) whose
    // name begins like name's, searching from the last; its former index,
    // 3 when none matched, entries() - 1 when only built-ins are there.
    int removeKernel(const GEO_MetaKernel *kernel);
    int removeKernel(const char *name);
    // Reads a kernel list file: '#' starts a comment, "include FILE" reads
    // FILE (relative to the current directory, at most 16 files deep) and a
    // line of one word names a kernel plug-in, which this system does not
    // load. Unreadable files and other lines are passed over silently.
    void loadFile(const char *path);

    // The names older callers use.
    static GEO_MetaKernelList &get() { return *getList(); }
    const GEO_MetaKernel *entry(int i) const { return getKernel(i); }
    const GEO_MetaKernel *entry(const char *name) const { return findKernel(name); }

private:
    GEO_MetaKernelList();
    void loadFile(const char *path, int depth);
    std::vector<const GEO_MetaKernel *> myKernels;
};
using GEO_MetaKernelTable = GEO_MetaKernelList;
