/*
 * Builds two kinds of surface from parameters alone: a flat grid, and the polygons of an implicit
 * function sampled in a box. Both cooks stash the old elements, evaluate parameters, refuse
 * oversized requests before building, and destroy the stash at the end even when nothing was
 * built. For the iso surface, the polygonizer calls back into the node: each sample stores its
 * point in myX, myY and myZ, and the expression reads them through evalVariableValue. Errors go to
 * the global manager first and are then moved into the node, whose severity is returned.
 */
#include "sop/SOP_Grid.h"

#include <cmath>
#include <functional>
#include <string>

#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "gu/meta/GU_Polygonizer.h"
#include "gu/GU_PrimMesh.h"
#include "math/UT_BoundingBox.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetGridTemplates()
{
    // The position in this menu is the type number the cook uses: 0 polygons, 1 mesh, 2 NURBS, 3
    // Bezier. gridBytes and the range test in the cook depend on this order.
    static PRM_Name typeItems[] = {PRM_Name(PRMpolyName), PRM_Name(PRMmeshName),
                                   PRM_Name(PRMnurbsName), PRM_Name(PRMbezierName),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name interpuName("interpu", "End-point interpolate in U");
    static PRM_Name interpvName("interpv", "End-point interpolate in V");
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("rowcol", "Row & Columns"),
                                      PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMoneDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMzeroDefaults, &PRMplaneMenu),
        PRM_Template(PRM_WORD_XYZ, 2, &PRMsizeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &PRMrowsName, PRMtenDefaults, nullptr, &PRMrange8),
        PRM_Template(PRM_WORD_INT, 1, &PRMcolsName, PRMtenDefaults, nullptr, &PRMrange8),
        PRM_Template(PRM_WORD_INT, 1, &PRMorderuName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_INT, 1, &PRMordervName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_TOGGLE, 1, &interpuName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &interpvName, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

PRM_Template *SOPgetIsoTemplates()
{
    // Name flag 1 marks the function as an expression the node evaluates
    // itself, sample by sample.
    static PRM_Name funcName("func", "Implicit Function", 1);
    static PRM_Name minName("min", "Minimum Bound");
    static PRM_Name maxName("max", "Maximum Bound");
    static PRM_Default sphere(0.0f, "$X*$X + $Y*$Y + $Z*$Z - 1");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_FLOAT, 1, &funcName, &sphere),
        PRM_Template(PRM_WORD_XYZ, 3, &minName, PRMminusOneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &maxName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ_INT, 3, &PRMdivsName, PRMtenDefaults, nullptr, &PRMrange6),
        PRM_Template()};
    return t;
}

const OP_LocalVariable *SOPgetIsoVariables()
{
    static const OP_LocalVariable v[] = {
        {"X", SOP_ISO_X, 0}, {"Y", SOP_ISO_Y, 0}, {"Z", SOP_ISO_Z, 0}, {nullptr, 0, 0}};
    return v;
}

SOP_Grid::~SOP_Grid() {}

namespace {

// The bytes a grid of the record's size holds: its points, and its one
// hull or the polygons the connectivity makes of its cells.
double gridBytes(const GU_GridParms &parms, int type)
{
    // Negative counts are taken as 0 so the estimate never goes below zero. Doubles are used
    // because products of two large ints would overflow an int.
    const double rows = parms.rows > 0 ? double(parms.rows) : 0.0;
    const double cols = parms.cols > 0 ? double(parms.cols) : 0.0;
    const double points = rows * cols;
    // Cells lie between neighbouring points, so 10 x 10 points give 81 cells, and a single row or
    // column gives none.
    const double cells = rows > 1 && cols > 1 ? (rows - 1) * (cols - 1) : 0.0;
    // This is the case of one hull for the whole grid: one primitive that uses each point once. It
    // also serves polygon grids until the switch below replaces the counts.
    double prims = 1.0, vertices = points;
    if (type == 0) {
        switch (parms.connectivity) {
        case GEO_HULL_ROWS: prims = rows; break;
        case GEO_HULL_COLS: prims = cols; break;
        // Every point is used by one row and one column: 10 x 10 points make 20 polygons with 200
        // vertices.
        case GEO_HULL_ROWCOL:
            prims = rows + cols;
            vertices = 2.0 * points;
            break;
        // Four vertices for each cell: 81 cells make 81 polygons with 324 vertices.
        case GEO_HULL_QUAD:
            prims = cells;
            vertices = 4.0 * cells;
            break;
        // The remaining connectivities are counted as two triangles a cell: 81 cells make 162
        // polygons with 486 vertices.
        default:
            prims = 2.0 * cells;
            vertices = 6.0 * cells;
            break;
        }
    }
    // The hull case is also charged at the size of a polygon primitive, so the result is an
    // estimate and not an exact allocation size.
    return points * double(sizeof(GEO_Point)) + vertices * double(sizeof(GEO_Vertex)) +
           prims * double(sizeof(GEO_PrimPoly));
}

} // namespace

int SOP_Grid::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    GU_GridParms parms;
    parms.interrupt = ctx.interrupt;
    // The last cook's elements are given back when this one is built.
    const double released = double(gdp->numPoints()) * double(sizeof(GEO_Point)) +
                            double(gdp->numPrimitives()) * double(sizeof(GEO_PrimPoly));
    // Stashing comes after the released bytes are computed, since that sum reads the element
    // counts of the last cook.
    gdp->stashAll();
    parms.rows = evalInt("rows", 0, t);
    parms.cols = evalInt("cols", 0, t);
    parms.uorder = evalInt("orderu", 0, t);
    parms.vorder = evalInt("orderv", 0, t);
    parms.interpEndsU = evalInt("interpu", 0, 0.0f);
    parms.interpEndsV = evalInt("interpv", 0, 0.0f);
    parms.xsize = evalFloat("size", 0, t);
    parms.ysize = evalFloat("size", 1, t);
    parms.xcenter = evalFloat("t", 0, t);
    parms.ycenter = evalFloat("t", 1, t);
    parms.zcenter = evalFloat("t", 2, t);
    // The menus and toggles are read at time 0, while sizes, counts and centre follow the cook's
    // time.
    parms.orientation = evalInt("orient", 0, 0.0f);
    parms.connectivity = evalInt("surftype", 0, 0.0f);
    parms.texture = evalInt("texture", 0, 0.0f);
    const int type = evalInt("type", 0, 0.0f);
    stealGlobalErrors();
    // A synth's rows and columns are held to what the mesh builder takes
    // before anything is allocated; the builder reports negative counts.
    const long long vertices = (long long)parms.rows * (long long)parms.cols;
    // A type outside the four menu entries is skipped here, so neither the size tests nor
    // buildGrid see it.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && type >= 0 && type <= 3) {
        const double bytes = gridBytes(parms, type);
        // The product is formed in 64 bits. Both counts must be positive for this message, because
        // two negative counts would also give a positive product.
        if (parms.rows > 0 && parms.cols > 0 && vertices > GU_MESH_MAX_VERTICES)
            UTaddError("SOP", SOP_ERR_TEXT,
                       ("The grid of " + std::to_string(parms.rows) + " x " +
                        std::to_string(parms.cols) + " points is larger than " +
                        std::to_string(GU_MESH_MAX_VERTICES) + " points.")
                           .c_str());
        else if (!UT_MemoryBudget::allows(bytes, released))
            UTaddError("SOP", SOP_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
        else
            gdp->buildGrid(parms, type);
    }
    // This runs on the refused paths too, so a failed cook does not keep the previous grid.
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

SOP_Iso::SOP_Iso(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    // The index is looked up once here so that samples need no search by name. It stays -1 when
    // there is no parameter list, and the cook then skips the polygonizer.
    myFuncIndex = getParmList() ? getParmList()->getParmIndex("func") : -1;
}

SOP_Iso::~SOP_Iso() {}

// Answers with the point the density function stored last, so the values mean something only while
// a sample is being evaluated.
float SOP_Iso::evalVariableValue(int index)
{
    switch (index) {
    case SOP_ISO_X:
        return myX;
    case SOP_ISO_Y:
        return myY;
    case SOP_ISO_Z:
        return myZ;
    default:
        return 0.0f;
    }
}

int SOP_Iso::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    gdp->stashAll();
    UT_BoundingBox box(evalFloat("min", 0, t), evalFloat("min", 1, t), evalFloat("min", 2, t),
                       evalFloat("max", 0, t), evalFloat("max", 1, t), evalFloat("max", 2, t));
    int divs[3];
    for (int a = 0; a < 3; a++)
        divs[a] = evalInt("divs", a, t);
    stealGlobalErrors();
    // The polygonizer raises divisions below 3 to 3; the samples of what is
    // left are bounded here, in 64 bits, before anything is allocated.
    long long samples = 1;
    // The loop works by reference, so the raised divisions are also the ones passed to the
    // polygonizer.
    for (int &d : divs) {
        if (d < 3)
            d = 3;
        // An axis with d divisions has d + 1 samples: 255 on each axis gives exactly 16777216,
        // which is allowed, and 256 gives 16974593, which is refused.
        samples *= (long long)d + 1;
        // Stopping here also keeps the product in range: at most 2^24 is multiplied by at most
        // 2^31 before the next test.
        if (samples > MAX_SAMPLES)
            break;
    }
    if (samples > MAX_SAMPLES)
        UTaddError("SOP", SOP_ERR_TEXT,
                   ("The divisions " + std::to_string(divs[0]) + " x " + std::to_string(divs[1]) +
                    " x " + std::to_string(divs[2]) + " ask for more than " +
                    std::to_string(MAX_SAMPLES) + " samples of the function.")
                       .c_str());
    const float lo[3] = {box.xmin, box.ymin, box.zmin}, hi[3] = {box.xmax, box.ymax, box.zmax};
    for (int a = 0; a < 3; a++)
        if (!std::isfinite(lo[a]) || !std::isfinite(hi[a])) {
            // One message is enough, so the loop stops at the first axis with a NaN or infinite
            // bound.
            UTaddError("SOP", SOP_ERR_TEXT, "The bounds of the iso surface are not finite.");
            break;
        }
    stealGlobalErrors();
    // Both refusals above only add an error; this test is what keeps the polygonizer from running
    // after them.
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && myFuncIndex >= 0) {
        myX = myY = myZ = 0;
        // The node and the cook's request travel with the function itself,
        // so two iso nodes never share a sample point.
        // The function carries one pointer, to what it needs: a function
        // of more than two words would be allocated at every cook.
        struct Sampling {
            SOP_Iso *node;
            OP_Context &ctx;
            int func;
        } sampling{this, ctx, myFuncIndex};
        // The function holds a reference to a local of this block, so it must not be kept after
        // GUpolygonize returns.
        const std::function<float(const UT_Vector3 &)> density =
            [&sampling](const UT_Vector3 &p) {
                SOP_Iso *node = sampling.node;
                // The point has to be stored before evalFloat, which reads it back for $X, $Y and
                // $Z. These members are shared by all samples of the node, so two samples
                // evaluated at once would overwrite each other.
                node->myX = p.x();
                node->myY = p.y();
                node->myZ = p.z();
                return node->evalFloat(sampling.func, 0, sampling.ctx);
            };
        GUpolygonize(*gdp, density, box, divs[0], divs[1], divs[2], &myLayers, ctx.interrupt);
    }
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
