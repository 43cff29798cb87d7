#include "sop/SOP_Blend.h"

#include "gu/GU_Detail.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

static_assert(SOP_Blend::theMaxInputs == GU_Detail::theMaxBlendTargets,
              "one blend target per input");

namespace {

// Weight sums closer to zero than this cannot be divided by: the first
// weight is then raised so that the sum is 1.
const float theSumEpsilon = 0.001f;

} // namespace

PRM_Template *SOPgetBlendTemplates()
{
    static PRM_Name blendName("blend", "Blend");
    static PRM_Name diffName("diff", "Differencing");
    static PRM_Name posName("dopos", "Blend Position");
    static PRM_Name clrName("doclr", "Blend Colors");
    static PRM_Name nmlName("donml", "Blend Normals");
    static PRM_Name uvwName("douvw", "Blend Texture");
    static PRM_Default weights[SOP_Blend::theMaxInputs] = {
        PRM_Default(1), PRM_Default(0), PRM_Default(0), PRM_Default(0),
        PRM_Default(0), PRM_Default(0), PRM_Default(0), PRM_Default(0),
        PRM_Default(0), PRM_Default(0), PRM_Default(0), PRM_Default(0),
        PRM_Default(0), PRM_Default(0), PRM_Default(0), PRM_Default(0)};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr,
                     &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_FLOAT, SOP_Blend::theMaxInputs, &blendName,
                     weights),
        PRM_Template(PRM_WORD_TOGGLE, 1, &diffName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &posName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &clrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &nmlName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &uvwName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

SOP_Blend::~SOP_Blend() {}

int SOP_Blend::lockOnce(int k, OP_Context &ctx)
{
    if (k < 0 || k >= theMaxInputs)
        return 0;
    if (myLocked[k] < 0) {
        // Slots past the node's input list are not tried: they hold
        // nothing, and asking for them would be an error.
        myLocked[k] = k < nInputs() ? lockInput(k, ctx) : 0;
    }
    return myLocked[k] == 1;
}

int SOP_Blend::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    myLocked.fill(-1);

    UT_String pattern;
    evalString(pattern, "group", 0, t);
    const std::string group = pattern.buffer() ? pattern.buffer() : "";
    if (!group.empty())
        lockOnce(0, ctx);

    int colour = evalInt("doclr", 0, 0.0f) != 0;
    int normal = evalInt("donml", 0, 0.0f) != 0;
    int texture = evalInt("douvw", 0, 0.0f) != 0;
    const int position = evalInt("dopos", 0, 0.0f) != 0;
    const int differencing = evalInt("diff", 0, 0.0f) != 0;

    // The inputs that take part and their weights. Differencing puts input
    // 0 first with 1 minus the other weights; otherwise the weights are
    // divided by their sum.
    const GU_Detail *targets[theMaxInputs] = {};
    float weights[theMaxInputs] = {};
    int count = 0;
    if (differencing) {
        targets[0] = lockOnce(0, ctx) ? inputGeo(0, ctx) : nullptr;
        count = 1;
        float sum = 0.0f;
        for (int k = 1; k < theMaxInputs && k < nInputs(); k++) {
            const float w = evalFloat("blend", k, t);
            if (w == 0.0f || !lockOnce(k, ctx))
                continue;
            if (const GU_Detail *d = inputGeo(k, ctx)) {
                targets[count] = d;
                weights[count++] = w;
                sum += w;
            }
        }
        weights[0] = 1.0f - sum;
    } else {
        float sum = 0.0f;
        for (int k = 0; k < theMaxInputs && k < nInputs(); k++) {
            const float w = evalFloat("blend", k, t);
            if (w == 0.0f || !lockOnce(k, ctx))
                continue;
            if (const GU_Detail *d = inputGeo(k, ctx)) {
                targets[count] = d;
                weights[count++] = w;
                sum += w;
            }
        }
        if (count > 0 && sum > -theSumEpsilon && sum < theSumEpsilon) {
            float others = 0.0f;
            for (int k = 1; k < count; k++)
                others += weights[k];
            weights[0] = 1.0f - others;
            sum = 1.0f;
        }
        for (int k = 0; k < count; k++)
            weights[k] /= sum;
    }
    // The output is input 0 again whenever what the blend leaves alone may
    // differ from the previous cook; otherwise only when input 0 cooked.
    // Copying only when input 0 changed would leave points a new group or a
    // switched-off position no longer blends holding the previous blend.
    // With every weight zero no input takes part, and the sum of nothing
    // puts the points at the origin.
    if (colour == myColour && normal == myNormal && texture == myTexture &&
        position == myPosition && group == myGroup)
        duplicateSource(0, ctx);
    else
        duplicateInput(0, ctx, nullptr, 1);
    myColour = colour;
    myNormal = normal;
    myTexture = texture;
    myPosition = position;
    myGroup = group;

    // An attribute is blended only when every connected input has it,
    // whatever its weight.
    for (int k = 0; k < theMaxInputs && k < nInputs() &&
                    (colour || normal || texture);
         k++) {
        if (!lockOnce(k, ctx))
            continue;
        const GU_Detail *d = inputGeo(k, ctx);
        if (!d)
            continue;
        if (d->findDiffuseAttribute(GEO_POINT_DICT) < 0)
            colour = 0;
        if (d->findNormalAttribute(GEO_POINT_DICT) < 0)
            normal = 0;
        if (d->findTextureAttribute(GEO_POINT_DICT, 0) < 0)
            texture = 0;
    }
    if (colour)
        gdp->addDiffuseAttribute(GEO_POINT_DICT);
    if (texture)
        gdp->addTextureAttribute(GEO_POINT_DICT, 0);
    if (normal)
        gdp->addNormalAttribute(GEO_POINT_DICT);

    // The group is resolved on the output, input 0's copy, so that its
    // membership is read on the points being blended.
    GB_PointGroup *points = nullptr;
    if (!group.empty()) {
        GB_PrimitiveGroup *prims = nullptr;
        parseGroups(group.c_str(), gdp, &prims, &points);
    }

    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
        gdp->blendDetails(targets, weights, count, position, colour, normal,
                          texture, points, ctx.interrupt);
    gdp->markCachesDirty(3);
    for (int k = 0; k < theMaxInputs; k++)
        if (myLocked[k] == 1)
            unlockInput(k);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
