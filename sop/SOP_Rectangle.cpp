/*
 * Builds one four-vertex polygon and lays it in an axis plane or across a camera's view. The cook
 * stashes the old geometry, builds the polygon, works out four corner positions, writes them to
 * its points, sets or removes the texture coordinates and then drops the stash. The corners come
 * from cameraCorners and a transform when a camera was found, otherwise from Size and Center or
 * the input's bounding box. The parameter list at the top supplies the menus, whose item order the
 * cook relies on.
 */
#include "sop/SOP_Rectangle.h"

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_CameraView.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// The values are the positions of the entries in orientItems, so both lists must keep the same
// order; 0 to 2 also pick a row of the axes table in the cook.
enum SOP_RectangleOrient {
    SOP_RECT_XY = 0,
    SOP_RECT_YZ = 1,
    SOP_RECT_ZX = 2,
    SOP_RECT_CAMERA = 3
};
static_assert(SOP_RECT_CAMERA == 3, "menu indices are stored in projects");

// Fills the camera's view window at depth z0 in camera space: the four
// corners from the top-left one on.
void cameraCorners(const OP_CameraView &view, float z0, float sx, float sy,
                   float cx, float cy, float cz, UT_Vector4 corners[4])
{
    // By similar triangles the view is w / k wide at depth z0, and h is half of that. An
    // orthographic view puts its own width in place of the distance. With focal 50, aperture 40
    // and z0 -10, k is 1.25, w is 10 and h is 4, so a window from 0 to 1 spans -4 to 4.
    const float k = view.focal / view.aperture;
    const float w = view.projection == OP_CameraView::ORTHOGRAPHIC ? view.orthoWidth : -z0;
    const float h = 0.5f * w / k;
    const float l = 2 * h * (view.winLeft - 0.5f), r = 2 * h * (view.winRight - 0.5f);
    const float b = 2 * h * (view.winBottom - 0.5f), t = 2 * h * (view.winTop - 0.5f);
    // Size scales the window about its middle, then Center shifts it: a span of -4 to 4 with sx
    // 0.5 and cx 1 gives l2 = 0 - 2 + 1 = -1 and r2 = -1 + 4 = 3.
    const float l2 = (l + r) / 2 - (r - l) * sx / 2 + cx;
    const float r2 = l2 + (r - l) * sx;
    const float t2 = (t + b) / 2 - (b - t) * sy / 2 + cy;
    const float b2 = t2 + (b - t) * sy;
    // cz is added after the span was derived from z0, so it changes the depth but not the size.
    const float z = z0 + cz;
    corners[0] = UT_Vector4(l2, t2, z, 1);
    corners[1] = UT_Vector4(r2, t2, z, 1);
    corners[2] = UT_Vector4(r2, b2, z, 1);
    corners[3] = UT_Vector4(l2, b2, z, 1);
}

} // namespace

PRM_Template *SOPgetRectangleTemplates()
{
    // Static, like everything else the templates point to, because the returned array outlives the
    // call.
    static PRM_Name orientItems[] = {
        PRM_Name("xy", "XY plane"), PRM_Name("yz", "YZ plane"),
        PRM_Name("zx", "ZX plane"), PRM_Name("cam", "Fill Camera View"),
        PRM_Name()};
    static PRM_ChoiceList orientMenu(PRM_CHOICELIST_SINGLE, orientItems);
    static PRM_Name cameraName("camera", "Camera");
    static PRM_ChoiceList cameraMenu(PRM_CHOICELIST_SINGLE, SOPbuildCameraMenu);
    static PRM_Name camzName("camz", "Camera Z");
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"),
                                      PRM_Name("face", "Face"), PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Default camout(0, "camout"), camz(-10);
    static PRM_Range camzRange(PRM_RANGE_UI, -20, PRM_RANGE_UI, 0);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMzeroDefaults, &orientMenu),
        PRM_Template(PRM_WORD_STRING, 1, &cameraName, &camout, &cameraMenu),
        PRM_Template(PRM_WORD_XYZ, 2, &PRMsizeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &camzName, &camz, nullptr, &camzRange),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Rectangle::~SOP_Rectangle() {}

int SOP_Rectangle::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    gdp->stashAll();
    GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, 4, 0, 1);
    // Read at time 0, as are the camera name and the texture menu, so these choices do not vary
    // over time; the numeric parameters are read at the cook time.
    const int orient = evalInt("orient", 0, 0.0f);
    OP_Node *camera = nullptr;
    if (orient == SOP_RECT_CAMERA) {
        UT_String name;
        evalString(name, "camera", 0, 0.0f);
        // Without a camera the rectangle is still made, silently, on the
        // origin, so that what follows it has its four points.
        camera = SOPfindCamera(this, name.buffer());
    }

    UT_Vector4 corners[4] = {UT_Vector4(0, 0, 0, 1), UT_Vector4(0, 0, 0, 1),
                             UT_Vector4(0, 0, 0, 1), UT_Vector4(0, 0, 0, 1)};
    const float sx = evalFloat("size", 0, t), sy = evalFloat("size", 1, t);
    const float cx = evalFloat("t", 0, t), cy = evalFloat("t", 1, t),
                cz = evalFloat("t", 2, t);
    if (camera) {
        OP_CameraView view;
        SOPreadCameraView(camera, t, view);
        const float z0 = evalFloat("camz", 0, t);
        cameraCorners(view, z0, sx, sy, cx, cy, cz, corners);
        // The corners depend on the camera and on the family root, neither of which is wired in,
        // so both are registered as extra inputs.
        addExtraInput(camera, OP_DEP_NAME);
        addExtraInput(camera, OP_DEP_DATA);
        OP_Node *own = getFamilyRoot();
        if (own)
            addExtraInput(own, OP_DEP_DATA);
        UT_Matrix4 m;
        m.identity();
        if (own)
            camera->getRelativeTransform(own, m, ctx);
        for (UT_Vector4 &c : corners)
            c *= m;
    } else {
        // In plane terms: w and h are the extents along the first and second axis, a and b the
        // centre along them, d the position along the normal.
        float w = sx, h = sy, a = cx, b = cy, d = cz;
        // Without an input (or with one that fails) Size and Center hold.
        // The input is locked even when a camera view finds no camera, so
        // that an input which fails to cook still reports through here.
        if (getInput(0) && lockInput(0, ctx)) {
            if (GU_Detail *in = inputGeo(0, ctx)) {
                UT_BoundingBox box;
                if (!in->numPrimitives() && !in->numPoints())
                    box.initBounds(0.0f, 0.0f, 0.0f);
                else
                    in->getBBox(&box);
                // The plane's first axis, second axis and normal.
                static const int axes[3][3] = {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}};
                // An orientation outside the table falls back to XY, as the default case of the
                // switch below does.
                const int *ax = axes[orient < 0 || orient > 2 ? 0 : orient];
                const float lo[3] = {box.xmin, box.ymin, box.zmin};
                const float hi[3] = {box.xmax, box.ymax, box.zmax};
                // A box from (0,0,0) to (4,2,6) in the YZ plane gives w 2, h 6, a 1, b 3 and d 2,
                // so the rectangle lies at x = 2, halfway through the box.
                w = hi[ax[0]] - lo[ax[0]];
                h = hi[ax[1]] - lo[ax[1]];
                a = (hi[ax[0]] + lo[ax[0]]) / 2;
                b = (hi[ax[1]] + lo[ax[1]]) / 2;
                d = (hi[ax[2]] + lo[ax[2]]) / 2;
            }
            unlockInput(0);
        }
        const float x0 = a - w / 2, x1 = x0 + w;
        const float y0 = b - h / 2, y1 = y0 + h;
        const float uv[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        // Skipped for a camera view that found no camera, which leaves the corners on the origin.
        for (int i = 0; i < 4 && orient != SOP_RECT_CAMERA; i++) {
            const float p = uv[i][0], q = uv[i][1];
            switch (orient) {
            case SOP_RECT_YZ: corners[i] = UT_Vector4(d, p, q, 1); break;
            case SOP_RECT_ZX: corners[i] = UT_Vector4(p, d, q, 1); break;
            default: corners[i] = UT_Vector4(p, q, d, 1); break;
            }
        }
    }
    if (poly) {
        for (unsigned i = 0; i < 4 && i < unsigned(poly->getVertexCount()); i++)
            if (GEO_Point *p = poly->getVertex(i).getPt())
                p->setPos(corners[i]);
        if (evalInt("texture", 0, 0.0f) == 1) {
            const int offset = gdp->addTextureAttribute(GEO_VERTEX_DICT, 0);
            static const float uvs[4][3] = {
                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            if (offset >= 0)
                for (unsigned i = 0; i < 4 && i < unsigned(poly->getVertexCount()); i++) {
                    float *f = poly->getVertex(i).getData().floatAt(offset);
                    if (f)
                        for (int c = 0; c < 3; c++)
                            f[c] = uvs[i][c];
                }
        } else {
            // A cook with coordinates before leaves none behind.
            gdp->destroyTextureAttribute(GEO_VERTEX_DICT);
        }
    }
    // Ends what stashAll began, so a return added in between would have to do this too.
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
