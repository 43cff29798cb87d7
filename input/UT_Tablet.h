// Pen tablets as the Tablet operator reads them: a backend opens the
// process's packet source (after which pen packets reach the input-event
// hub as UT_INPUT_TABLET_PACKET records from the main loop), gives the
// ranges of the tablet's axes and closes the source again. The process
// uses one backend: X Input 2 unless another was installed (a null
// backend that reports the missing driver once, or a test's fake).
#pragma once

#include <memory>
#include <stdint.h>

// The tablet axes whose ranges the operator reads.
enum UT_TabletAxisId { UT_TABLET_AXIS_X = 0, UT_TABLET_AXIS_Y, UT_TABLET_AXIS_Z,
                       UT_TABLET_AXIS_TANGENT, UT_TABLET_AXES };

struct UT_TabletAxis
{
    int32_t min = 0;
    int32_t max = 0;
    int32_t units = 0;
    int32_t resolution = 0;
};

class UT_TabletBackend {
public:
    virtual ~UT_TabletBackend() {}
    // Opens the packet source; 1 when packets can come.
    virtual int open() = 0;
    virtual void close() = 0;
    // The range of an axis (all 0 when unknown).
    virtual UT_TabletAxis getAxis(int axis) = 0;
};

UT_TabletBackend *UTgetTabletBackend();
// Installs a backend (null: back to X Input 2).
void UTsetTabletBackend(std::unique_ptr<UT_TabletBackend> backend);
std::unique_ptr<UT_TabletBackend> UTmakeNullTabletBackend();
std::unique_ptr<UT_TabletBackend> UTmakeXInputTabletBackend();
