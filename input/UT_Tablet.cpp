/*
 * Holds the process's one tablet backend in a function-local pointer and supplies two
 * implementations for it. The X Input one lists the pens afresh on each call and opens only when
 * it finds one; the null one refuses to open. Callers get a raw pointer that the holder still
 * owns, so installing another backend destroys the one they have.
 */
#include "input/UT_Tablet.h"

#include <cmath>
#include <vector>

#include "sys/SYS_Tablet.h"
#include "util/UT_Diagnostic.h"

namespace {

class NullBackend : public UT_TabletBackend {
public:
    int open() override
    {
        if (!myReported)
            UTprintError("Error. No tablet driver found.\n");
        myReported = 1;
        return 0;
    }
    void close() override {}
    UT_TabletAxis getAxis(int) override { return UT_TabletAxis(); }

private:
    int myReported = 0;
};

// Clamps before the cast, which could otherwise drop high bits: 3e9 gives INT32_MAX, 2.5 gives 3,
// and NaN or infinity gives 0.
int32_t rangeEnd(double v)
{
    if (!std::isfinite(v))
        return 0;
    return v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : (int32_t)std::lround(v);
}

// Pens found on the X connection; packets come through the display's
// event reader while the source is open.
class XInputBackend : public UT_TabletBackend {
public:
    int open() override
    {
        std::vector<SYS_TabletPen> pens;
        SYSgetTabletPens(pens);
        if (pens.empty())
            return 0;
        SYSsetTabletPacketsWanted(1);
        return 1;
    }
    void close() override { SYSsetTabletPacketsWanted(0); }
    UT_TabletAxis getAxis(int axis) override
    {
        static const int map[UT_TABLET_AXES] = {SYS_PEN_X, SYS_PEN_Y, SYS_PEN_Z, SYS_PEN_WHEEL};
        UT_TabletAxis a;
        if (axis < 0 || axis >= UT_TABLET_AXES)
            return a;
        std::vector<SYS_TabletPen> pens;
        SYSgetTabletPens(pens);
        // The first pen with a non-negative valuator for the axis decides; units and resolution
        // stay 0.
        for (const SYS_TabletPen &p : pens) {
            const int k = map[axis];
            if (p.valuator[k] >= 0) {
                a.min = rangeEnd(p.min[k]);
                a.max = rangeEnd(p.max[k]);
                return a;
            }
        }
        return a;
    }
};

std::unique_ptr<UT_TabletBackend> &theBackend()
{
    static std::unique_ptr<UT_TabletBackend> b;
    return b;
}

} // namespace

UT_TabletBackend *UTgetTabletBackend()
{
    // Installing null leaves the holder empty, so the next call creates the X Input backend again.
    if (!theBackend())
        theBackend() = UTmakeXInputTabletBackend();
    return theBackend().get();
}

void UTsetTabletBackend(std::unique_ptr<UT_TabletBackend> backend)
{
    theBackend() = std::move(backend);
}

std::unique_ptr<UT_TabletBackend> UTmakeNullTabletBackend()
{
    return std::make_unique<NullBackend>();
}

std::unique_ptr<UT_TabletBackend> UTmakeXInputTabletBackend()
{
    return std::make_unique<XInputBackend>();
}
