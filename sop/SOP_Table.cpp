/*
 * Holds the table of geometry operator types and registers it. Each row is turned by addRow into
 * an OP_OperatorType, which the operator table then either takes or refuses. SOPinstallOperators
 * adds the main rows, the QEL operators and the expression functions, while
 * SOPregisterPlayerOperators adds a second, smaller set to the table it looks up. Two process-wide
 * flags make each of these run its work once at most.
 */
#include "sop/SOP_Table.h"

#include <cctype>
#include <string>
#include <vector>

#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Add.h"
#include "sop/SOP_Align.h"
#include "sop/SOP_Arm.h"
#include "sop/SOP_Attribute.h"
#include "sop/SOP_Basis.h"
#include "sop/SOP_Blend.h"
#include "sop/SOP_Boolean.h"
#include "sop/SOP_Box.h"
#include "sop/SOP_Bridge.h"
#include "sop/SOP_Cache.h"
#include "sop/SOP_Capture.h"
#include "sop/SOP_CaptureRegion.h"
#include "sop/SOP_Carve.h"
#include "sop/SOP_Channel.h"
#include "sop/SOP_Circle.h"
#include "sop/SOP_Clay.h"
#include "sop/SOP_Clip.h"
#include "sop/SOP_Convert.h"
#include "sop/SOP_Copy.h"
#include "sop/SOP_Creep.h"
#include "sop/SOP_Curveclay.h"
#include "sop/SOP_Curvesect.h"
#include "sop/SOP_Deform.h"
#include "sop/SOP_Delete.h"
#include "sop/SOP_Divide.h"
#include "sop/SOP_ExprFunctions.h"
#include "sop/SOP_Extrude.h"
#include "sop/SOP_Facet.h"
#include "sop/SOP_File.h"
#include "sop/SOP_Fillet.h"
#include "sop/SOP_Fit.h"
#include "sop/SOP_Font.h"
#include "sop/SOP_Force.h"
#include "sop/SOP_Fractal.h"
#include "sop/SOP_Grid.h"
#include "sop/SOP_Group.h"
#include "sop/SOP_GroupSelect.h"
#include "sop/SOP_Hole.h"
#include "sop/SOP_Instance.h"
#include "sop/SOP_Join.h"
#include "sop/SOP_Joint.h"
#include "sop/SOP_LOD.h"
#include "sop/SOP_LSystem.h"
#include "sop/SOP_Lattice.h"
#include "sop/SOP_Limit.h"
#include "sop/SOP_Line.h"
#include "sop/SOP_LineThick.h"
#include "sop/SOP_Magnet.h"
#include "sop/SOP_Material.h"
#include "sop/SOP_Merge.h"
#include "sop/SOP_MetaBall.h"
#include "sop/SOP_Model.h"
#include "sop/SOP_ObjectMerge.h"
#include "sop/SOP_Particle.h"
#include "sop/SOP_Placeholder.h"
#include "sop/SOP_Point.h"
#include "sop/SOP_Polyloft.h"
#include "sop/SOP_Polypatch.h"
#include "sop/SOP_Polyreduce.h"
#include "sop/SOP_Polyspline.h"
#include "sop/SOP_Polystitch.h"
#include "sop/SOP_Primitive.h"
#include "sop/SOP_Profile.h"
#include "sop/SOP_Project.h"
#include "sop/SOP_Qel.h"
#include "sop/SOP_QelScript.h"
#include "sop/SOP_Rails.h"
#include "sop/SOP_Ray.h"
#include "sop/SOP_Rectangle.h"
#include "sop/SOP_Refine.h"
#include "sop/SOP_Resample.h"
#include "sop/SOP_Revolve.h"
#include "sop/SOP_SequenceBlend.h"
#include "sop/SOP_Skin.h"
#include "sop/SOP_Sort.h"
#include "sop/SOP_Sphere.h"
#include "sop/SOP_Spring.h"
#include "sop/SOP_Stitch.h"
#include "sop/SOP_Subdivide.h"
#include "sop/SOP_Subnet.h"
#include "sop/SOP_Superquad.h"
#include "sop/SOP_Surfsect.h"
#include "sop/SOP_Sweep.h"
#include "sop/SOP_Switch.h"
#include "sop/SOP_Texture.h"
#include "sop/SOP_Torus.h"
#include "sop/SOP_Trace.h"
#include "sop/SOP_Trail.h"
#include "sop/SOP_Trim.h"
#include "sop/SOP_TriStrip.h"
#include "sop/SOP_Tube.h"
#include "sop/SOP_Twist.h"
#include "sop/SOP_Vertex.h"
#include "sop/SOP_Wire.h"
#include "sop/SOP_Xform.h"

namespace {

// Gives each node class a plain function with the same signature, so that a row can store it as an
// OP_Constructor. A class used here needs a constructor taking the network, the name and the type,
// in that order. The new node belongs to the caller.
template <typename T>
OP_Node *construct(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new T(net, name, type);
}

// Each row that carries this flag can stand without inputs, but the reverse does not hold: null
// and merge also accept zero inputs and do not carry it.
const unsigned GEN = OP_TYPE_SORT_FIRST;
const unsigned PACKED = OP_TYPE_PACKED_INPUTS;
// Upper input limit for the types that take an open-ended list of inputs: merge, sblend and
// switch.
const int MANY = 9999;

// One registration row: a null constructor marks a type that this player
// cannot cook yet (a placeholder node stands in for it).
struct Row {
    // The key under which the type enters the operator table. A name that is already there makes
    // the table refuse the row, so names must differ between both row lists.
    const char *name;
    const char *label; // null: the name with a capital first letter
    // Fewest and most inputs. Sweep has 2 and 3, which is why its cook tests for the third input
    // before it uses it.
    int minInputs;
    int maxInputs;
    unsigned flags;
    // When this is null, addRow puts the placeholder constructor in its place and
    // SOPgetPlaceholderTypes lists the name.
    OP_Constructor ctor;
    // A function rather than a list, so a type's parameters are built when its row is added. Null
    // gives the empty parameter list.
    PRM_Template *(*templates)();
    // The type's local variables (null: none).
    const CH_LocalVariable *(*variables)() = nullptr;
};

// The rows are filled in by position, so a new field belongs at the end of Row with a default
// value, as variables has; a field put in the middle would shift the values of each row. The order
// here is the order of registration.
const std::vector<Row> &rows()
{
    // Built on the first call and kept for the life of the process, so references to the rows stay
    // valid. SOP_Cap, SOP_Iso and SOP_Null have no header of their own name above; their
    // declarations come in through one of the other headers.
    static const std::vector<Row> all = {
        {"add", nullptr, 0, 1, GEN, construct<SOP_Add>, SOPgetAddTemplates,
         SOPgetAddVariables},
        {"align", nullptr, 1, 2, 0, construct<SOP_Align>, SOPgetAlignTemplates},
        {"arm", nullptr, 0, 0, GEN, construct<SOP_Arm>, SOPgetArmTemplates},
        {"force", nullptr, 1, 1, 0, construct<SOP_Force>, SOPgetForceTemplates,
         SOPgetForceVariables},
        {"attribute", nullptr, 1, 1, 0, construct<SOP_Attribute>,
         SOPgetAttributeTemplates},
        {"basis", nullptr, 1, 1, 0, construct<SOP_Basis>, SOPgetBasisTemplates},
        {"blend", nullptr, 2, 16, 0, construct<SOP_Blend>, SOPgetBlendTemplates},
        {"boolean", nullptr, 2, 2, 0, construct<SOP_Boolean>,
         SOPgetBooleanTemplates},
        {"box", nullptr, 0, 1, GEN, construct<SOP_Box>, SOPgetBoxTemplates},
        {"bridge", nullptr, 1, 1, 0, construct<SOP_Bridge>, SOPgetBridgeTemplates},
        {"cache", nullptr, 1, 1, 0, construct<SOP_Cache>,
         SOPgetCacheTemplates},
        {"cap", nullptr, 1, 1, 0, construct<SOP_Cap>, SOPgetCapTemplates},
        {"capture", nullptr, 1, 2, 0, construct<SOP_Capture>, SOPgetCaptureTemplates},
        {"cregion", "Capture Region", 0, 0, GEN, construct<SOP_CaptureRegion>,
         SOPgetCaptureRegionTemplates},
        {"carve", nullptr, 1, 1, 0, construct<SOP_Carve>, SOPgetCarveTemplates},
        {"channel", nullptr, 1, 1, 0, construct<SOP_Channel>,
         SOPgetChannelTemplates},
        {"circle", nullptr, 0, 0, GEN, construct<SOP_Circle>,
         SOPgetCircleTemplates},
        {"clay", nullptr, 1, 2, 0, construct<SOP_Clay>, SOPgetClayTemplates},
        {"clip", nullptr, 1, 1, 0, construct<SOP_Clip>, SOPgetClipTemplates},
        {"convert", nullptr, 1, 1, 0, construct<SOP_Convert>,
         SOPgetConvertTemplates},
        {"copy", nullptr, 1, 2, 0, construct<SOP_Copy>, SOPgetCopyTemplates,
         SOPgetCopyVariables},
        {"creep", nullptr, 2, 2, 0, construct<SOP_Creep>, SOPgetCreepTemplates},
        {"curveclay", nullptr, 1, 3, 0, construct<SOP_Curveclay>,
         SOPgetCurveclayTemplates},
        {"skin", nullptr, 1, 2, 0, construct<SOP_Skin>, SOPgetSkinTemplates},
        {"curvesect", nullptr, 2, 2, 0, construct<SOP_Curvesect>, SOPgetCurvesectTemplates},
        {"deform", nullptr, 1, 1, 0, construct<SOP_Deform>, SOPgetDeformTemplates},
        {"delete", nullptr, 1, 1, 0, construct<SOP_Delete>, SOPgetDeleteTemplates,
         SOPgetElementVariables},
        {"divide", nullptr, 1, 1, 0, construct<SOP_Divide>, SOPgetDivideTemplates},
        {"extrude", nullptr, 1, 2, 0, construct<SOP_Extrude>, SOPgetExtrudeTemplates},
        {"facet", nullptr, 1, 1, 0, construct<SOP_Facet>, SOPgetFacetTemplates},
        {"file", nullptr, 0, 0, GEN, construct<SOP_File>, SOPgetFileTemplates},
        {"fillet", nullptr, 1, 2, 0, construct<SOP_Fillet>, SOPgetFilletTemplates},
        {"fit", nullptr, 1, 1, 0, construct<SOP_Fit>, SOPgetFitTemplates},
        {"font", nullptr, 0, 0, GEN, construct<SOP_Font>, SOPgetFontTemplates},
        {"fractal", nullptr, 1, 1, 0, construct<SOP_Fractal>, SOPgetFractalTemplates},
        {"grid", nullptr, 0, 0, GEN, construct<SOP_Grid>, SOPgetGridTemplates},
        {"group", nullptr, 1, 2, 0, construct<SOP_Group>, SOPgetGroupTemplates,
         SOPgetElementVariables},
        {"hole", nullptr, 1, 1, 0, construct<SOP_Hole>, SOPgetHoleTemplates},
        {"iso", "Iso surface", 0, 0, GEN, construct<SOP_Iso>, SOPgetIsoTemplates,
         SOPgetIsoVariables},
        {"instance", nullptr, 0, 0, GEN, construct<SOP_Instance>,
         SOPgetInstanceTemplates},
        {"join", nullptr, 1, 1, 0, construct<SOP_Join>, SOPgetJoinTemplates},
        {"joint", nullptr, 1, 1, 0, construct<SOP_Joint>, SOPgetJointTemplates},
        {"lattice", nullptr, 3, 3, 0, construct<SOP_Lattice>,
         SOPgetLatticeTemplates},
        {"line", nullptr, 0, 0, GEN, construct<SOP_Line>, SOPgetLineTemplates},
        {"lod", "LOD", 1, 2, 0, construct<SOP_LOD>, SOPgetLODTemplates},
        {"lsystem", "LSystem", 0, 4, GEN, construct<SOP_LSystem>, SOPgetLSystemTemplates},
        {"magnet", nullptr, 2, 2, 0, construct<SOP_Magnet>,
         SOPgetMagnetTemplates},
        {"material", nullptr, 1, 1, 0, construct<SOP_Material>,
         SOPgetMaterialTemplates},
        {"merge", nullptr, 0, MANY, PACKED, construct<SOP_Merge>,
         SOPgetEmptyTemplates},
        {"metaball", nullptr, 0, 0, GEN, construct<SOP_MetaBall>,
         SOPgetMetaBallTemplates},
        {"model", nullptr, 0, 0, GEN, construct<SOP_Model>,
         SOPgetEmptyTemplates},
        {"null", nullptr, 0, 1, 0, construct<SOP_Null>, SOPgetEmptyTemplates},
        {"object_merge", "Object merge", 0, 0, GEN, construct<SOP_ObjectMerge>,
         SOPgetObjectMergeTemplates},
        {"particle", nullptr, 1, 3, 0, construct<SOP_Particle>,
         SOPgetParticleTemplates},
        {"point", nullptr, 1, 2, 0, construct<SOP_Point>, SOPgetPointTemplates,
         SOPgetPointVariables},
        {"polyloft", nullptr, 1, 2, 0, construct<SOP_Polyloft>,
         SOPgetPolyloftTemplates},
        {"polypatch", nullptr, 1, 1, 0, construct<SOP_Polypatch>,
         SOPgetPolypatchTemplates},
        {"polyspline", nullptr, 1, 1, 0, construct<SOP_Polyspline>,
         SOPgetPolysplineTemplates},
        {"polystitch", nullptr, 1, 1, 0, construct<SOP_Polystitch>,
         SOPgetPolystitchTemplates},
        {"polyreduce", nullptr, 1, 2, 0, construct<SOP_Polyreduce>,
         SOPgetPolyreduceTemplates},
        {"primitive", nullptr, 1, 2, 0, construct<SOP_Primitive>,
         SOPgetPrimitiveTemplates, SOPgetPrimitiveVariables},
        {"profile", nullptr, 1, 1, 0, construct<SOP_Profile>, SOPgetProfileTemplates},
        {"project", nullptr, 2, 2, 0, construct<SOP_Project>, SOPgetProjectTemplates},
        {"rails", nullptr, 2, 2, 0, construct<SOP_Rails>, SOPgetRailsTemplates},
        {"ray", nullptr, 2, 2, 0, construct<SOP_Ray>, SOPgetRayTemplates},
        {"refine", nullptr, 1, 1, 0, construct<SOP_Refine>, SOPgetRefineTemplates},
        {"revolve", nullptr, 1, 1, 0, construct<SOP_Revolve>, SOPgetRevolveTemplates},
        {"resample", nullptr, 1, 1, 0, construct<SOP_Resample>, SOPgetResampleTemplates},
        {"sblend", "Sequence blend", 2, MANY, 0, construct<SOP_SequenceBlend>,
         SOPgetSequenceBlendTemplates},
        {"sort", nullptr, 1, 1, 0, construct<SOP_Sort>, SOPgetSortTemplates},
        {"sphere", nullptr, 0, 1, GEN, construct<SOP_Sphere>,
         SOPgetSphereTemplates},
        {"spring", nullptr, 1, 3, 0, construct<SOP_Spring>, SOPgetSpringTemplates},
        {"stitch", nullptr, 1, 2, 0, construct<SOP_Stitch>, SOPgetStitchTemplates},
        {"subnet", "Sub-Network", 0, 4, GEN, construct<SOP_Subnet>,
         SOPgetSubnetTemplates},
        {"subdivide", nullptr, 1, 2, 0, construct<SOP_Subdivide>,
         SOPgetSubdivideTemplates},
        {"superquad", nullptr, 0, 0, GEN, construct<SOP_Superquad>,
         SOPgetSuperquadTemplates},
        {"surfsect", nullptr, 2, 2, 0, construct<SOP_Surfsect>, SOPgetSurfsectTemplates},
        {"sweep", nullptr, 2, 3, 0, construct<SOP_Sweep>, SOPgetSweepTemplates,
         SOPgetSweepVariables},
        {"switch", nullptr, 1, MANY, 0, construct<SOP_Switch>,
         SOPgetSwitchTemplates},
        {"torus", nullptr, 0, 0, GEN, construct<SOP_Torus>,
         SOPgetTorusTemplates},
        {"trace", nullptr, 0, 0, GEN, construct<SOP_Trace>,
         SOPgetTraceTemplates},
        {"trail", nullptr, 1, 1, 0, construct<SOP_Trail>,
         SOPgetTrailTemplates},
        {"trim", nullptr, 1, 1, 0, construct<SOP_Trim>, SOPgetTrimTemplates,
         SOPgetTrimVariables},
        {"tristrip", nullptr, 1, 1, 0, construct<SOP_TriStrip>, SOPgetTriStripTemplates},
        {"tube", nullptr, 0, 0, GEN, construct<SOP_Tube>,
         SOPgetTubeTemplates},
        {"twist", nullptr, 1, 1, 0, construct<SOP_Twist>, SOPgetTwistTemplates,
         SOPgetTwistVariables},
        {"xform", "Transform", 1, 1, 0, construct<SOP_Xform>,
         SOPgetXformTemplates, SOPgetXformVariables},
        {"vertex", nullptr, 1, 2, 0, construct<SOP_Vertex>,
         SOPgetVertexTemplates, SOPgetVertexVariables},
        {"qel", "Qel", 1, 4, 0, construct<SOP_Qel>, SOPgetQelTemplates},
        {"wire", "Wireframe", 1, 1, 0, construct<SOP_Wire>, SOPgetWireTemplates},
        {"limit", nullptr, 0, 0, GEN, construct<SOP_Limit>, SOPgetLimitTemplates},
    };
    return all;
}

// The player's own types, added to the same table by their pack.
const std::vector<Row> &playerRows()
{
    // Kept apart from the main rows because SOPregisterPlayerOperators adds them in a separate
    // step. SOPgetPlaceholderTypes does not look at this list.
    static const std::vector<Row> all = {
        {"linethick", "Line Thick", 1, 1, 0, construct<SOP_LineThick>,
         SOPgetLineThickTemplates},
        {"rectangle", "Rectangle", 0, 1, GEN, construct<SOP_Rectangle>,
         SOPgetRectangleTemplates},
        {"texture", "Texture", 1, 1, 0, construct<SOP_Texture>,
         SOPgetTextureTemplates},
    };
    return all;
}

// Adds the type of one row; the type made, or null when the table already
// has the name (the table refuses it and keeps its own).
OP_OperatorType *addRow(OP_OperatorTable *table, const Row &r)
{
    std::string label;
    if (r.label) {
        label = r.label;
    } else {
        label = r.name;
        // Only the first letter changes: "curveclay" becomes "Curveclay". Names that need more
        // than that, such as "lod" or "object_merge", give their own label. The cast to unsigned
        // char is there because toupper is undefined for negative character values.
        label[0] = (char)std::toupper((unsigned char)label[0]);
    }
    // The substitute is chosen here, so the type is registered under its own name, label and input
    // limits even when its node class is a placeholder.
    OP_Constructor ctor = r.ctor ? r.ctor : construct<SOP_Placeholder>;
    PRM_Template *templates = r.templates ? r.templates() : SOPgetEmptyTemplates();
    // The limits and flags go in as the row gives them, but the templates and variables functions
    // are called now, and the type receives the lists they return.
    auto *type = new OP_OperatorType(r.name, label.c_str(), ctor, templates, r.minInputs,
                                     r.maxInputs, r.variables ? r.variables() : nullptr,
                                     r.flags);
    // Once the table accepts the type it must not be deleted here. A refused type is still ours,
    // so it is freed, and the caller gets null instead of a pointer to it.
    if (!table->addOperator(type)) {
        delete type;
        return nullptr;
    }
    return type;
}

// Set by the first SOPinstallOperators call that has a table. It is one flag for the process, not
// one for each table, so a second table passed later gets nothing.
bool theInstalled = false;
// The pack registers once per process.
bool thePlayerPackPending = true;

} // namespace

void SOPinstallOperators(OP_OperatorTable *table)
{
    // A null table returns before the flag is set, so a later call with a real table can still
    // install.
    if (theInstalled || !table)
        return;
    // Set before any row is added, so a nested call made during the installation returns at once
    // instead of adding the rows again.
    theInstalled = true;
    table->setFamilyInstalled();
    OP_OperatorType *merge = nullptr;
    for (const Row &r : rows()) {
        OP_OperatorType *type = addRow(table, r);
        // The comparison goes through std::string to compare the text; two plain char pointers
        // would be compared by address.
        if (type && std::string(r.name) == "merge")
            merge = type;
    }
    SOPinstallQELOperators(table);
    // merge stays null when the table refused that row, and then the default operator is left as
    // it was. The name is taken from the registered type.
    if (merge)
        table->setDefaultOperator(merge->getName().buffer());
    SOPinstallExpressionFunctions();
}

void SOPregisterPlayerOperators()
{
    if (!thePlayerPackPending)
        return;
    // Cleared before the lookup, so a call that finds no table also uses up the single attempt.
    // The table therefore has to be obtainable by the time of the first call.
    thePlayerPackPending = false;
    OP_OperatorTable *table = OPgetOperatorTable("Sop", "sop");
    if (!table)
        return;
    // The result is ignored: a name that the table already holds is dropped and the remaining rows
    // are still added.
    for (const Row &r : playerRows())
        addRow(table, r);
}

// Goes through OPgetInstalledTable, unlike the player registration, which uses OPgetOperatorTable
// for the same pair of names. The last argument is this function's own name.
OP_OperatorTable *SOPgetOperatorTable()
{
    return OPgetInstalledTable("Sop", "sop", "SOPgetOperatorTable");
}

// Returns the names of the main rows that have no constructor, ended by a null pointer, so callers
// walk the list until they reach null. The array belongs to this function and must not be freed.
const char *const *SOPgetPlaceholderTypes()
{
    // The lambda runs once, on the first call. The vector holds the rows' own name pointers
    // without copying the text, which works because the names are string literals.
    static const std::vector<const char *> names = [] {
        std::vector<const char *> v;
        for (const Row &r : rows())
            if (!r.ctor)
                v.push_back(r.name);
        // The end mark is added even when no row qualifies, so the result is never an empty array.
        // At present each row has a constructor, and the list consists of this null alone.
        v.push_back(nullptr);
        return v;
    }();
    // The pointer stays valid after the return because the vector is static and is not changed
    // once it has been built.
    return names.data();
}
