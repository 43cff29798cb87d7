/*
 * Places evenly spaced points on the straight segment between two positions, as one polygon, and
 * can give its vertices a texture coordinate. A cook stashes the old geometry, settles the point
 * count, builds the polygon and moves its points, then destroys the stash. Errors go through the
 * global error manager, so stealGlobalErrors has to run before the node's severity is returned.
 */
#include "sop/SOP_Line.h"

#include <string>

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetLineTemplates()
{
    static PRM_Name paName("pa", "Point A");
    static PRM_Name pbName("pb", "Point B");
    static PRM_Name pointsName("points", "Number of Points");
    // The cook compares the chosen index with 1, so Unit has to stay second.
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"),
                                      PRM_Name("unit", "Unit"), PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Range pointsRange(PRM_RANGE_HARD, 2, PRM_RANGE_UI, 5);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_XYZ, 3, &paName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &pbName, PRMxAxisDefaults),
        PRM_Template(PRM_WORD_INT, 1, &pointsName, PRMtwoDefaults, nullptr,
                     &pointsRange),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Line::~SOP_Line() {}

int SOP_Line::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    gdp->stashAll();
    UT_Vector4 a(evalFloat("pa", 0, t), evalFloat("pa", 1, t),
                 evalFloat("pa", 2, t), 1.0f);
    UT_Vector4 b(evalFloat("pb", 0, t), evalFloat("pb", 1, t),
                 evalFloat("pb", 2, t), 1.0f);
    int n = evalInt("points", 0, t);
    // The spacing below divides by n - 1, so a count under 2 must not get past here.
    if (n < 2)
        n = 2;
    if (n > SOP_LINE_MAX_POINTS) {
        const std::string text = "The line asks for " + std::to_string(n) +
                                 " points; at most " +
                                 std::to_string(int(SOP_LINE_MAX_POINTS)) +
                                 " are allowed.";
        UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
        // What stashAll set aside has to be discarded on this exit as well as on the normal one.
        gdp->destroyStashed();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, n, 1, 1);
    // Stays -1 when no texture is wanted, which skips the coordinate writes in the loop.
    int uv = -1;
    if (evalInt("texture", 0, 0.0f) == 1)
        uv = gdp->addTextureAttribute(GEO_VERTEX_DICT, 0);
    else
        // Stashing keeps the attribute dictionaries: a "uv" left from a cook
        // with Unit would give the new vertices coordinates they never got.
        gdp->destroyTextureAttribute(GEO_VERTEX_DICT);
    if (poly) {
        for (int i = 0; i < n && i < poly->getVertexCount(); i++) {
            // With 5 points u is 0, 0.25, 0.5, 0.75 and 1. At both ends one weight is exactly 0,
            // so the end points match A and B without rounding.
            const float u = float(i) / float(n - 1);
            GEO_Vertex &v = poly->getVertex(unsigned(i));
            UT_Vector4 p(a.x() * (1 - u) + b.x() * u,
                         a.y() * (1 - u) + b.y() * u,
                         a.z() * (1 - u) + b.z() * u, 1.0f);
            if (GEO_Point *pt = v.getPt())
                pt->setPos(p);
            if (uv >= 0)
                if (float *f = v.getData().floatAt(uv)) {
                    f[0] = u;
                    f[1] = 0;
                    f[2] = 0;
                }
        }
    }
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
