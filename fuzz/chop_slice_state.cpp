// A time-sliced channel operator's slice-state entry ("bts" or "ts" and
// the operator's name: the slice header, the channel states and the clip)
// in, read by a small time-sliced operator in a fresh project, then the
// node cooked through two slices; then the same as a Noise operator's.
#include <string>

#include "app/AP_Install.h"
#include "chop/CHOP_Noise.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Clip.h"
#include "fuzz/FuzzProject.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_OperatorType.h"

namespace {

class FuzzSlice : public CHOP_TimeSlice {
public:
    FuzzSlice(OP_Network *p, const char *n, OP_OperatorType *t)
        : CHOP_TimeSlice(p, n, t)
    {
    }
    int cookMySlice(OP_Context &, int start, int end) override
    {
        for (int i = 0; i < myClip->getNumTracks(); i++) {
            CL_Track *t = myClip->getTrack(i);
            for (int k = start; k <= end; k++)
                if (k >= 0 && k < t->getLength())
                    (*t)(k) = (float)k;
        }
        return severity();
    }
    int cookMyChop(OP_Context &) override { return severity(); }
    const char *getStateEntryName() const override { return "fuzz"; }
    int getSliceReferenceInput() override { return CHOP_REF_NONE; }
};

OP_Node *makeFuzz(OP_Network *n, const char *name, OP_OperatorType *t)
{
    return new FuzzSlice(n, name, t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool wired = [] {
        APinstallModules();
        CHOPNET_Node::getChildTable()->addOperator(new OP_OperatorType(
            "fuzzslice", "Fuzz Slice", makeFuzz, CHOPbuildTemplates({}, {}),
            0, 1, nullptr, 2));
        return true;
    }();
    (void)wired;
    FuzzProject project;
    if (auto *node = project.makeChop<FuzzSlice>("fuzzslice", "f")) {
        fuzzLoadEntry(node, ChopFuzzEntry(data, size), "btsfuzz", "tsfuzz");
        node->setInt("timeslice", 1, 0, 0);
        fuzzCookAt(*project.director, node, {0.0f, 0.5f});
    }
    // The same body as a Noise operator's entry, whose channel states read
    // their generator state, position and integrators after the name.
    if (auto *noise = project.makeChop<CHOP_Noise>("noise", "n")) {
        noise->setInt("function", 3, 0, 0);
        fuzzLoadEntry(noise, ChopFuzzEntry(data, size), "btsnoise", "tsnoise");
        noise->setInt("timeslice", 1, 0, 0);
        fuzzCookAt(*project.director, noise, {0.0f, 0.5f});
    }
    return 0;
}
