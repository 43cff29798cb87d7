// A stored view in its keyword and its positional form (both versions),
// followed by the navigation and projection work that a viewer does with
// whatever was read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "gr/GR_ViewState.h"
#include "math/UT_BoundingBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text((const char *)data, size);
    GR_ViewState::resetDefault();
    for (int form = 0; form < 3; form++) {
        GR_ViewState v;
        std::istringstream in(text);
        if (form == 0)
            v.loadKeywords(in);
        else
            v.loadPositional(in, form);
        v.computeProjection(320, 240);
        v.tumbleFromStart(3, -2, 0);
        v.track(1, 1);
        v.dolly(4);
        v.zoom(-7);
        v.boxZoom(1, 2, 40, 30);
        v.updateInverse();
        v.home(320, 240, UT_BoundingBox(-1, -1, -1, 1, 1, 1), form);
    }
    GR_ViewState::resetDefault();
    return 0;
}
