// Particle system drawing: every live particle as a short motion streak
// from where it was a blur time ago (faded) to where it is (opaque), or a
// point when at rest, with its instance frame when the guide asks.
#include "gr/GR_Prims.h"

#include "geo/GEO_PrimPart.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "math/UT_Matrix4.h"

namespace {

const float theTailAlpha = 0.25f;
// Below this in every component a velocity is rest.
const float theRestSpeed = 0.00001f;
// The render flag that turns the drawing off.
const unsigned theHiddenFlag = 4u;

// The live particles, or none when the list runs past the live count (a
// list that disagrees with its count is not walked).
int liveListSound(const GEO_PrimPart *part)
{
    int n = 0;
    for (const GEO_Particle *p = part->headLive(); p; p = p->next())
        if (++n > part->getNumLive())
            return 0;
    return 1;
}

const float *particleColour(const GEO_Particle *p, const GU_DisplayAttribOffsets *offsets,
                            const float *common)
{
    // Point colour wins over vertex colour, which wins over the shared one. A particle without a
    // point skips the first test, so its missing point is never read.
    if (offsets->pointCd >= 0 && p->getPt())
        return p->getPt()->getData().floatAt(offsets->pointCd);
    if (offsets->vertexCd >= 0)
        return p->getData().floatAt(offsets->vertexCd);
    return common;
}

void sendColour(RE_VertexSink *sink, const float *rgb, float alpha)
{
    const float c[4] = {rgb[0], rgb[1], rgb[2], alpha};
    sink->color4fv(c);
}

} // namespace

void GRdrawFrameAxes(const UT_Vector3 &pos, const UT_Matrix4 &m, GR_Render *r,
                     const GR_DisplayOption *dopt)
{
    const float s = dopt->normalScale;
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    r->pushColor();
    // Rows and colours are paired by index: matrix row 2 is drawn in the Z colour, row 1 in Y, row
    // 0 in X. Reorder one array and the other must follow.
    const int rows[3] = {2, 1, 0};
    const int colours[3] = {GR_Z_AXES, GR_Y_AXES, GR_X_AXES};
    for (int k = 0; k < 3; k++) {
        r->setColor(dopt->color(colours[k]), 1.0f);
        const int row = rows[k];
        const float a[3] = {pos.x(), pos.y(), pos.z()};
        // The far end is pos plus the row scaled by normalScale: pos (1, 2, 3), scale 0.5 and row
        // (0, 0, 1) give (1, 2, 3.5).
        const float b[3] = {pos.x() + s * m(row, 0), pos.y() + s * m(row, 1),
                            pos.z() + s * m(row, 2)};
        r->beginLine();
        sink->vertex3fv(a);
        sink->vertex3fv(b);
        r->endLine();
    }
    r->popColor();
}

void GRdrawParticleFrame(const UT_Vector3 &pos, const UT_Vector3 &vel, float blur, GR_Render *r,
                         const GR_DisplayOption *dopt)
{
    UT_Matrix4 m;
    UT_Matrix4::instance(m, pos, vel, blur, nullptr, nullptr, nullptr, nullptr);
    // Row 3 of the instance matrix holds its translation, so the axes start where the instance
    // would be placed.
    GRdrawFrameAxes(UT_Vector3(m(3, 0), m(3, 1), m(3, 2)), m, r, dopt);
}

void GRdrawParticles(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                     GR_DisplayOption *dopt, int &counter, int smooth)
{
    const GEO_PrimPart *part = static_cast<const GEO_PrimPart *>(prim);
    // These checks come before any render state changes, so the early return has nothing to undo.
    // The loop reads velocity at pointV for each particle it draws, hence the demand for a valid
    // offset.
    if (offsets->pointV < 0 || (part->getRenderAttribs().flags & theHiddenFlag) ||
        !liveListSound(part))
        return;
    // Blending is needed for the faded tail. It is turned on only if it was off, and the same flag
    // decides whether to turn it off at the end.
    const int blend = !r->getBlending();
    if (blend)
        r->setAlphaBlend(1, 0);
    if (smooth)
        r->setShading(1);
    float wire[3];
    dopt->color(GR_WIREFRAME).getRGB(&wire[0], &wire[1], &wire[2]);
    // May point into the local wire array, which therefore has to outlive the loop.
    const float *common = offsets->primCd >= 0 ? prim->getData().floatAt(offsets->primCd) : wire;
    const float blur = part->getRenderAttribs().blur;
    const bool frames = (dopt->wordA & GR_A_GUIDE_CARRIED) != 0;
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    for (const GEO_Particle *p = part->headLive(); p; p = p->next()) {
        // The thinning test runs first, so a particle without a point still goes through it with
        // the counter.
        if (!GRthinningTest(dopt, counter) || !p->getPt())
            continue;
        const float *rgb = particleColour(p, offsets, common);
        const UT_Vector4 &pos = p->getPt()->getPos();
        const float *v = p->getPt()->getData().floatAt(offsets->pointV);
        const float head[3] = {pos.x(), pos.y(), pos.z()};
        // Both bounds are strict, so a component of exactly theRestSpeed counts as moving.
        auto atRest = [](float c) { return c > -theRestSpeed && c < theRestSpeed; };
        if (atRest(v[0]) && atRest(v[1]) && atRest(v[2])) {
            r->beginPoints();
            sendColour(sink, rgb, 1.0f);
            sink->vertex3fv(head);
            r->endPoints();
        } else {
            // Steps back along the velocity: head (1, 2, 3), v (2, 0, 0) and blur 0.5 put the tail
            // at (0, 2, 3).
            const float tail[3] = {head[0] - blur * v[0], head[1] - blur * v[1],
                                   head[2] - blur * v[2]};
            r->beginLine();
            // Each colour must precede its vertex, since a vertex takes the colour current when it
            // is sent.
            sendColour(sink, rgb, theTailAlpha);
            sink->vertex3fv(tail);
            sendColour(sink, rgb, 1.0f);
            sink->vertex3fv(head);
            r->endLine();
        }
        if (frames)
            GRdrawParticleFrame(UT_Vector3(head[0], head[1], head[2]),
                                UT_Vector3(v[0], v[1], v[2]), blur, r, dopt);
    }
    if (smooth)
        r->setShading(0);
    if (blend)
        r->setAlphaBlend(0, 0);
}

void GRdrawParticlesWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                         GR_DisplayOption *dopt, float, int &counter)
{
    GRdrawParticles(prim, r, offsets, dopt, counter, 1);
}

void GRdrawParticlesUnlit(GEO_Primitive *prim, GR_Render *r,
                          const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt, float,
                          int &counter)
{
    r->allowLighting(0);
    r->enableColorMaterial();
    GRdrawParticles(prim, r, offsets, dopt, counter, 0);
    r->disableColorMaterial();
    r->allowLighting(1);
}

void GRpickParticles(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                     GR_DisplayOption *dopt, float, int &counter)
{
    GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
    // The whole system is drawn under one name, the primitive number, so a hit identifies the
    // primitive and not a single particle.
    if (dopt->pickMask & GR_PICK_PRIMS)
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()),
                    [&] { GRdrawParticles(prim, r, offsets, dopt, counter, 0); });
}
