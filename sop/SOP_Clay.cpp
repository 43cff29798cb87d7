/*
 * Builds the clay operator's parameter list and cooks the node. The cook duplicates input 0 into
 * gdp, fills one GU_WarpParms from the parameters and passes it to gdp->warp. The stdswitcher
 * folder decides how the pull is described: a full transform, a distance along normals or a
 * direction, a point, or a parametric target. Errors are collected with stealGlobalErrors before a
 * severity is read, and an error found before the warp leaves it out. Once the inputs are locked,
 * each way out of the cook unlocks them again.
 */
#include "sop/SOP_Clay.h"

#include "gu/GU_Detail.h"
#include "gu/deform/GU_Warp.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#include <cmath>

namespace {

// The displacement source: the folder shown in the lower switcher.
enum ClaySource { CLAY_MATRIX = 0, CLAY_VECTOR = 1, CLAY_POINT = 2, CLAY_PRIMITIVE = 3 };
// The cook switches on the raw folder index, so these values have to follow the order of stdPages
// below. The fourth page is handled by the default label rather than by its name.
static_assert(CLAY_PRIMITIVE == 3, "folder order of stdswitcher");

// The U/V folders are a plain switcher; the source folders carry the flag
// 0x20000000 as well. Neither is silent: their values are the node's.
const unsigned theClayFolderType = PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER;
const unsigned theClaySourceType = theClayFolderType | 0x20000000u;
// 0x401 with the bit 0x20000000 added gives 0x20000401. Changing either word stops the build here
// instead of altering what projects hold.
static_assert(theClayFolderType == 0x401u && theClaySourceType == 0x20000401u,
              "switcher type words are stored in projects");

} // namespace

// The table and what it refers to are static, so they are built on the first call and the returned
// pointer stays valid. The cook reads these parameters by token, so renaming one here means
// renaming it there.
PRM_Template *SOPgetClayTemplates()
{
    // The table below picks these by position, so a name inserted in the middle shifts the later
    // indices.
    static PRM_Name names[] = {
        PRM_Name("uwarp", "Deform along U"),
        PRM_Name("vwarp", "Deform along V"),
        PRM_Name("uvswitcher", nullptr),
        PRM_Name("u", "U"),
        PRM_Name("uusebias", "U Bias"),
        PRM_Name("ubias", "U Bias"),
        PRM_Name("usharp", "U Sharpness"),
        PRM_Name("v", "V"),
        PRM_Name("vusebias", "V Bias"),
        PRM_Name("vbias", "V Bias"),
        PRM_Name("vsharp", "V Sharpness"),
        PRM_Name("dist", "Distance"),
        PRM_Name("normal", "Normal"),
        PRM_Name("coord", "Coordinates"),
    };
    // Each page takes as many of the following templates as its number says. U takes u, uusebias,
    // ubias and usharp, and V takes the next four.
    static PRM_Default uvPages[] = {PRM_Default(4, "U"), PRM_Default(4, "V")};
    // The counts 6, 3, 1 and 1 cover xOrd to p, then dist, normal and dir, then coord, then
    // uvsnap. A parameter added to a page needs its count raised, or the later pages shift by one.
    static PRM_Default stdPages[] = {PRM_Default(6, "Matrix"), PRM_Default(3, "Vector"),
                                     PRM_Default(1, "Point"), PRM_Default(1, "Primitive")};
    static PRM_Default empty(0, "");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, &empty, &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_TOGGLE, 2, 1, &names[0], PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[1], PRMoneDefaults),
        PRM_Template(theClayFolderType, 2, &names[2], uvPages),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[4], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[5], PRMhalfDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[6], PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &names[8], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[9], PRMhalfDefaults, nullptr, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[10], PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template(theClaySourceType, 4, &PRMstdswitcherName, stdPages),
        PRM_Template(PRM_WORD_MENU, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMpName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[11], PRMoneDefaults, nullptr, &PRMrange20),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[12], PRMoneDefaults),
        PRM_Template(PRM_WORD_DIRECTION, 3, &PRMdirName, PRMzAxisDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &names[13], PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 2, &PRMuvsnapName, PRMzeroDefaults, nullptr, &PRMrange23),
        PRM_Template()};
    return t;
}

SOP_Clay::~SOP_Clay() {}

// Returns the node's error severity. The order is lock, duplicate, group, common warp settings,
// then the settings of the chosen source folder.
int SOP_Clay::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    GU_WarpParms parms;
    parms.interrupt = ctx.interrupt;
    // A failed lock returns directly, without the unlockInputs that finish() makes.
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);

    auto finish = [&]() {
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    };
    // Errors have to be taken over from the global manager first. A severity read before that
    // would miss one that an expression has just raised.
    auto failed = [&]() {
        stealGlobalErrors();
        return getErrorManager().getSeverity() >= UT_SEVERITY_ERROR;
    };

    UT_String pattern;
    evalString(pattern, "group", 0, t);
    GB_PrimitiveGroup *group = nullptr;
    // An empty pattern leaves group null and is no error. A pattern that has text but gives no
    // group ends the cook.
    if (pattern.buffer() && *pattern.buffer()) {
        group = parsePrimitiveGroups(pattern.buffer());
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            unlockInputs();
            stealGlobalErrors();
            return UT_SEVERITY_ERROR;
        }
    }
    if (failed())
        return finish();

    // The toggles are read at time 0, so they do not follow the cook time. The positions, biases
    // and sharpness values are read at t.
    parms.doU = evalInt("uwarp", 0, 0.0f);
    parms.doV = evalInt("vwarp", 0, 0.0f);
    parms.u = evalFloat("u", 0, t);
    parms.v = evalFloat("v", 0, t);
    parms.useUBias = evalInt("uusebias", 0, 0.0f);
    parms.useVBias = evalInt("vusebias", 0, 0.0f);
    parms.uBias = evalFloat("ubias", 0, t);
    parms.vBias = evalFloat("vbias", 0, t);
    parms.uSharpness = evalFloat("usharp", 0, t);
    parms.vSharpness = evalFloat("vsharp", 0, t);
    if (failed())
        return finish();
    parms.group = group;

    // Evaluates a vector parameter; the components are read y, x, z (kept
    // so that expressions with side effects run in the same order).
    auto evalYXZ = [&](const char *token, float out[3]) {
        out[1] = evalFloat(token, 1, t);
        out[0] = evalFloat(token, 0, t);
        out[2] = evalFloat(token, 2, t);
    };

    // A break after failed() skips the warp but still reaches finish(), so the inputs are unlocked
    // on that path too.
    switch (evalInt("stdswitcher", 0, 0.0f)) {
    case CLAY_MATRIX: {
        float tr[3], ro[3], sc[3], pv[3];
        // Parameter by parameter, each whole (expressions run in this order).
        auto evalXYZ = [&](const char *token, float out[3]) {
            for (int i = 0; i < 3; i++)
                out[i] = evalFloat(token, i, t);
        };
        evalXYZ("t", tr);
        evalXYZ("r", ro);
        evalXYZ("s", sc);
        evalXYZ("p", pv);
        if (failed())
            break;
        parms.mode = GU_WARP_MATRIX;
        OPbuildXform<float>(evalInt("xOrd", 0, 0.0f), evalInt("rOrd", 0, 0.0f), tr[0], tr[1],
                            tr[2], ro[0], ro[1], ro[2], sc[0], sc[1], sc[2], pv[0], pv[1], pv[2],
                            parms.transform);
        gdp->warp(parms);
        break;
    }
    case CLAY_VECTOR:
        // With the toggle on, the distance goes along normals and dir is not read. With it off,
        // direction and distance become a plain translation passed as a matrix warp.
        if (evalInt("normal", 0, 0.0f)) {
            parms.mode = GU_WARP_NORMAL;
            parms.distance = evalFloat("dist", 0, t);
            if (!failed())
                gdp->warp(parms);
        } else {
            parms.mode = GU_WARP_MATRIX;
            float d[3];
            evalYXZ("dir", d);
            float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // A zero or tiny direction is left as it is, which avoids dividing by zero. Otherwise
            // dir (0, 3, 4) has a squared length of 25, becomes (0, 0.6, 0.8), and with a distance
            // of 2 moves by (0, 1.2, 1.6).
            if (len2 > 1.1754944e-38f && len2 != 1.0f) {
                float inv = 1.0f / std::sqrt(len2);
                for (float &c : d)
                    c *= inv;
            }
            float dist = evalFloat("dist", 0, t);
            for (float &c : d)
                c *= dist;
            if (failed())
                break;
            // Rotation 0, scale 1 and pivot 0 leave just the translation d, so the two order menus
            // make no difference to this matrix.
            OPbuildXform<float>(evalInt("xOrd", 0, 0.0f), evalInt("rOrd", 0, 0.0f), d[0], d[1],
                                d[2], 0, 0, 0, 1, 1, 1, 0, 0, 0, parms.transform);
            gdp->warp(parms);
        }
        break;
    case CLAY_POINT: {
        float c[3];
        evalYXZ("coord", c);
        parms.point = UT_Vector4(c[0], c[1], c[2], 1);
        if (failed())
            break;
        parms.mode = GU_WARP_POINT;
        gdp->warp(parms);
        break;
    }
    // Takes the Primitive folder and any index outside the enum.
    default: {
        float su = evalFloat("uvsnap", 0, t);
        float sv = evalFloat("uvsnap", 1, t);
        if (failed())
            break;
        // A first primitive that cannot be evaluated there gives no point
        // to pull to: the parametric target serves as it does without one.
        GU_Detail *snap = nConnectedInputs() == 2 ? inputGeo(1, ctx) : nullptr;
        UT_Vector4 pos;
        // The tests run left to right: a missing second input or an empty one stops before
        // primitive(0) is asked for. A negative result from evaluate counts as failure.
        if (snap && snap->numPrimitives() > 0 &&
            snap->primitive(0)->evaluate(pos, su, sv, 0, 0) >= 0) {
            parms.point = UT_Vector4(pos[0], pos[1], pos[2], 1);
            parms.mode = GU_WARP_POINT;
        } else {
            parms.mode = GU_WARP_PRIMITIVE;
            parms.targetU = su;
            parms.targetV = sv;
        }
        gdp->warp(parms);
        break;
    }
    }
    return finish();
}
