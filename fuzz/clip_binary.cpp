// Feeds arbitrary bytes to the clip loader in the binary form, then
// evaluates and reports what was loaded.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "clip/CL_Clip.h"
#include "util/UT_ErrorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream is(std::string(reinterpret_cast<const char *>(data), size));
    UTgetErrorManager()->clearErrors();
    CL_Clip clip;
    clip.setLoadBudget(1 << 20);
    clip.load(is, 1, "fuzz");
    UTgetErrorManager()->clearErrors();
    float out[7];
    for (int i = 0; i < clip.getNumTracks() && i < 8; i++)
    {
        const CL_Track *t = clip.getTrack(i);
        clip.evaluate(*t, -5.5f, 9.25f, out, 7);
        t->evaluateSingle(-3.7f);
        t->evaluateSingle(1e9f);
    }
    float x[3], y[3], z[3];
    clip.evaluateRotation(0, 0.0f, 2.0f, x, y, z, 3);
    std::ostringstream os;
    clip.printInfo(os, 24.0f, 0.5f, "", 1, nullptr, nullptr);
    return 0;
}
