/*
 * Draws text labels and normal lines for a detail's points, vertices, primitives and trim
 * profiles. Each pass splits the geometry into a highlighted half, walked in its group's order,
 * and the rest; a half appears only when its bit is set in both the decoration's own field and the
 * restrict field of word A. The vertex and primitive passes share primHalves for this split and
 * its colours, while the point and profile passes make it themselves. Primitive and profile
 * numbers set no font and use the current one, so the order of passes affects them.
 */
#include "gr/GR_Labels.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "geo/GEO_Point.h"
#include "geo/GEO_SplineSurface.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"

namespace {

// The two halves of a decoration field.
enum LabelHalf { HALF_HIGHLIGHTED = 1, HALF_OTHER = 2 };

// A field of 2 answers 0 for the highlighted half (2 & 1) and 1 for the other (2 & 2); a field of
// 3 answers 1 for both.
int halfOn(const GR_DisplayOption *dopt, int shift, int half)
{
    return (dopt->getDecoration(shift) & half) != 0;
}

// The restrict field sits in the two lowest bits of word A, so a half's value serves as its mask
// without a shift. With both bits clear neither half draws.
int restrictOn(const GR_DisplayOption *dopt, int half)
{
    return (dopt->wordA & unsigned(half)) != 0;
}

// " (u,v,w)" for each of count groups of three floats from offset.
std::string labelTexture(const GB_AttributeData &data, int offset, int count)
{
    std::string s;
    for (int g = 0; g < count; g++) {
        // Offsets are in bytes, 12 to a group of three floats: offset 16 with two groups reads at
        // 16 and 28.
        const float *t = data.floatAt(offset + 12 * g);
        // The 4 in the format is only a minimum width, so huge values may not fit; snprintf then
        // cuts the text at 95 characters.
        char buf[96];
        snprintf(buf, sizeof(buf), " (%4.2f,%4.2f,%4.2f)", double(t[0]), double(t[1]),
                 double(t[2]));
        s += buf;
    }
    return s;
}

void putAt(GR_Render *r, const UT_Vector4 &p, const char *text)
{
    r->setTextPosition3f(p.x(), p.y(), p.z());
    r->putString(text);
}

void labelPoint(GR_Render *r, const GEO_Point *pt, int numbers, int positions, int uvOffset,
                int uvCount)
{
    const UT_Vector4 &p = pt->getPos();
    char buf[128];
    if (numbers) {
        snprintf(buf, sizeof(buf), " %d", pt->getNum());
        putAt(r, p, buf);
    }
    if (positions) {
        // A weight within 0.00001 of 1 is left out: w = 1.000001 prints three numbers, w = 0.5
        // prints four.
        if (std::fabs(p.w() - 1.0f) < 0.00001f)
            snprintf(buf, sizeof(buf), " (%g,%g,%g)", double(p.x()), double(p.y()),
                     double(p.z()));
        else
            snprintf(buf, sizeof(buf), " (%g,%g,%g,%g)", double(p.x()), double(p.y()),
                     double(p.z()), double(p.w()));
        putAt(r, p, buf);
    }
    // A negative offset turns the texture label off; the caller passes -1 when the field or the
    // attribute is missing.
    if (uvOffset >= 0)
        putAt(r, p, labelTexture(pt->getData(), uvOffset, uvCount).c_str());
}

// Runs fn for the primitives of the highlighted half (members not
// excluded, group order) in SelectedPrimInfoColor, then for the others
// (last to first, members of neither group) in PrimInfoColor; each half
// only when its field bit and restrict bit are set.
template <typename F>
void primHalves(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt, int shift,
                const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex, F fn)
{
    // A primitive in both groups is drawn in neither half. Without a highlight group this half is
    // skipped, and since a null group contains nothing, each primitive that is not excluded falls
    // to the other half.
    if (hi && halfOn(dopt, shift, HALF_HIGHLIGHTED) && restrictOn(dopt, HALF_HIGHLIGHTED)) {
        r->pushColor();
        r->setColor(dopt->color(GR_SELECTED_PRIM_INFO), 1.0f);
        GRforEachGroupEntry(gdp->primitiveList(), hi, [&](GB_Element *e, GB_Element *) {
            if (!GRinGroup(ex, e))
                fn(static_cast<const GEO_Primitive *>(e), HALF_HIGHLIGHTED);
        });
        r->popColor();
    }
    if (halfOn(dopt, shift, HALF_OTHER) && restrictOn(dopt, HALF_OTHER)) {
        r->pushColor();
        r->setColor(dopt->color(GR_PRIM_INFO), 1.0f);
        // Testing before the decrement lets the unsigned index reach 0 without wrapping, and an
        // empty detail makes no pass.
        for (unsigned i = gdp->numPrimitives(); i-- > 0;) {
            const GEO_Primitive *prim = gdp->primitive(i);
            if (!GRinGroup(hi, prim) && !GRinGroup(ex, prim))
                fn(prim, HALF_OTHER);
        }
        r->popColor();
    }
}

// What one primitive's vertex walk carries from vertex to vertex, handed to labelVertex through
// its untyped pointer. A negative counter turns numbers off and a negative uvOffset turns texture
// labels off, independently of each other.
struct VertexLabelState {
    GR_Render *r;
    int counter;
    int uvOffset;
    int uvCount;
};

int labelVertex(GB_Vertex &v, void *data)
{
    VertexLabelState &s = *static_cast<VertexLabelState *>(data);
    const GEO_Vertex &gv = static_cast<const GEO_Vertex &>(v);
    const GEO_Point *pt = gv.getPt();
    // A vertex without a point has no position to label. It leaves before the counter moves on, so
    // the next labelled vertex takes the number it would have had. Returning 0 lets the walk
    // continue.
    if (!pt)
        return 0;
    if (s.counter >= 0) {
        char buf[32];
        snprintf(buf, sizeof(buf), " %d", s.counter++);
        putAt(s.r, pt->getPos(), buf);
    }
    if (s.uvOffset >= 0)
        putAt(s.r, pt->getPos(), labelTexture(gv.getData(), s.uvOffset, s.uvCount).c_str());
    return 0;
}

} // namespace

void GRdrawPointLabels(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                       const GB_PointGroup *hi, int uvOffset, int uvCount)
{
    for (int half : {HALF_HIGHLIGHTED, HALF_OTHER}) {
        if (!restrictOn(dopt, half) || (half == HALF_HIGHLIGHTED && !hi))
            continue;
        const int numbers = halfOn(dopt, GR_A_POINT_NUMBERS, half);
        const int positions = halfOn(dopt, GR_A_POINT_POSITIONS, half);
        const int uvs = uvOffset >= 0 && halfOn(dopt, GR_A_POINT_UVS, half);
        // Leaving here keeps the font and colour untouched for a half that has nothing to show.
        if (!numbers && !positions && !uvs)
            continue;
        const int off = uvs ? uvOffset : -1;
        r->setFont(r->findFont("Screen", 11.0f));
        r->pushColor();
        if (half == HALF_HIGHLIGHTED) {
            r->setColor(dopt->color(GR_POINT_CLOSURE), 1.0f);
            GRforEachGroupEntry(gdp->pointList(), hi, [&](GB_Element *e, GB_Element *) {
                labelPoint(r, static_cast<const GEO_Point *>(e), numbers, positions, off,
                           uvCount);
            });
        } else {
            r->setColor(dopt->color(GR_POINT), 1.0f);
            for (unsigned i = 0; i < gdp->numPoints(); i++) {
                const GEO_Point *pt = gdp->point(i);
                if (!GRinGroup(hi, pt))
                    labelPoint(r, pt, numbers, positions, off, uvCount);
            }
        }
        r->popColor();
    }
}

void GRdrawPointNormals(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                        int normalOffset, const GB_PointGroup *hi)
{
    // A negative offset means the points carry no normal, so nothing is drawn and the font stays
    // as it was.
    if (normalOffset < 0)
        return;
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    auto normalLine = [&](const GEO_Point *pt) {
        const UT_Vector4 &p = pt->getPos();
        const float *n = pt->getData().floatAt(normalOffset);
        // The stored normal is not made a unit long, so its own length counts too: from (1,1,1), a
        // normal of (0,2,0) at scale 0.5 ends at (1,2,1).
        const float s = dopt->normalScale;
        const float a[3] = {p.x(), p.y(), p.z()};
        const float b[3] = {p.x() + n[0] * s, p.y() + n[1] * s, p.z() + n[2] * s};
        r->beginLine();
        // The sink is fetched again once the line has begun, so both vertices go to the one in use
        // at that moment.
        sink = r->ogl()->getVertexSink();
        sink->vertex3fv(a);
        sink->vertex3fv(b);
        r->endLine();
    };
    // Like the point labels, both halves draw in the "Screen" font: the
    // passes after this one find it current.
    if (hi && halfOn(dopt, GR_A_POINT_NORMALS, HALF_HIGHLIGHTED) &&
        restrictOn(dopt, HALF_HIGHLIGHTED)) {
        r->setFont(r->findFont("Screen", 11.0f));
        r->pushColor();
        r->setColor(dopt->color(GR_POINT_CLOSURE), 1.0f);
        GRforEachGroupEntry(gdp->pointList(), hi, [&](GB_Element *e, GB_Element *) {
            normalLine(static_cast<const GEO_Point *>(e));
        });
        r->popColor();
    }
    if (halfOn(dopt, GR_A_POINT_NORMALS, HALF_OTHER) && restrictOn(dopt, HALF_OTHER)) {
        r->setFont(r->findFont("Screen", 11.0f));
        r->pushColor();
        r->setColor(dopt->color(GR_POINT), 1.0f);
        for (unsigned i = 0; i < gdp->numPoints(); i++)
            if (!GRinGroup(hi, gdp->point(i)))
                normalLine(gdp->point(i));
        r->popColor();
    }
}

void GRdrawVertexLabels(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                        const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex, int uvOffset,
                        int uvCount)
{
    // Either field turns a half on; the fields then decide per half what it
    // shows.
    const int shift = GR_A_VERTEX_NUMBERS;
    // The merged field goes into a copy because primHalves tests just one field and the caller's
    // options must not change. With numbers at 1 and texture at 2 the merged field is 3, so both
    // halves are walked, and the callback then asks the original options what each shows. The copy
    // also carries the restrict bits and colours.
    GR_DisplayOption either(*dopt);
    either.setDecoration(shift, dopt->getDecoration(GR_A_VERTEX_NUMBERS) |
                                    dopt->getDecoration(GR_A_VERTEX_UVS));
    r->setFont(r->findFont("Screen", 11.0f));
    primHalves(gdp, r, &either, shift, hi, ex, [&](const GEO_Primitive *prim, int half) {
        VertexLabelState s;
        s.r = r;
        // Numbering starts again at 0 for each primitive.
        s.counter = halfOn(dopt, GR_A_VERTEX_NUMBERS, half) ? 0 : -1;
        const int uvs = halfOn(dopt, GR_A_VERTEX_UVS, half);
        s.uvOffset = uvs && uvOffset >= 0 ? uvOffset : -1;
        s.uvCount = uvs ? uvCount : 0;
        // The merged field can turn on a half with nothing to print, for example when only texture
        // is asked for but the attribute is missing; the vertex walk is then spared.
        if (s.counter < 0 && s.uvOffset < 0)
            return;
        const_cast<GEO_Primitive *>(prim)->forEachVertex(labelVertex, &s);
    });
}

void GRdrawPrimNumbers(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                       const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex)
{
    primHalves(gdp, r, dopt, GR_A_PRIM_NUMBERS, hi, ex, [&](const GEO_Primitive *prim, int) {
        const UT_Vector3 c = prim->baryCenter();
        char buf[32];
        snprintf(buf, sizeof(buf), "%d", prim->getNum());
        r->setTextPosition3f(c.x(), c.y(), c.z());
        r->putString(buf);
    });
}

void GRdrawPrimNormals(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                       const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex)
{
    primHalves(gdp, r, dopt, GR_A_PRIM_NORMALS, hi, ex,
               [&](const GEO_Primitive *prim, int) { GRdrawNormal(dopt, prim, r); });
}

// Sets no colour, so the line takes the caller's current one; primHalves has set it when called
// from GRdrawPrimNormals. The line starts at the barycentre and its length is that of the computed
// normal times normalScale.
void GRdrawNormal(const GR_DisplayOption *dopt, const GEO_Primitive *prim, GR_Render *r)
{
    const UT_Vector3 c = prim->baryCenter();
    const UT_Vector3 n = prim->computeNormal();
    const float s = dopt->normalScale;
    const float a[3] = {c.x(), c.y(), c.z()};
    const float b[3] = {c.x() + n.x() * s, c.y() + n.y() * s, c.z() + n.z() * s};
    r->beginLine();
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    sink->vertex3fv(a);
    sink->vertex3fv(b);
    r->endLine();
}

namespace {

// The label "surface.profile" at the surface position of a point of the
// profile's parameter space (its first vertex).
void labelProfile(GR_Render *r, const GEO_SplineSurface *surf, const GEO_Profiles *profiles,
                  const GB_Primitive *profile, int index)
{
    // The position is found in steps: the first vertex gives a base point, its number picks a
    // profile point, and that point's first two coordinates are the parameters at which the
    // surface is evaluated. If a step fails, the profile gets no label.
    if (profile->getVertexCount() < 1)
        return;
    GB_Element *first = nullptr;
    const_cast<GB_Primitive *>(profile)->forEachVertex(
        [](GB_Vertex &v, void *out) {
            *static_cast<GB_Element **>(out) = v.getBasePt();
            // A nonzero return ends the walk, so only the first vertex is taken.
            return 1;
        },
        &first);
    if (!first)
        return;
    // As unsigned, a negative number becomes very large, so the single range test below rejects it
    // as well.
    const unsigned pointIndex = unsigned(first->getNum());
    if (pointIndex >= profiles->numProfilePoints())
        return;
    const UT_Vector3 uv = profiles->getProfilePoint(pointIndex);
    UT_Vector4 pos(0, 0, 0, 1);
    if (surf->evaluate(pos, uv.x(), uv.y(), 0, 0) < 0)
        return;
    char buf[32];
    // Surface 12 with the profile at place 3 of its list reads "12.3"; places count from 0.
    snprintf(buf, sizeof(buf), "%d.%d", surf->getNum(), index);
    putAt(r, pos, buf);
}

} // namespace

void GRdrawProfileNumbers(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                          const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex)
{
    // An empty highlight group counts as none: the highlighted half is skipped and the other half
    // leaves out only what ex holds.
    if (hi && hi->hasNoEntries())
        hi = nullptr;
    auto profilesOf = [](const GB_Element *e) -> const GEO_Profiles * {
        const GEO_Primitive *prim = static_cast<const GEO_Primitive *>(e);
        // The type must be tested before the cast below, since the group and the detail may hold
        // primitives of other kinds.
        if (!(prim->getTypeId() & GEOPRIMSPLINESURFS))
            return nullptr;
        const GEO_SplineSurface *s = static_cast<const GEO_SplineSurface *>(prim);
        return s->hasProfiles() ? s->getProfiles() : nullptr;
    };
    const int shift = GR_A_PROFILE_NUMBERS;
    if (hi && halfOn(dopt, shift, HALF_HIGHLIGHTED) && restrictOn(dopt, HALF_HIGHLIGHTED)) {
        r->pushColor();
        r->setColor(dopt->color(GR_SELECTED_PRIM_INFO), 1.0f);
        GRforEachGroupEntry(gdp->primitiveList(), hi, [&](GB_Element *e, GB_Element *sub) {
            const GEO_Profiles *p = profilesOf(e);
            // Highlighting works here on (surface, profile) entries, so an entry naming a surface
            // alone labels nothing in this half.
            if (!p || !sub || (ex && ex->containsEntry(e, sub)))
                return;
            const GB_ElementList &list = p->primitiveList();
            // The same type test as in GRforEachProfileAt, so both halves label the same kinds of
            // profile.
            if (!(static_cast<const GB_Primitive *>(sub)->getTypeId() & 0xFu))
                return;
            // The label needs the profile's place in the surface's list, which the group entry
            // does not give, so the list is searched for it. A profile not found there gets no
            // label.
            for (unsigned k = 0; k < list.entries(); k++)
                if (list.entry(k) == sub)
                    labelProfile(r, static_cast<const GEO_SplineSurface *>(e), p,
                                 static_cast<const GB_Primitive *>(sub), int(k));
        });
        r->popColor();
    }
    if (halfOn(dopt, shift, HALF_OTHER) && restrictOn(dopt, HALF_OTHER)) {
        r->pushColor();
        r->setColor(dopt->color(GR_PRIM_INFO), 1.0f);
        for (unsigned i = gdp->numPrimitives(); i-- > 0;) {
            const GEO_Primitive *prim = gdp->primitive(i);
            const GEO_Profiles *p = profilesOf(prim);
            if (!p)
                continue;
            const auto *surf = static_cast<const GEO_SplineSurface *>(prim);
            // The place counts skipped profiles too, so numbers agree between the halves: if
            // profile 1 of three is highlighted, the others still read 0 and 2.
            GRforEachProfileAt(surf, hi, ex, [&](const GB_Primitive *prof, int k) {
                labelProfile(r, surf, p, prof, k);
            });
        }
        r->popColor();
    }
}
