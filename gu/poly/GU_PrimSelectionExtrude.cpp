// The extrusion of a primitive selection: the selected faces are extruded
// along a path by the polygon extrusion, with an inset profile.
#include "gu/select/GU_PrimSelection.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_Extrude.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"

#include <unordered_set>

int
GU_PrimSelection::extrude(const GU_SelectionExtrudeParms &p)
{
    GU_Detail *d = getDetail();
    // A profile of no points is no profile; one of more points than a mesh
    // can hold is refused before anything is made.
    if (!d || !myGroup || p.divisions < 1 || p.divisions > GU_MESH_MAX_VERTICES)
        return -1;
    // The profile: divisions points on the diagonal from 0 to 0.1, read as
    // thickness and depth. A single point has no step: it sits at the
    // diagonal's start, where the first point of every profile lies.
    GEO_PrimPoly *profile = GU_PrimPoly::build(d, p.divisions, 1, 1);
    if (!profile)
        return -1;
    for (int i = 0; i < p.divisions; i++) {
        const float t = p.divisions > 1 ? 0.1f * float(i) / float(p.divisions - 1) : 0.0f;
        profile->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(t, t, t, 1));
    }
    GU_ExtrudeParms parms;
    parms.sourceGroup = primGroup();
    parms.crossSection = profile;
    parms.crossSectionDetail = d;
    parms.fuseMode = p.flagG ? GU_EXTRUDE_CLAMP_MINIMAL : GU_EXTRUDE_FUSE_NONE;
    parms.keepSource = 1;
    parms.shareFaces = int(p.valueH);
    parms.frontType = p.flagA ? 1 : 0;
    parms.backType = p.flagB ? 1 : 0;
    parms.sideType = 4;
    parms.makeSides = int(p.valueC);
    parms.thickScale = p.valueD;
    parms.depthScale = 0;
    parms.pathMode = p.useNormals ? 2 : 1;
    parms.pathDirection = p.direction;
    parms.pathScale0 = p.distance;
    parms.pathScale1 = p.valueE;
    parms.pathScale2 = p.valueF;
    parms.removeSharedSides = int(p.valueI);

    const bool hadNormals = d->findNormalAttribute(GEO_POINT_DICT) >= 0;
    d->computeNormals(0, primGroup(), nullptr);
    GB_PrimitiveGroupList &groups = d->primitiveGroups();
    std::unordered_set<const GEO_Primitive *> before;
    if (p.convertToPolygons)
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            before.insert(d->primitive(i));
    d->polyExtrude(parms);
    // What the extrusion made (then what its conversion made).
    auto madeNow = [&]() {
        GB_PrimitiveGroup *g = groups.newWorkingGroup("__gu_extrude_newprims__", 1);
        for (unsigned i = 0; g && i < d->numPrimitives(); i++)
            if (!before.count(d->primitive(i)))
                g->add(d->primitive(i));
        return g;
    };
    if (p.convertToPolygons) {
        // The new meshes become polygons, and those enclosing no area go,
        // with the points only they used.
        if (GB_PrimitiveGroup *made = madeNow()) {
            GU_ConvertParms convert;
            convert.fromTypes = GEOPRIMMESH;
            convert.toType = GEOPRIMPOLY;
            convert.group = made;
            d->convert(convert);
            groups.destroyGroup(made);
        }
        if (GB_PrimitiveGroup *made = madeNow()) {
            d->deleteDegeneratePolygons(made, 0);
            groups.destroyGroup(made);
        }
    }
    // The profile leaves with its points.
    GB_PrimitiveGroup *gone = groups.newWorkingGroup("__gu_extrude_profile__", 1);
    if (gone) {
        gone->add(profile);
        d->deletePrimitives(*gone, 1);
        groups.destroyGroup(gone);
    }
    if (!hadNormals)
        d->destroyNormalAttribute(GEO_POINT_DICT);
    return 0;
}
