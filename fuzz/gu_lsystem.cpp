// Derives and draws L-systems whose premise and rules are arbitrary text,
// as a synth's lsystem operator would: settings (generations, angles,
// steps, rows and columns, seeds) come from the bytes too, NaN and huge
// values included, and the symbol budget is small so that growing rules
// reach it. Every third byte run picks tubes. Checks that every primitive
// made refers to points of the detail.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzBytes.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_LSystem.h"
#include "gu_fuzz_common.h"
#include "util/UT_ErrorManager.h"

namespace {

const GU_Detail *theLeaf = nullptr;

const GU_Detail *leaf(char symbol, float, float, float, void *)
{
    return symbol == 'J' ? theLeaf : nullptr;
}

float channel(int index, void *) { return float(index % 7); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    static GU_Detail leafGeo;
    static bool once = false;
    if (!once) {
        leafGeo.appendPoint()->setPos(UT_Vector4(0, 1, 0, 1));
        once = true;
    }
    theLeaf = &leafGeo;

    GU_LSystem ls;
    GU_Detail out;
    ls.output = &out;
    ls.leafLookup = leaf;
    ls.channelLookup = channel;
    ls.symbolBudget = size_t(1) << 18;
    const uint8_t flags = in.byte();
    ls.type = flags & 1;
    ls.tubeTexture = (flags >> 1) & 1;
    ls.pointWidth = (flags >> 2) & 1;
    ls.continuousAngles = (flags >> 3) & 1;
    // Generations: small most of the time, raw (NaN, huge) now and then.
    const float g = in.number();
    ls.generations = (flags & 0x80) ? g : float(in.byte() % 8) + (in.byte() % 4) * 0.25f;
    ls.randomSeed = in.integer();
    ls.randomScale = (flags & 0x40) ? in.number() : 0.0f;
    ls.angle = in.number();
    ls.stepSize = (flags & 0x20) ? in.number() : 0.1f;
    ls.rows = (flags & 0x10) ? in.integer() : in.byte() % 6;
    ls.cols = (flags & 0x10) ? in.integer() : in.byte() % 4;
    ls.tension = in.number();
    ls.branchBlend = in.number();
    ls.gravity = in.number();
    ls.contextIgnore = in.text(8);
    ls.premise = in.text(64);
    const int rules = in.byte() % 6;
    for (int i = 0; i < rules; i++) {
        const std::string r = in.text(96);
        ls.addRule(r.c_str());
    }
    ls.generate();
    guFuzzCheckPoints(out);
    UTgetErrorManager()->clearErrors();
    return 0;
}
