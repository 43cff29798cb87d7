#include "sop/SOP_SequenceBlend.h"

#include <cmath>

#include "gu/GU_Detail.h"
#include "math/UT_Floor.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetSequenceBlendTemplates()
{
    static PRM_Name blendName("blend", "Blend Factor");
    static PRM_Name posName("dopos", "Blend Position");
    static PRM_Name clrName("doclr", "Blend Colors");
    static PRM_Name nmlName("donml", "Blend Normals");
    static PRM_Name uvwName("douvw", "Blend Texture");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_FLOAT, 1, &blendName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &posName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &clrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &nmlName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &uvwName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_SequenceBlend::~SOP_SequenceBlend() {}

int SOP_SequenceBlend::cookGeometry(OP_Context &ctx)
{
    const int n = nInputs();
    float f = evalFloat("blend", 0, ctx.time);
    // A factor that is not a number shows the first shape: it passes
    // neither end test and has no floor, so the split would name no input.
    if (std::isnan(f))
        f = 0.0f;
    if (f <= 0.0f || f >= float(n - 1)) {
        // One end of the sequence: that input as it is.
        const int k = f <= 0.0f ? 0 : n - 1;
        if (lockInput(k, ctx)) {
            duplicateInput(k, ctx, nullptr, 1);
            unlockInput(k);
        }
    } else {
        int i = 0;
        UTfloorFrac(f, i);
        // The floor is taken on f + 1, which can round a factor one float
        // step below n - 1 up to n: that is input n - 2 blended all the
        // way toward the last input, not a blend toward one past it.
        if (i > n - 2) {
            i = n - 2;
            f = 1.0f;
        }
        if (lockInput(i, ctx)) {
            if (!lockInput(i + 1, ctx)) {
                unlockInput(i);
            } else {
                duplicateInput(i, ctx, nullptr, 1);
                if (const GU_Detail *next = inputGeo(i + 1, ctx)) {
                    gdp->blendWith(next, f, evalInt("dopos", 0, 0.0f),
                                   evalInt("doclr", 0, 0.0f),
                                   evalInt("donml", 0, 0.0f),
                                   evalInt("douvw", 0, 0.0f), ctx.interrupt);
                    gdp->markCachesDirty(3);
                }
                unlockInput(i + 1);
                unlockInput(i);
            }
        }
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
