// A reference-plane stored form, binary and text, read into a construction
// plane whose grid is then walked the way picking walks it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "viewer/DM_ConstructionPlane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes((const char *)data, size);
    for (int binary = 0; binary < 2; binary++) {
        DM_ConstructionPlane p(DM_PLANE_XY, 1, 1, 4, 4, 0);
        std::istringstream in(bytes);
        if (p.load(in, binary) != 0)
            continue;
        UT_Vector3 pt, a, b;
        unsigned checked = 0;
        for (unsigned i = 0; i <= p.divisionsX; i += 1 + p.divisionsX / 8)
            for (unsigned j = 0; j <= p.divisionsY; j += 1 + p.divisionsY / 8)
                checked += p.pickedPoint(int(i), int(j), pt);
        const unsigned line[3] = {DM_GRID_PICK_LINE, p.divisionsX, ~0u};
        p.pickedLine(line, a, b);
        p.setAnchor(p.origin);
        p.constrainedPoint(UT_Vector3(1, 2, 3), UT_Vector3(0, 0, -1), pt);
        p.raisedPoint(UT_Vector3(1, 2, 3), UT_Vector3(1, 0, 0), pt);
        (void)checked;
    }
    DMresetPlaneColors();
    return 0;
}
