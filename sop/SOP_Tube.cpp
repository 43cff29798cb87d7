/*
 * Makes one tube in the node's detail, either by moving the points of the last build or by
 * building it anew. The cook turns the parameters into a GU_TubeParms with a transform, then
 * compares the wanted form with myBuilt, the record of the last build that can be placed again. A
 * match goes to GU_PrimTube::placeBuilt and anything else to GU_PrimTube::build. The record holds
 * only while the detail stays as that build left it, so it is dropped before the detail is cleared
 * or rebuilt and taken again after a build that raised no message.
 */
#include "sop/SOP_Tube.h"

#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimTube.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_Generator.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

PRM_Template *SOPgetTubeTemplates()
{
    // The counts share out the templates that follow the switcher: type to imperfect are the seven
    // of the first page, rows to texture the six of the second. A parameter added below needs its
    // page's count raised too.
    static PRM_Default pages[] = {PRM_Default(7, "Tube"), PRM_Default(6, "Detail")};
    static PRM_Name heightName("height", "Height");
    static PRM_Name imperfectName("imperfect", "Imperfect");
    static PRM_Name capName("cap", "End Caps");
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("rowcol", "Row & Columns"),
                                      PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Range heightRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, pages),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMtwoDefaults, &PRMprimTypeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMsurftypeName, PRMfourDefaults, &PRMconnectivityMenu),
        PRM_Template(PRM_WORD_MENU, 1, &PRMorientName, PRMoneDefaults, &PRMaxisMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtCenterName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 2, &PRMradName, PRMoneDefaults, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_FLOAT, 1, &heightName, PRMoneDefaults, nullptr, &heightRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &imperfectName, PRMoneDefaults),
        PRM_Template(PRM_WORD_INT, 1, &PRMrowsName, PRMtenDefaults, nullptr, &PRMrange7),
        PRM_Template(PRM_WORD_INT, 1, &PRMcolsName, PRMtwentyDefaults, nullptr, &PRMrange6),
        PRM_Template(PRM_WORD_INT, 1, &PRMorderuName, PRMfourDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_INT, 1, &PRMordervName, PRMtwoDefaults, nullptr, &PRMrange21),
        PRM_Template(PRM_WORD_TOGGLE, 1, &capName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Tube::~SOP_Tube() {}

bool SOP_Tube::Built::operator==(const Built &o) const
{
    return detail == o.detail && topology == o.topology && pointSize == o.pointSize &&
           vertexSize == o.vertexSize && primitiveSize == o.primitiveSize && type == o.type &&
           rows == o.rows && cols == o.cols && surfaceType == o.surfaceType &&
           texture == o.texture;
}

// Reads the detail as it is at the moment of the call, so the same arguments give a different
// record once the structure or the size of the attribute data has changed. The cook calls it
// before a build to compare and after one to remember.
SOP_Tube::Built SOP_Tube::built(unsigned type, int rows, int cols, int surfaceType,
                                int texture) const
{
    return Built{gdp,
                 gdp->topologyId(),
                 gdp->pointAttribs().getDataSize(),
                 gdp->vertexAttribs().getDataSize(),
                 gdp->primitiveAttribs().getDataSize(),
                 type,
                 rows,
                 cols,
                 surfaceType,
                 texture};
}

int SOP_Tube::cookGeometry(OP_Context &ctx)
{
    GU_TubeParms parms;
    parms.interrupt = ctx.interrupt;
    GU_CapParms caps;
    const float t = ctx.time;
    const float cx = evalFloat("t", 0, t), cy = evalFloat("t", 1, t), cz = evalFloat("t", 2, t);
    const float height = evalFloat("height", 0, t);
    const float r1 = evalFloat("rad", 0, t);
    float r2 = evalFloat("rad", 1, t);
    // Keeps the division below finite, and a negative radius counts as this minimum too. Radii of
    // 1 and 0 give a taper of about 100000 on a scale of 0.00001, so the first end still comes out
    // with radius 1.
    if (r2 < 0.00001f)
        r2 = 0.00001f;
    parms.taper = r1 / r2;
    const int capType = evalInt("cap", 0, 0.0f) ? GU_CAP_FACETED : GU_CAP_NONE;
    caps.type[GU_CAP_FIRST_U] = caps.type[GU_CAP_LAST_U] = capType;
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return getErrorManager().getSeverity();
    // The height takes the first, second or third size for orient 0, 1 or 2, and r2 takes the
    // other two. The first radius reaches the tube only through the taper.
    switch (evalInt("orient", 0, 0.0f)) {
    case 0:
        OPbuildOrientedXform('z', height, r2, r2, cx, cy, cz, parms.transform);
        break;
    case 1:
        OPbuildOrientedXform(0, r2, height, r2, cx, cy, cz, parms.transform);
        break;
    case 2:
        OPbuildOrientedXform('x', r2, r2, height, cx, cy, cz, parms.transform);
        break;
    // With any other orient value the centre, the height and the scale by r2 have no effect.
    default:
        parms.transform.identity();
        break;
    }
    parms.detail = gdp;
    parms.rows = evalInt("rows", 0, t);
    parms.cols = evalInt("cols", 0, t);
    parms.orderU = evalInt("orderu", 0, t);
    parms.orderV = evalInt("orderv", 0, t);
    parms.surfaceType = evalInt("surftype", 0, 0.0f);
    parms.imperfect = evalInt("imperfect", 0, 0.0f);
    parms.addTexture = evalInt("texture", 0, 0.0f);
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
        // The detail no longer holds the tube that myBuilt describes, so both go together.
        gdp->clear();
        myBuilt = Built();
        return getErrorManager().getSeverity();
    }
    // In the order of the type menu, whose value picks the entry.
    static const unsigned types[] = {GEOPRIMTUBE, GEOPRIMPOLY, GEOPRIMMESH, GEOPRIMNURBSURF,
                                     GEOPRIMBEZSURF};
    const unsigned type = SOPprimitiveType(types, 5, evalInt("type", 0, 0.0f));
    // A mesh or polygons without caps, of the counts of the last build and
    // into the detail as that build left it: only the points move.
    const bool placeable = (type == GEOPRIMPOLY || type == GEOPRIMMESH) && capType == GU_CAP_NONE;
    const Built wanted =
        built(type, parms.rows, parms.cols, parms.surfaceType, parms.addTexture);
    // The tests run from left to right: placeBuilt is tried only on a detail that matches the
    // record, and if it returns false the full build below follows. Radii, height, centre and
    // imperfect are not part of the record, so animating them does not prevent placing.
    if (placeable && myBuilt.detail && myBuilt == wanted && GU_PrimTube::placeBuilt(parms)) {
        myBuilt = wanted;
        // Only the points moved; a soft lock writes into the detail after
        // the cook.
        gdp->noteWritten(getLock() == OP_SOFT_LOCK ? GU_Detail::GU_WROTE_ALL
                                                   : GU_Detail::GU_WROTE_POINTS);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // Forgotten before the detail is touched, so that a build that fails or gives a message leaves
    // nothing to place next time.
    myBuilt = Built();
    gdp->noteWritten(GU_Detail::GU_WROTE_ALL);
    gdp->stashAll();
    const UT_StopTracker stops(ctx.interrupt);
    const bool made = GU_PrimTube::build(parms, caps, int(type)) != nullptr;
    SOPcheckBuilt(made ? gdp : nullptr, "tube", stops);
    // A build that said anything is made again next time, so that it says
    // it again.
    if (made && placeable && UTgetErrorManager()->getSeverity() == UT_SEVERITY_NONE)
        myBuilt = built(type, parms.rows, parms.cols, parms.surfaceType, parms.addTexture);
    gdp->destroyStashed();
    // The record was taken before destroyStashed ran, so the id is read once more. It has to be
    // the one the next cook will find, or that cook would build again for no reason.
    if (myBuilt.detail)
        myBuilt.topology = gdp->topologyId();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
