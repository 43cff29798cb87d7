/*
 * Copies the input geometry and writes "uv" coordinates onto the copy, then scales, offsets and
 * rotates them. The cook runs in stages: lock and duplicate the input, resolve the group, weigh
 * the memory a higher layer needs, project, adjust, unlock. After the group and memory stages,
 * pending global errors are moved into the node's error manager, and an error found there skips
 * the rest. Perspective projection also needs a camera object, whose view is turned into a matrix
 * by projection() and handed to the detail in a GU_TextureCamera.
 */
#include "sop/SOP_Texture.h"

#include <cmath>
#include <string>

#include "gu/GU_Detail.h"
#include "gu/GU_TextureCamera.h"
#include "math/UT_Matrix4.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_CameraView.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// The Texture Type menu: the detail's projection indices.
static_assert(GU_Detail::GU_TEXTURE_MODIFY == 5 &&
                  GU_Detail::GU_TEXTURE_PERSPECTIVE == 9,
              "the menu's indices are the detail's projections");

} // namespace

// Builds the parameter list once, on the first call, and returns the same array afterwards. The
// templates point at the names, menus and ranges declared here, so those are static too and live
// as long as the array. The empty PRM_Template ends the list.
PRM_Template *SOPgetTextureTemplates()
{
    static PRM_Name layerName("__ texlayer set", "Texture Layer");
    static PRM_Name typeName("type", "Texture Type");
    // An item's position is the number the cook passes on to applyTexture, so the order is fixed:
    // "modify" must stay at 5 and "persp" at 9. An item inserted earlier would shift every later
    // projection by one.
    static PRM_Name typeItems[] = {PRM_Name("texture", "Orthographic"),
                                   PRM_Name("polar", "Polar"),
                                   PRM_Name("cylin", "Cylindrical"),
                                   PRM_Name("rowcol", "Row & Columns"),
                                   PRM_Name("face", "Face"),
                                   PRM_Name("modify", "Modify Source"),
                                   PRM_Name("suniform", "Uniform Spline"),
                                   PRM_Name("saverage", "Average Spline"),
                                   PRM_Name("sarclen", "Arc Length Spline"),
                                   PRM_Name("persp", "Perspective From Camera"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name axisName("axis", "Projection Axis");
    static PRM_Name cameraName("camera", "Camera Name");
    static PRM_ChoiceList cameraMenu(PRM_CHOICELIST_SINGLE,
                                     SOPbuildOptionalCameraMenu);
    static PRM_Name coordName("coord", "Apply to");
    static PRM_Name coordItems[] = {
        PRM_Name("natural", "Natural location"),
        PRM_Name("point", "Point texture"),
        PRM_Name("vertex", "Vertex texture (fix seams)"), PRM_Name()};
    static PRM_ChoiceList coordMenu(PRM_CHOICELIST_SINGLE, coordItems);
    static PRM_Name offsetName("offset", "Offset");
    static PRM_Name angleName("angle", "Rotate");
    static PRM_Name seamsName("fixseams", "Fix Face Seams");
    static PRM_Default noCamera(0, "__no_object__");
    // Only the lower bound is hard. The 4 is just the extent of the slider, so larger layers can
    // arrive and the cook has to weigh their memory.
    static PRM_Range layerRange(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 4);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &PRMgroupName, nullptr,
                     &SOPprimGroupMenu()),
        PRM_Template(PRM_WORD_INT, 1, &layerName, PRMzeroDefaults, nullptr, &layerRange),
        PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMzeroDefaults, &typeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &axisName, PRMtwoDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_STRING, 1, &cameraName, &noCamera, &cameraMenu),
        PRM_Template(PRM_WORD_MENU, 1, &coordName, PRMzeroDefaults, &coordMenu),
        PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_UVW | PRM_TYPE_LINKABLE, 3,
                     &PRMsName, PRMoneDefaults),
        PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_UVW | PRM_TYPE_LINKABLE, 3,
                     &offsetName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_ANGLE, 1, &angleName, PRMzeroDefaults, nullptr,
                     &PRMrange1),
        PRM_Template(PRM_WORD_TOGGLE, 1, &seamsName, PRMoneDefaults),
        PRM_Template()};
    return t;
}

SOP_Texture::~SOP_Texture() {}

// Builds a matrix that takes the camera's view window to -1..1 in x and y. Depth is only negated;
// the near and far clips travel separately in GU_TextureCamera. The window's left and right edges
// must differ, and so must bottom and top, because their differences are divisors.
void SOP_Texture::projection(const OP_CameraView &view, UT_Matrix4 &p)
{
    const float w = view.projection == OP_CameraView::ORTHOGRAPHIC ? view.orthoWidth : 1.0f;
    // Half the view's width at unit distance. With focal 50, aperture 40 and a perspective view, h
    // is 0.5 / 1.25 = 0.4; a full 0..1 window then gives l = -0.4 and r = 0.4, so p(0, 0) becomes
    // 2 / 0.8 = 2.5. The same h serves both axes.
    const float h = 0.5f * w / (view.focal / view.aperture);
    const float l = 2 * h * (view.winLeft - 0.5f), r = 2 * h * (view.winRight - 0.5f);
    const float b = 2 * h * (view.winBottom - 0.5f), t = 2 * h * (view.winTop - 0.5f);
    p = UT_Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    p(0, 0) = 2 / (r - l);
    p(1, 1) = 2 / (t - b);
    if (view.projection == OP_CameraView::ORTHOGRAPHIC) {
        p(2, 2) = -1;
        // With no perspective divide, an off-centre window is corrected by a plain translation in
        // the last row.
        p(3, 0) = -(l + r) / (r - l);
        p(3, 1) = -(b + t) / (t - b);
        p(3, 3) = 1;
    } else {
        // Here the window's shift sits in the z row, because x and y are later divided by w, and
        // p(2, 3) = -1 makes w equal to -z. The shift is thereby divided by the depth along with
        // the rest and stays constant over distance.
        p(2, 0) = (l + r) / (r - l);
        p(2, 1) = (b + t) / (t - b);
        p(2, 2) = -1;
        p(2, 3) = -1;
    }
}

int SOP_Texture::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    const float t = ctx.time;
    duplicateInput(0, ctx);
    // Resolved after the duplication, since the group has to name primitives of gdp, the copy that
    // is edited below.
    const GB_PrimitiveGroup *group = cookPrimitiveGroup("group", t);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        float scale[3], offset[3];
        for (int i = 0; i < 3; i++) {
            scale[i] = evalFloat("s", i, t);
            offset[i] = evalFloat("offset", i, t);
        }
        const float angle = evalFloat("angle", 0, t);
        const int layer = evalInt("texlayer", 0, 0.0f);
        // The layer comes from the synth: "uv" grows to hold every layer up
        // to it on each point or vertex, weighed before it is made.
        double elements = gdp->numPoints();
        // Counts each primitive's vertices on top of the points. The sum is kept in double so that
        // a large layer cannot overflow it: 1000 elements at layer 3 weigh 1000 * 12 * 4 = 48000
        // bytes. Layer 0 is not weighed.
        for (unsigned i = 0, n = gdp->numPrimitives(); i < n; i++)
            elements += gdp->primitive(i)->getVertexCount();
        const double bytes = elements * 12.0 * (double(layer) + 1.0);
        if (layer > 0 && !UT_MemoryBudget::allows(bytes)) {
            const std::string text = "Texture layer " + std::to_string(layer) +
                                     ": " + UT_MemoryBudget::refusal(bytes);
            UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
        }
        // UTaddError reports globally, so a budget refusal has to be moved to the node before the
        // severity test below can see it.
        stealGlobalErrors();
        if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
            const int type = evalInt("type", 0, 0.0f);
            const int axis = evalInt("axis", 0, 0.0f);
            // Point (1) or vertex (2) texture; any other item number, a
            // synth's past the menu too, is the natural location (-1).
            const int coord = evalInt("coord", 0, 0.0f);
            // Menu item 1 becomes class 0 and item 2 becomes class 1, while 0, 7 or -3 all become
            // -1.
            const int attribClass = coord == 1 || coord == 2 ? coord - 1 : -1;
            const int fixSeams = evalInt("fixseams", 0, 0.0f);
            if (type == GU_Detail::GU_TEXTURE_PERSPECTIVE) {
                UT_String name;
                evalString(name, "camera", 0, 0.0f);
                OP_Node *camera = SOPfindCamera(this, name.buffer());
                OP_Node *own = getFamilyRoot();
                // Without a camera the projection is skipped and no error is added here; the scale
                // and rotation below still run on whatever coordinates the input brought.
                if (camera) {
                    OP_CameraView view;
                    SOPreadCameraView(camera, t, view);
                    GU_TextureCamera cam;
                    UT_Matrix4 m, p;
                    m.identity();
                    if (own)
                        own->getRelativeTransform(camera, m, ctx);
                    projection(view, p);
                    // Points are row vectors, so the matrix applied first stands on the left:
                    // object to camera, then the view window. Swapping them would project before
                    // moving into camera space.
                    m *= p;
                    cam.xform = m;
                    cam.nearZ = view.nearClip;
                    cam.farZ = view.farClip;
                    gdp->applyTexture(type, axis, group, attribClass, fixSeams,
                                      &cam, layer, ctx.interrupt);
                    // The coordinates depend on where both objects stand, so both are registered
                    // as data dependencies and not only the camera.
                    addExtraInput(camera, OP_DEP_DATA);
                    if (own)
                        addExtraInput(own, OP_DEP_DATA);
                }
            } else if (type != GU_Detail::GU_TEXTURE_MODIFY && type >= 0 &&
                       type < GU_Detail::GU_TEXTURE_PERSPECTIVE) {
                gdp->applyTexture(type, axis, group, attribClass, fixSeams,
                                  nullptr, layer, ctx.interrupt);
            }
            // Scaling and offsetting come before the rotation, so the rotation turns the already
            // shifted coordinates. Each step is skipped when its values would change nothing, as
            // with a scale of 1, 1, 1 and zero offsets.
            if (scale[0] != 1 || scale[1] != 1 || scale[2] != 1 ||
                offset[0] != 0 || offset[1] != 0 || offset[2] != 0)
                gdp->scaleTexture(scale[0], offset[0], scale[1], offset[1],
                                  scale[2], offset[2], group, layer);
            if (angle != 0)
                gdp->rotateTexture(angle * float(M_PI / 180.0), group, layer);
            gdp->markCachesDirty(3);
        }
    }
    // Every path that locked the inputs successfully comes through here, including those where an
    // error skipped the work, so a return added above would leave them locked.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
