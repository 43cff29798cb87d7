/*
 * Copies input 0 onto the points of input 1, or in place when there is no template. The cook
 * prepares shared state in members, then hands a GU_Copier callbacks into the same node: placeCopy
 * builds each copy's matrix, groupCallback names its output group and stamp supplies the source.
 * The callbacks set the members that evalVariableValue reads, so expressions can differ from copy
 * to copy. With stamping on, stamp also sets channel variables and cooks input 0 again. Pointers
 * into other nodes' geometry are held for the length of one cook.
 */
#include "sop/SOP_Copy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "ch/CH_Manager.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/deform/GU_Copier.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Quaternion.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

// Parameter indices (template order).
enum CopyParm {
    // CP_PARAM1 is 19, and the ten name and value pairs after it fill 19 to 38, which puts
    // CP_DOATTR at 39. Pair i has its name at 19 + 2i and its value at 20 + 2i, so pair 3 uses 25
    // and 26.
    CP_SOURCEGRP, CP_TEMPLATEGRP, CP_SWITCHER, CP_NCY, CP_NML, CP_CUM,
    CP_XORD, CP_RORD, CP_T, CP_R, CP_S, CP_P, CP_SCALE, CP_VLENGTH, CP_NEWG,
    CP_COPYG, CP_LOOKAT, CP_UPVECTOR, CP_STAMP, CP_PARAM1, CP_VAL1,
    CP_DOATTR = CP_PARAM1 + 20, CP_SETPT, CP_SETPRIM, CP_SETVTX, CP_MULPT,
    CP_MULPRIM, CP_MULVTX, CP_ADDPT, CP_ADDPRIM, CP_ADDVTX, CP_SUBPT,
    CP_SUBPRIM, CP_SUBVTX
};
static_assert(CP_NCY == 3 && CP_STAMP == 18 && CP_DOATTR == 39 &&
                  CP_SUBVTX == 51,
              "parameter indices follow the template order");

// Two parameters a pair make the 20 added in CP_DOATTR, so the two numbers have to change
// together.
const int theStampPairs = 10;
// "Potential stamp conflict: %s. "
const int theStampConflict = 59;
// The menu token, the parameter's default and the cook's test share this string, so that choosing
// No Object is never looked up as an object name.
const char *const theNoObject = "__no_object__";

// The parameters the cook reads by name: "doattr" and the twelve attribute
// patterns, in template order.
const int theIndexCacheSize = 13;
// After the first entry come four operations of three patterns each. The cook finds a name by
// arithmetic as 1 + 3 * operation + class, so the order matters.
const char *const theByName[theIndexCacheSize] = {
    "doattr", "setpt", "setprim", "setvtx", "mulpt", "mulprim", "mulvtx",
    "addpt", "addprim", "addvtx", "subpt", "subprim", "subvtx"};

// One index cache for every copy node, made by the first one constructed.
int *copyIndexCache()
{
    // The static is set on the first call and kept from then on. Its slots match theByName entry
    // by entry, so both are indexed with the same number.
    static int *const cache = OP_ParmOwner::allocIndexCache(theIndexCacheSize);
    return cache;
}

// The two lead rows put the choice of no object and a separator before the objects. The last
// argument is the number of lead rows.
void buildLookAtMenu(void *, PRM_Name *items, int max, int, int)
{
    const char *const lead[][2] = {{theNoObject, "No Object"}, {"_separator_", ""}};
    SOPbuildObjectMenu(items, max, lead, 2);
}

// The buffer pointer may be null, so it is tested before its first character is read.
bool hasText(const UT_String &s)
{
    return s.buffer() && *s.buffer();
}

// The offset has to be a valid one, as -1 stands for a missing attribute and is not checked here.
// Three floats are read from it.
UT_Vector3 vectorAt(const GEO_Point *p, int offset)
{
    const float *f = p->getData().floatAt(offset);
    return UT_Vector3(f[0], f[1], f[2]);
}

// Reads four floats, under the same condition on the offset as vectorAt.
UT_Quaternion quaternionAt(const GEO_Point *p, int offset)
{
    const float *f = p->getData().floatAt(offset);
    return UT_Quaternion(f[0], f[1], f[2], f[3]);
}

} // namespace

// The returned pointer is the data of a static vector that is filled once and not changed
// afterwards, so it stays valid. The order of the entries has to match CopyParm.
PRM_Template *SOPgetCopyTemplates()
{
    static PRM_Name sourceGrp("sourceGrp", "Source Group");
    static PRM_Name templateGrp("templateGrp", "Template Group");
    // The counts follow CopyParm: 15 entries from CP_NCY to CP_UPVECTOR, then 21 for the stamp
    // toggle and its ten pairs, then 13 from CP_DOATTR to CP_SUBVTX. Together they end at index
    // 51.
    static PRM_Default pages[] = {PRM_Default(15, "Copy"),
                                  PRM_Default(21, "Stamp"),
                                  PRM_Default(13, "Attributes")};
    static PRM_Name ncy("ncy", "# of copies");
    static PRM_Name nml("nml", "Rotate to Normal");
    static PRM_Name cum("cum", "Transform Cumulative");
    static PRM_Name scaleName("scale", "Uniform Scale");
    static PRM_Name vlength("vlength", "Normals maintain length");
    static PRM_Name newg("newg", "Create Output Groups");
    static PRM_Name copyg("copyg", "Copy Groups");
    static PRM_Name lookAt("lookAt", "Look At");
    static PRM_ChoiceList lookAtMenu(PRM_CHOICELIST_SINGLE, buildLookAtMenu);
    static PRM_Name upvector("upvector", "Up Vector");
    static PRM_Name stamp("stamp", "Stamp Inputs");
    static PRM_Name params[] = {
        PRM_Name("param1", "Param 1"), PRM_Name("param2", "Param 2"),
        PRM_Name("param3", "Param 3"), PRM_Name("param4", "Param 4"),
        PRM_Name("param5", "Param 5"), PRM_Name("param6", "Param 6"),
        PRM_Name("param7", "Param 7"), PRM_Name("param8", "Param 8"),
        PRM_Name("param9", "Param 9"), PRM_Name("param10", "Param10")};
    static PRM_Name vals[] = {
        PRM_Name("val1", ""), PRM_Name("val2", ""), PRM_Name("val3", ""),
        PRM_Name("val4", ""), PRM_Name("val5", ""), PRM_Name("val6", ""),
        PRM_Name("val7", ""), PRM_Name("val8", ""), PRM_Name("val9", ""),
        PRM_Name("val10", "")};
    static PRM_Name doattr("doattr", "Use Template Point Attributes");
    static PRM_Name patterns[] = {
        PRM_Name("setpt", "Copy To Point"), PRM_Name("setprim", "Copy To Primitive"),
        PRM_Name("setvtx", "Copy To Vertex"), PRM_Name("mulpt", "Multiply Point"),
        PRM_Name("mulprim", "Multiply Primitive"), PRM_Name("mulvtx", "Multiply Vertex"),
        PRM_Name("addpt", "Add Point"), PRM_Name("addprim", "Add Primitive"),
        PRM_Name("addvtx", "Add Vertex"), PRM_Name("subpt", "Subtract Point"),
        PRM_Name("subprim", "Subtract Primitive"), PRM_Name("subvtx", "Subtract Vertex")};
    static PRM_Name end("parm", "Parameter(default)");
    static PRM_Default copyGroup(0, "copyGroup$CY");
    static PRM_Default noObject(0, theNoObject);
    static PRM_Default star(0, "*");
    static PRM_Range ncyRange(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 20);
    static PRM_Range scaleRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 10);
    // The template group menu lists the groups of input 1.
    static void *const templateInput = reinterpret_cast<void *>(intptr_t(1));
    static std::vector<PRM_Template> t = [&] {
        std::vector<PRM_Template> all = {
            PRM_Template(PRM_WORD_STRING, 1, &sourceGrp, nullptr, &SOPprimGroupMenu()),
            PRM_Template(PRM_WORD_STRING, 1, &templateGrp, nullptr,
                         &SOPpointGroupMenu(), nullptr, nullptr, templateInput),
            PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName, pages),
            PRM_Template(PRM_WORD_INT, 1, &ncy, PRMoneDefaults, nullptr, &ncyRange),
            PRM_Template(PRM_WORD_TOGGLE, 1, &nml, PRMoneDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &cum, PRMoneDefaults),
            PRM_Template(PRM_WORD_MENU, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
            PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
            PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, PRMoneDefaults),
            PRM_Template(PRM_WORD_XYZ, 3, &PRMpName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &scaleName, PRMoneDefaults, nullptr, &scaleRange),
            PRM_Template(PRM_WORD_TOGGLE, 1, &vlength, PRMoneDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &newg, PRMzeroDefaults),
            PRM_Template(PRM_WORD_STRING, 1, &copyg, &copyGroup),
            PRM_Template(PRM_WORD_STRING, 1, &lookAt, &noObject, &lookAtMenu),
            PRM_Template(PRM_WORD_DIRECTION, 3, &upvector, PRMyAxisDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &stamp, PRMzeroDefaults)};
        // Name and value alternate, which is what CP_PARAM1 + 2 * i and CP_VAL1 + 2 * i count on.
        for (int i = 0; i < theStampPairs; i++) {
            all.push_back(PRM_Template(PRM_WORD_STRING, 1, &params[i]));
            all.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &vals[i], PRMzeroDefaults));
        }
        all.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &doattr, PRMzeroDefaults));
        // The first pattern, setpt, starts as a star. The others have no default text and are
        // skipped by the cook while they are empty.
        for (int i = 0; i < 12; i++)
            all.push_back(PRM_Template(PRM_WORD_STRING, 1, &patterns[i],
                                       i == 0 ? &star : nullptr));
        all.push_back(PRM_Template(0, 1, &end));
        return all;
    }();
    return t.data();
}

// Each entry ties a variable name to the index that evalVariableValue receives. A null name ends
// the table.
const CH_LocalVariable *SOPgetCopyVariables()
{
    static const CH_LocalVariable v[] = {
        {"CY", SOP_COPY_CY, 0},       {"NCY", SOP_COPY_NCY, 0},
        {"PT", SOP_COPY_PT, 0},       {"NPT", SOP_COPY_NPT, 0},
        {"ID", SOP_COPY_ID, 0},       {"AGE", SOP_COPY_AGE, 0},
        {"LIFE", SOP_COPY_LIFE, 0},   {"CEX", SOP_COPY_CEX, 0},
        {"CEY", SOP_COPY_CEY, 0},     {"CEZ", SOP_COPY_CEZ, 0},
        {"XMIN", SOP_COPY_XMIN, 0},   {"XMAX", SOP_COPY_XMAX, 0},
        {"YMIN", SOP_COPY_YMIN, 0},   {"YMAX", SOP_COPY_YMAX, 0},
        {"ZMIN", SOP_COPY_ZMIN, 0},   {"ZMAX", SOP_COPY_ZMAX, 0},
        {"SIZEX", SOP_COPY_SIZEX, 0}, {"SIZEY", SOP_COPY_SIZEY, 0},
        {"SIZEZ", SOP_COPY_SIZEZ, 0}, {"BBX", SOP_COPY_BBX, 0},
        {"BBY", SOP_COPY_BBY, 0},     {"BBZ", SOP_COPY_BBZ, 0},
        {nullptr, 0, 0}};
    return v;
}

SOP_Copy::SOP_Copy(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_Node(parent, name, type)
{
    // Makes the shared index cache exist as soon as there is a copy node, ahead of the first cook.
    copyIndexCache();
}

SOP_Copy::~SOP_Copy() {}

// Moves pending global errors to this node and returns the resulting severity. The other methods
// use it as a gate before each larger step, since a severity read without the move could miss a
// fresh error.
int SOP_Copy::gather()
{
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// The box behind the size and position variables, worked out on first use and then kept until
// myBoxValid is cleared. The template is preferred, then the source, then the output. When no box
// can be had, it is all zeros, so the variables still have values.
const UT_BoundingBox &SOP_Copy::referenceBox()
{
    if (!myBoxValid) {
        const GU_Detail *d = myTemplate ? myTemplate : mySource ? mySource : gdp;
        if (!d || !d->getBBox(&myBox))
            myBox = UT_BoundingBox(0, 0, 0, 0, 0, 0);
        myBoxValid = true;
    }
    return myBox;
}

// Answers the copy variables from the state that placeCopy and the cook have set, and passes other
// indices to the base class. The range test needs SOP_COPY_CY to be the lowest index and
// SOP_COPY_BBZ the highest.
float SOP_Copy::evalVariableValue(int index)
{
    if (index < SOP_COPY_CY || index > SOP_COPY_BBZ)
        return SOP_Node::evalVariableValue(index);
    // placeCopy clears this flag before it evaluates and looks at it afterwards, to learn whether
    // the values can change from copy to copy.
    myLocalVarUsed = true;
    switch (index) {
    case SOP_COPY_CY: return float(myCopy);
    case SOP_COPY_NCY: return float(myCopies);
    case SOP_COPY_PT: return float(myPointNumber);
    case SOP_COPY_NPT: return float(myTemplatePoints);
    case SOP_COPY_ID:
        // Without a template point or the attribute the variable is 0, not an error. AGE and LIFE
        // do the same.
        if (!myPoint || myIdOffset < 0)
            return 0.0f;
        return float(*myPoint->getData().intAt(myIdOffset));
    case SOP_COPY_AGE:
        if (!myPoint || myLifeOffset < 0)
            return 0.0f;
        return myPoint->getData().floatAt(myLifeOffset)[0];
    case SOP_COPY_LIFE: {
        if (!myPoint || myLifeOffset < 0)
            return 0.0f;
        const float *life = myPoint->getData().floatAt(myLifeOffset);
        // A lifetime of nearly zero would make the division blow up, so it gives 0. Otherwise an
        // age of 3 in a lifetime of 4 gives 0.75, and an age of 5 in 4 is held at 1.
        if (life[1] >= -0.00001f && life[1] <= 0.00001f)
            return 0.0f;
        const float v = life[0] / life[1];
        return v > 1.0f ? 1.0f : v;
    }
    default: break;
    }
    // Reached just for the box variables, so a cook whose expressions use none of them does not
    // compute the box.
    const UT_BoundingBox &b = referenceBox();
    switch (index) {
    case SOP_COPY_CEX: return (b.xmin + b.xmax) * 0.5f;
    case SOP_COPY_CEY: return (b.ymin + b.ymax) * 0.5f;
    case SOP_COPY_CEZ: return (b.zmin + b.zmax) * 0.5f;
    case SOP_COPY_XMIN: return b.xmin;
    case SOP_COPY_XMAX: return b.xmax;
    case SOP_COPY_YMIN: return b.ymin;
    case SOP_COPY_YMAX: return b.ymax;
    case SOP_COPY_ZMIN: return b.zmin;
    case SOP_COPY_ZMAX: return b.zmax;
    case SOP_COPY_SIZEX: return b.xmax - b.xmin;
    case SOP_COPY_SIZEY: return b.ymax - b.ymin;
    case SOP_COPY_SIZEZ: return b.zmax - b.zmin;
    default: break;
    }
    if (!myPoint)
        return 0.0f;
    // The point's place in the box per axis; a box without extent along
    // the axis (a flat template) gives 0 there.
    const int axis = index - SOP_COPY_BBX;
    const float lo = axis == 0 ? b.xmin : axis == 1 ? b.ymin : b.zmin;
    const float hi = axis == 0 ? b.xmax : axis == 1 ? b.ymax : b.zmax;
    const float size = hi - lo;
    // Written as a negated test so that a size that is not a number also ends here. With a box
    // from 2 to 6 on the axis, a point at 3 gives 1 / 4 = 0.25.
    if (!(size > 0.0f))
        return 0.0f;
    const float v = (myPoint->getPos()(axis) - lo) / size;
    return std::isfinite(v) ? v : 0.0f;
}

// The copier calls plain functions, so this and the next two callbacks get the node back from
// data. That is the this pointer given to copier.copy.
int SOP_Copy::transformCallback(UT_Matrix4 &xform, int copy,
                                const GEO_Point *point, int pointNumber,
                                void *data)
{
    return static_cast<SOP_Copy *>(data)->placeCopy(xform, copy, point,
                                                   pointNumber);
}

int SOP_Copy::groupCallback(UT_String &name, void *data)
{
    auto *self = static_cast<SOP_Copy *>(data);
    // Evaluated anew at each call, so a name such as the default copyGroup$CY takes the copy
    // number that is current at that moment.
    self->evalString(name, CP_COPYG, 0, 0.0f, 1);
    return 1;
}

int SOP_Copy::sourceCallback(const GU_Detail *&source,
                             const GB_PrimitiveGroup *&group, void *data)
{
    return static_cast<SOP_Copy *>(data)->stamp(source, group);
}

// Builds the matrix of one copy in m: the running transform first, then the placement at the
// template point, then an optional turn towards the look-at object. Returns 0 when an error has
// been raised. Copies of one template point have to arrive one after another, since the running
// values start again when the point changes.
int SOP_Copy::placeCopy(UT_Matrix4 &m, int copy, const GEO_Point *point,
                        int pointNumber)
{
    // Set before anything is evaluated, because the expressions below may read these through the
    // local variables.
    myCopy = copy;
    myPoint = point;
    myPointNumber = pointNumber;

    // The placement at the template point.
    UT_Matrix4 place;
    const UT_Vector3 pos = point ? UT_Vector3(point->getPos().x(), point->getPos().y(),
                                              point->getPos().z())
                                 : UT_Vector3(0, 0, 0);
    // The placement uses whichever point attributes exist. A missing one is passed as a null
    // pointer, a missing scale as 1 and a missing direction as a zero vector.
    if (myRotateToNormal) {
        const UT_Vector3 dir = point && myDirOffset >= 0 ? vectorAt(point, myDirOffset)
                                                         : UT_Vector3(0, 0, 0);
        const float pscale = point && myScaleOffset >= 0
                                 ? point->getData().floatAt(myScaleOffset)[0]
                                 : 1.0f;
        UT_Vector3 up, trans;
        UT_Quaternion rot, orient;
        const bool haveUp = point && myUpOffset >= 0;
        const bool haveRot = point && myRotOffset >= 0;
        const bool haveTrans = point && myTransOffset >= 0;
        const bool haveOrient = point && myOrientOffset >= 0;
        if (haveUp)
            up = vectorAt(point, myUpOffset);
        if (haveRot)
            rot = quaternionAt(point, myRotOffset);
        if (haveTrans)
            trans = vectorAt(point, myTransOffset);
        if (haveOrient)
            orient = quaternionAt(point, myOrientOffset);
        UT_Matrix4::instance(place, pos, dir, pscale, haveUp ? &up : nullptr,
                             haveRot ? &rot : nullptr, haveTrans ? &trans : nullptr,
                             haveOrient ? &orient : nullptr);
    } else {
        // With Rotate to Normal off the placement is a pure move. Row 3 holds the translation, and
        // without a template point it stays the identity.
        place.identity();
        if (point) {
            place(3, 0) = pos.x();
            place(3, 1) = pos.y();
            place(3, 2) = pos.z();
        }
    }

    // The extra flag is needed because point is null for each copy when there is no template, and
    // a null myLastPoint alone would look like a repeat on the first copy.
    const bool samePoint = myHaveLastPoint && point == myLastPoint;
    // In cumulative mode the first copy at a point gets no step, and later ones add to it: a
    // translation of 2 places three copies at 0, 2 and 4. Otherwise the values are reset and the
    // step added once each time, so the three copies are all at 2.
    if (!samePoint || !myCumulative) {
        myAccT = UT_Vector3(0, 0, 0);
        myAccR = UT_Vector3(0, 0, 0);
        myAccS = UT_Vector3(1, 1, 1);
    }
    if (samePoint || !myCumulative) {
        if (myReevalXform) {
            // Values that read none of the local variables are evaluated
            // once per cook.
            myLocalVarUsed = false;
            // Translation, rotation, scale and uniform scale share one flag. A variable used in
            // any of them keeps the whole set evaluated for every step.
            for (int i = 0; i < 3; i++) {
                myT(i) = evalFloat(CP_T, i, myContext);
                myR(i) = evalFloat(CP_R, i, myContext);
                myS(i) = evalFloat(CP_S, i, myContext);
            }
            myUniformScale = evalFloat(CP_SCALE, 0, myContext);
            myReevalXform = myLocalVarUsed;
        }
        // Summed and multiplied in single precision, scale as Scale times
        // Uniform Scale times the running scale. A synth's extreme values
        // or many cumulative copies are held within the largest coordinate,
        // and a rotation that would pass the largest float is taken within
        // a turn instead, so that nothing reaches infinity.
        const float most = float(SOP_MOST_COORDINATE);
        for (int i = 0; i < 3; i++) {
            myAccT(i) = std::clamp(myAccT(i) + myT(i), -most, most);
            const float turned = myAccR(i) + myR(i);
            myAccR(i) = std::isfinite(turned)
                            ? turned
                            : float(std::fmod(double(myAccR(i)) + myR(i), 360.0));
            myAccS(i) = std::clamp(myS(i) * myUniformScale * myAccS(i), -most, most);
            // A value that is not a number passes through clamp unchanged, so it is replaced here.
            if (!std::isfinite(myAccT(i)))
                myAccT(i) = 0.0f;
            if (!std::isfinite(myAccR(i)))
                myAccR(i) = 0.0f;
            // Keeps each scale away from zero. A zero would flatten the matrix that the look-at
            // step inverts and would hold later cumulative copies at zero. A negative scale such
            // as -0.5 is kept, and one that is not a number fails both comparisons and is replaced
            // as well.
            if (!(myAccS(i) < -0.00001f || myAccS(i) > 0.00001f))
                myAccS(i) = 0.00001f;
        }
    }
    if (myReevalPivot) {
        // The pivot has its own flag and is read for the first copy at a point as well, where the
        // step above may be skipped.
        myLocalVarUsed = false;
        for (int i = 0; i < 3; i++)
            myPivot(i) = float(std::clamp(double(evalFloat(CP_P, i, myContext)),
                                          -SOP_MOST_COORDINATE, SOP_MOST_COORDINATE));
        myReevalPivot = myLocalVarUsed;
    }
    // The running transform's matrix, built again only when its values
    // change (copies of one step each, or the first of every template
    // point, share theirs).
    const float of[12] = {myAccT.x(), myAccT.y(), myAccT.z(), myAccR.x(), myAccR.y(),
                          myAccR.z(), myAccS.x(), myAccS.y(), myAccS.z(), myPivot.x(),
                          myPivot.y(), myPivot.z()};
    // The order of operations is not among the compared values, so the cook clears myXformKnown
    // whenever it reads the order again.
    if (!myXformKnown || std::memcmp(of, myXformOf, sizeof(of)) != 0) {
        myXform.identity();
        myXform.xform(myOrder, of[0], of[1], of[2], of[3], of[4], of[5], of[6], of[7], of[8],
                      of[9], of[10], of[11], 0);
        std::memcpy(myXformOf, of, sizeof(of));
        myXformKnown = true;
    }
    // Row vectors are used, so the left factor acts first: the copy is moved, turned and scaled
    // around the source's origin, then carried to the template point.
    m = myXform;
    m *= place;

    if (myLookAt) {
        // Read for each copy, so the up vector may depend on the copy variables. A zero vector is
        // left alone by the length test below.
        UT_Vector3 up(evalFloat(CP_UPVECTOR, 0, myContext),
                      evalFloat(CP_UPVECTOR, 1, myContext),
                      evalFloat(CP_UPVECTOR, 2, myContext));
        const float len2 = up.x() * up.x() + up.y() * up.y() + up.z() * up.z();
        if (len2 > 1.1754944e-38f && len2 != 1.0f)
            up *= 1.0f / std::sqrt(len2);
        UT_Matrix4 inv = m;
        inv.invert(0.0f);
        // Multiplying by the inverse brings the object into the copy's frame. With the copy moved
        // to (5, 0, 0) and the object at (5, 0, 3), the target is (0, 0, 3).
        UT_Matrix4 w = myLookAtXform;
        w *= inv;
        // The object's origin in the copy's own frame.
        const UT_Vector3 target(w(3, 0), w(3, 1), w(3, 2));
        UT_Matrix3 r;
        UT_Matrix3::makeLookAt(UT_Vector3(0, 0, 0), target, up, r);
        UT_Matrix4 turn(r);
        // The turn is the left factor, so it happens in the copy's own frame before the transform
        // already in m.
        turn *= m;
        m = turn;
    }
    // Stored last, because the test for a new point above compares with the previous call.
    myLastPoint = point;
    myHaveLastPoint = true;
    return gather() < UT_SEVERITY_ERROR;
}

// Delivers the source geometry and its group, and returns 0 when there is none or an error stands.
// With Stamp Inputs on it first sets the channel variables and cooks input 0 again. The cook also
// calls it once with stamping off, and then it just fetches the input.
int SOP_Copy::stamp(const GU_Detail *&source, const GB_PrimitiveGroup *&group)
{
    if (gather() >= UT_SEVERITY_ERROR)
        return 0;
    int count = 0;
    if (evalInt(CP_STAMP, 0, 0.0f)) {
        CH_Manager *ch = channelManager();
        UT_String name;
        for (int i = 0; i < theStampPairs && ch; i++) {
            // A pair with an empty name is skipped, and its value is not evaluated.
            evalString(name, CP_PARAM1 + 2 * i, 0, myContext, 1);
            if (!hasText(name))
                continue;
            const float value = evalFloat(CP_VAL1 + 2 * i, 0, myContext);
            void *owner = this;
            const int r = ch->setVariable(name.buffer(), value, &owner);
            // A result of 0 does not count as a stamp, so if no pair gives another result the
            // input is not cooked again.
            if (r == 0)
                continue;
            count++;
            // Each pair warns at most once in a cook, however many copies there are. The
            // conflicting owner is added as an extra data input of this node.
            if (r < 0 && !myConflictReported[i]) {
                auto *other = static_cast<OP_Node *>(owner);
                UT_String path;
                if (other) {
                    addExtraInput(other, OP_DEP_DATA);
                    other->getFullPath(path);
                }
                const std::string arg =
                    std::string(path.buffer() ? path.buffer() : "") + " " + name.buffer();
                UTaddWarning("SOP", theStampConflict, arg.c_str());
                myConflictReported[i] = true;
            }
        }
    }
    if (gather() >= UT_SEVERITY_ERROR)
        return 0;
    if (count > 0) {
        // The input cooks again with the new values, even when this
        // frame's cooks already made it.
        if (OP_Node *in = getInput(0))
            in->flags().forceCook = 1;
        // The lock is given back and taken again so that the input can cook with the new values.
        // myInputLocked records the outcome, since the end of the cook has to know whether input 0
        // still holds a lock.
        if (myInputLocked)
            unlockInput(0);
        myInputLocked = lockInput(0, myContext) != 0;
        myStampCooks++;
        if (!myInputLocked)
            return 0;
    }
    // Asked for again on each call, since the cook just forced may have replaced the geometry.
    mySource = inputGeo(0, myContext);
    // Without a template the box is that of the source, which may have changed. With a template it
    // stays valid for the whole cook.
    if (!myTemplate)
        myBoxValid = false;
    group = nullptr;
    source = mySource;
    if (!mySource)
        return 0;
    // Once one source has had normals the flag stays set for the cook, and the cleanup at the end
    // then leaves the output's normals alone.
    if (mySource != myTemplate && !mySourceHasNormals)
        mySourceHasNormals = mySource->findNormalAttribute(GEO_POINT_DICT) >= 0;
    UT_String pattern;
    evalString(pattern, CP_SOURCEGRP, 0, myContext, 1);
    if (hasText(pattern)) {
        // Parsed against the source just fetched, so the group belongs to the same geometry that
        // is handed to the copier.
        group = parsePrimitiveGroups(pattern.buffer(), const_cast<GU_Detail *>(mySource));
        if (!group) {
            UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            return 0;
        }
    }
    return 1;
}

// Locks the inputs, resets the state of the last cook, resolves the look-at object and the
// template's attributes, then sets up the copier and runs it. Each stage starts only while no
// error stands, and the cleanup at the end runs after any of them. Returns the node's error
// severity.
int SOP_Copy::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR)
        return gather();
    myInputLocked = true;

    for (bool &r : myConflictReported)
        r = false;
    CH_Manager *ch = channelManager();
    // Drops variables this node still owns before anything is evaluated, so that values from an
    // earlier cook are not seen in this one.
    if (ch)
        ch->releaseVariables(this);
    // These members outlive a cook, so all that placeCopy, stamp and the variables rely on is set
    // afresh. Setting both flags makes the first use evaluate the parameters.
    myReevalXform = myReevalPivot = true;
    myContext = ctx;
    myHaveLastPoint = false;
    myLastPoint = myPoint = nullptr;
    mySource = nullptr;
    myTemplate = nullptr;
    myBoxValid = false;
    mySourceHasNormals = false;
    myLookAt = nullptr;
    myCopy = myPointNumber = 0;

    myRotateToNormal = evalInt(CP_NML, 0, 0.0f) != 0;
    myCumulative = evalInt(CP_CUM, 0, 0.0f) != 0;
    if (gather() < UT_SEVERITY_ERROR && getInput(1))
        myTemplate = inputGeo(1, ctx);

    UT_String lookAt;
    evalString(lookAt, CP_LOOKAT, 0, 0.0f, 1);
    if (hasText(lookAt) && std::strcmp(lookAt.buffer(), theNoObject) != 0) {
        OP_Network *obj = SOPgetObjectNetwork(this);
        // A name that finds no object leaves myLookAt null, and the copies are then placed without
        // a turn.
        if (OP_Node *target = obj ? obj->findChild(lookAt.buffer()) : nullptr) {
            // The target is watched for its name as well as its data, because it is found by name.
            // This node's own root is watched too, as the transform below is relative to it.
            addExtraInput(target, OP_DEP_NAME);
            addExtraInput(target, OP_DEP_DATA);
            OP_Node *own = getFamilyRoot();
            if (own && own != target)
                addExtraInput(own, OP_DEP_DATA);
            myLookAtXform.identity();
            if (own)
                target->getRelativeTransform(own, myLookAtXform, myContext);
            myLookAt = target;
        }
    }

    const GB_PointGroup *templateGroup = nullptr;
    bool computedNormals = false;
    if (gather() < UT_SEVERITY_ERROR) {
        // -1 means the attribute is missing. An offset left from an earlier template could point
        // at unrelated data.
        myDirOffset = myUpOffset = myRotOffset = myScaleOffset = -1;
        myTransOffset = myOrientOffset = myLifeOffset = myIdOffset = -1;
        if (myTemplate) {
            // Normals are computed just when there is neither a normal nor a velocity to give a
            // direction. If the computation fails, the template is used as it came.
            if (myRotateToNormal &&
                myTemplate->findNormalAttribute(GEO_POINT_DICT) < 0 &&
                myTemplate->findVelocityAttribute(GEO_POINT_DICT) < 0) {
                // Normals for the cook go into a copy of this node's own:
                // the template is another node's cached geometry.
                if (!myNormalTemplate)
                    myNormalTemplate = std::make_unique<GU_Detail>();
                myNormalTemplate->copy(*myTemplate, 0);
                if (myNormalTemplate->computeNormals(0, nullptr, ctx.interrupt) >= 0) {
                    myTemplate = myNormalTemplate.get();
                    computedNormals = true;
                }
            }
            UT_String pattern;
            evalString(pattern, CP_TEMPLATEGRP, 0, ctx, 1);
            if (hasText(pattern)) {
                // Parsed after the possible switch to the copy with normals, so that the group's
                // points belong to the detail the copier walks through.
                templateGroup = parsePointGroups(pattern.buffer(),
                                                 const_cast<GU_Detail *>(myTemplate));
                if (!templateGroup)
                    UTaddError("SOP", SOP_ERR_BAD_GROUP, pattern.buffer());
            }
            const GB_AttributeDict &pd = myTemplate->pointAttribs();
            // The sizes are in bytes: 8 is the two floats that AGE and LIFE read, 12 a vector of
            // three and 16 a quaternion of four.
            myLifeOffset = pd.getOffset("life", 8, GB_ATTRIB_FLOAT);
            myIdOffset = pd.getOffset("id", 4, GB_ATTRIB_INT);
            if (myRotateToNormal) {
                // A normal wins over a velocity when the template has both.
                myDirOffset = myTemplate->findNormalAttribute(GEO_POINT_DICT);
                if (myDirOffset < 0)
                    myDirOffset = myTemplate->findVelocityAttribute(GEO_POINT_DICT);
                myUpOffset = pd.getOffset("up", 12, GB_ATTRIB_VECTOR);
                myRotOffset = pd.getOffset("rot", 16, GB_ATTRIB_FLOAT);
                myScaleOffset = pd.getOffset("pscale", 4, GB_ATTRIB_FLOAT);
                myTransOffset = pd.getOffset("trans", 12, GB_ATTRIB_VECTOR);
                myOrientOffset = pd.getOffset("orient", 16, GB_ATTRIB_FLOAT);
            }
        }
        // Evaluated with the cook's context, and a negative result counts as no copies.
        myCopies = evalInt(CP_NCY, 0, ctx);
        if (myCopies < 0)
            myCopies = 0;
        // Counts all points of the template, even when a template group narrows the copying.
        // Without a template NPT is 1.
        myTemplatePoints = myTemplate ? int(myTemplate->numPoints()) : 1;
    }

    if (gather() < UT_SEVERITY_ERROR) {
        // Expressions evaluated before the first placement see copy 0 and point 0.
        myCopy = myPointNumber = 0;
        OPgetXformOrder(evalInt(CP_XORD, 0, 0.0f), evalInt(CP_RORD, 0, 0.0f), myOrder);
        myXformKnown = false;
        GU_Copier copier;
        if (evalInt(CP_NEWG, 0, 0.0f))
            copier.setGroupCallback(groupCallback);
        copier.setKeepVectorLength(evalInt(CP_VLENGTH, 0, 0.0f));
        bool haveSource = true;
        // Set when the cook's budget stopped an attribute pattern's match.
        bool matchStopped = false;
        // With stamping, the source is asked for through the callback so that it can differ
        // between copies. Otherwise it is fetched once here and shared by all of them.
        if (evalInt(CP_STAMP, 0, 0.0f)) {
            copier.setSourceCallback(sourceCallback);
        } else {
            const GU_Detail *src = nullptr;
            const GB_PrimitiveGroup *grp = nullptr;
            haveSource = stamp(src, grp) != 0;
            if (haveSource)
                copier.setSource(src, grp);
        }
        if (myTemplate) {
            copier.setTemplate(myTemplate, templateGroup);
            int *cache = copyIndexCache();
            if (evalInt(theByName[0], cache, 0, 0.0f)) {
                static_assert(CP_SETPT + 3 == CP_MULPT && CP_MULPT + 3 == CP_ADDPT &&
                                  CP_ADDPT + 3 == CP_SUBPT && CP_DOATTR + 1 == CP_SETPT,
                              "patterns come in point, primitive, vertex order");
                const int ops[4] = {GU_COPY_SET, GU_COPY_MULTIPLY, GU_COPY_ADD,
                                    GU_COPY_SUBTRACT};
                UT_String pattern;
                UT_FrameBudget *budget = ctx.cookingBudget();
                for (int k = 0; k < 4 && !matchStopped; k++)
                    for (int c = 0; c < 3 && !matchStopped; c++) {
                        // The outer loop is the operation and the inner one the class: k = 2 and c
                        // = 1 give 8, which is addprim.
                        const int at = 1 + 3 * k + c;
                        evalString(pattern, theByName[at], &cache[at], 0, ctx, 1);
                        if (!hasText(pattern))
                            continue;
                        if (c == 0)
                            matchStopped = !copier.addPointAttribOp(pattern.buffer(), ops[k], budget);
                        else if (c == 1)
                            matchStopped = !copier.addPrimAttribOp(pattern.buffer(), ops[k], budget);
                        else
                            matchStopped = !copier.addVertexAttribOp(pattern.buffer(), ops[k], budget);
                    }
                // A stopped match would leave the list of attributes incomplete, so the output is
                // emptied and an error raised instead of copying with part of it.
                if (matchStopped) {
                    UTaddError("Common", UT_ERR_TEXT, UTbudgetedMatchRefusal(budget).c_str());
                    gdp->clear();
                }
            }
        }
        copier.setTransformCallback(transformCallback);
        // Without a source the copier leaves the output as it was; the
        // failed source step has said why.
        if (!matchStopped && (haveSource || evalInt(CP_STAMP, 0, 0.0f))) {
            // The this pointer comes back as the data argument of the callbacks.
            const int r = copier.copy(gdp, myCopies, this, ctx.interrupt);
            if (r == GU_COPY_TOO_LARGE) {
                const std::string text =
                    std::to_string(myCopies) + " copies at " +
                    std::to_string(copier.templateCount()) +
                    " template points pass the element limit or the memory "
                    "budget.";
                UTaddError("SOP", SOP_ERR_TEXT, text.c_str());
                // The error comes with an empty output, so that no partial result stays in gdp.
                gdp->clear();
            }
        }
    }

    // Normals computed just to aim the copies should not appear in the result. They are removed
    // unless the source had normals of its own.
    if (computedNormals && !mySourceHasNormals &&
        gdp->findNormalAttribute(GEO_POINT_DICT) >= 0)
        gdp->destroyNormalAttribute(GEO_POINT_DICT);

    // These may point into geometry of the inputs, so they are cleared before the locks are given
    // up.
    myTemplate = nullptr;
    mySource = nullptr;
    myPoint = nullptr;
    myLastPoint = nullptr;
    myLookAt = nullptr;
    if (myInputLocked) {
        unlockInputs();
    } else {
        // Input 0 failed to lock again while stamping: the other inputs
        // still hold the lock the cook took, input 0 none.
        if (getInput(1))
            unlockInput(1);
    }
    myInputLocked = false;
    if (ch)
        ch->releaseVariables(this);
    return gather();
}
