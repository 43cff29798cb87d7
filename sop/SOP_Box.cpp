/*
 * Builds a box in the node's detail, either around the input's bounding box or from the size and
 * centre parameters. The cook settles the six bounds first, then the divisions, then checks the
 * estimated memory of a divided box, and only then lets GU_Detail build it. A refusal travels as
 * an error: it is added before the errors are collected, and the severity test that follows skips
 * the build. The inputs stay locked until the build is over or skipped.
 */
#include "sop/SOP_Box.h"

#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetBoxTemplates()
{
    static PRM_Name doDivsName("dodivs", "Use Divisions");
    static PRM_Name rebarName("rebar", "Enforcement Bars");
    static PRM_Name consolidateName("consolidatepts", "Consolidate Corner Points");
    // The position of an entry is the number handed to the build: 0 is Off, 1 Box, 2 Face. The
    // default of one therefore selects Box.
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("box", "Box (default)"),
                                      PRM_Name("face", "Face"), PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_XYZ, 3, &PRMsizeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, 1, &doDivsName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ_INT, 3, &PRMdivsName, PRMthreeDefaults, nullptr,
                     &PRMrange8),
        PRM_Template(PRM_WORD_TOGGLE, 1, &rebarName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &consolidateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Box::~SOP_Box() {}

int SOP_Box::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= 3) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    // An input takes precedence: its bounds are used as they are, and size and centre are not even
    // read.
    if (GU_Detail *in = inputGeo(0, ctx)) {
        UT_BoundingBox b;
        in->getBBox(&b);
        xmin = b.xmin;
        xmax = b.xmax;
        ymin = b.ymin;
        ymax = b.ymax;
        zmin = b.zmin;
        zmax = b.zmax;
    } else {
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            const float sx = evalFloat("size", 0, ctx.time);
            const float sy = evalFloat("size", 1, ctx.time);
            const float sz = evalFloat("size", 2, ctx.time);
            const float cx = evalFloat("t", 0, ctx.time);
            const float cy = evalFloat("t", 1, ctx.time);
            const float cz = evalFloat("t", 2, ctx.time);
            // Half the size goes to either side of the centre: size 2 at centre 5 spans 4 to 6.
            xmin = cx - sx * 0.5f;
            xmax = cx + sx * 0.5f;
            ymin = cy - sy * 0.5f;
            ymax = cy + sy * 0.5f;
            zmin = cz - sz * 0.5f;
            zmax = cz + sz * 0.5f;
        }
    }
    // The switches are read at time 0 only: animating them has no effect.
    int dx = 0, dy = 0, dz = 0, bars = 0;
    // With the switch off the divisions and bars stay 0, which skips the estimate below and
    // reaches the build as zeros.
    if (evalInt("dodivs", 0, 0.0f)) {
        dx = evalInt("divs", 0, ctx.time);
        dy = evalInt("divs", 1, ctx.time);
        dz = evalInt("divs", 2, ctx.time);
        bars = evalInt("rebar", 0, 0.0f);
    }
    // The estimate applies only when all three directions are divided; a single zero count
    // bypasses it.
    if (dx > 0 && dy > 0 && dz > 0) {
        // A lattice past the memory budget is refused before a point is
        // made: its points, the vertices and primitives of its grid lines
        // (every point lies on three) and of its four bars per cell, the
        // last cook's points given back.
        const double nx = double(dx) + 1.0, ny = double(dy) + 1.0, nz = double(dz) + 1.0;
        // Computed in double because int would overflow: 2000 divisions a side already make about
        // 8 billion points.
        const double points = nx * ny * nz;
        const double cells = bars ? double(dx) * double(dy) * double(dz) : 0.0;
        // Lines along x number ny * nz, and likewise for the other axes. Three divisions a side
        // give 64 points and 48 lines; with bars, 27 cells add 108 more primitives, 156 in all.
        const double prims = ny * nz + nx * nz + nx * ny + 4.0 * cells;
        // A bar counts two vertices, hence eight per cell: the same example comes to 192 + 216 =
        // 408.
        const double vertices = 3.0 * points + 8.0 * cells;
        const double bytes = points * double(sizeof(GEO_Point)) +
                             vertices * double(sizeof(GEO_Vertex)) +
                             prims * double(sizeof(GEO_PrimPoly));
        if (!UT_MemoryBudget::allows(bytes, double(gdp->numPoints()) *
                                                double(sizeof(GEO_Point)))) {
            UTaddError("SOP", SOP_ERR_TEXT,
                       UT_MemoryBudget::refusal(bytes).c_str());
            // The build is skipped after a refusal, so the previous cook's box is removed here
            // instead of staying as the output.
            gdp->clear();
        }
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        // Last cook's elements are reused by the build; what it does not
        // reuse goes afterwards.
        gdp->stashAll();
        const int consolidate = evalInt("consolidatepts", 0, 0.0f);
        const int texture = evalInt("texture", 0, 0.0f);
        gdp->box(xmin, xmax, ymin, ymax, zmin, zmax, dx, dy, dz, bars, consolidate, texture,
                 ctx.interrupt);
        // Must follow the build, which draws on the stashed elements.
        gdp->destroyStashed();
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
