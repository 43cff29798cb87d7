/*
 * Describes the composite node types as rows of data and turns them into operator types in a
 * table. An install call walks one of two lists, the family's own or the player's, and addRows
 * picks a constructor, a parameter chain and a variable chain for each row before offering the new
 * type to the table. Each list has its own once-per-process flag, so filling a second table takes
 * a reset of the flags first. The row counts and the placeholder names are read from the same
 * lists and do not depend on an install having run.
 */
#include "cop/COP_Table.h"

#include <string>
#include <vector>

#include "cop/COP_Adjust.h"
#include "cop/COP_Blur.h"
#include "cop/COP_Channel.h"
#include "cop/COP_Chromakey.h"
#include "cop/COP_Color.h"
#include "cop/COP_Composite.h"
#include "cop/COP_Convolve.h"
#include "cop/COP_Crop.h"
#include "cop/COP_Cross.h"
#include "cop/COP_Emboss.h"
#include "cop/COP_Fetch.h"
#include "cop/COP_Field.h"
#include "cop/COP_File.h"
#include "cop/COP_Filter.h"
#include "cop/COP_Fit.h"
#include "cop/COP_Flip.h"
#include "cop/COP_Gamma.h"
#include "cop/COP_GlowEdge.h"
#include "cop/COP_ImageFunctions.h"
#include "cop/COP_InsideOver.h"
#include "cop/COP_Map.h"
#include "cop/COP_Mosaic.h"
#include "cop/COP_Movie.h"
#include "cop/COP_MovieMaterial.h"
#include "cop/COP_PhongMaterial.h"
#include "cop/COP_Placeholder.h"
#include "cop/COP_QEL.h"
#include "cop/COP_Ramp.h"
#include "cop/COP_Scale.h"
#include "cop/COP_Sequence.h"
#include "cop/COP_Sharpen.h"
#include "cop/COP_Shift.h"
#include "cop/COP_SoftEdge.h"
#include "cop/COP_Stamp.h"
#include "cop/COP_Stretch.h"
#include "cop/COP_Timefilter.h"
#include "cop/COP_SubNet.h"
#include "cop/COP_Swap.h"
#include "cop/COP_Tima.h"
#include "cop/COP_Treatment.h"
#include "cop/COP_Trim.h"
#include "cop/COP_Videokey.h"
#include "cop/COP_ViewportMaterial.h"
#include "cop/COP_Xform.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"

namespace {

// Makes a constructor function for a class without a static construct of its own here; addRows
// uses it for the two placeholder classes.
template <typename T>
OP_Node *construct(OP_Network *net, const char *name, OP_OperatorType *type)
{
    // The new node is handed to the caller, and nothing here keeps a pointer to it.
    return new T(net, name, type);
}

// The base a type's node is built on: it decides the chains (two-input
// types carry the two-input parameters and variables).
enum Base { NODE, BINARY, UNARY, FILTER, GEOMETRIC, RAMP, QEL };

// Carried by each row whose minimum input count is 0, and by no other row.
const unsigned GEN = OP_TYPE_SORT_FIRST;

// One registration row: a null constructor marks a type that this player
// cannot cook yet (a placeholder node stands in for it); null chains take
// the base's.
struct Row {
    // The type's key in the table. "sequence" is also named by COPinstallOperators, so renaming
    // that row means changing both places.
    const char *name;
    const char *label;
    // The fewest and most inputs a node of the type takes; "subnet" with 0 and 4 may stand alone
    // or have up to four.
    int minInputs;
    int maxInputs;
    unsigned flags;
    // Of the values, the code tests just BINARY and QEL; rows with another base are treated alike
    // when a chain or a placeholder is chosen.
    Base base;
    // Null gives the type a placeholder node and adds its name to COPgetPlaceholderTypes.
    OP_Constructor ctor;
    // A function rather than a chain, so the chain is first asked for when the row is installed,
    // not when the list is built.
    OP_TemplateChain *(*templates)();
    // Types with local variables of their own; null takes the base's.
    OP_VariableChain *(*variables)() = nullptr;
};

const std::vector<Row> &rows()
{
    // Built on the first call and kept for the life of the process, so references to it and the
    // name pointers taken from it stay valid. A row that leaves out the last field has no
    // variables of its own.
    static const std::vector<Row> all = {
        {"atop", "Atop", 2, 2, 0, BINARY, COP_Atop::construct, nullptr},
        {"blur", "Blur", 1, 1, 0, FILTER, COP_Blur::construct,
         COP_Blur::getTemplateChain},
        {"bright", "Bright", 1, 1, 0, UNARY, COP_Bright::construct,
         COP_Bright::getTemplateChain},
        {"bump", "Bump", 1, 1, 0, UNARY, COP_Bump::construct,
         COP_Bump::getTemplateChain},
        {"channel", "Channel", 0, 0, GEN, NODE, COP_Channel::construct,
         COP_Channel::getTemplateChain},
        {"chromakey", "Chroma key", 1, 1, 0, UNARY, COP_Chromakey::construct,
         COP_Chromakey::getTemplateChain},
        {"color", "Color", 0, 0, GEN, NODE, COP_Color::construct,
         COP_Color::getTemplateChain},
        {"contrast", "Contrast", 1, 1, 0, UNARY, COP_Contrast::construct,
         COP_Contrast::getTemplateChain},
        {"convolve", "Convolve", 2, 2, 0, FILTER, COP_Convolve::construct,
         COP_Convolve::getTemplateChain},
        {"crop", "Crop and Tile", 1, 1, 0, NODE, COP_Crop::construct,
         COP_Crop::getTemplateChain, COP_Crop::getVariableChain},
        {"cross", "Cross", 2, 2, 0, BINARY, COP_Cross::construct,
         COP_Cross::getTemplateChain},
        {"diff", "Diff", 2, 2, 0, BINARY, COP_Diff::construct, nullptr},
        {"edges", "Edges", 1, 1, 0, UNARY, COP_Edges::construct,
         COP_Edges::getTemplateChain},
        {"emboss", "Emboss", 2, 2, 0, BINARY, COP_Emboss::construct,
         COP_Emboss::getTemplateChain},
        {"even", "Even", 1, 1, 0, UNARY, COP_Even::construct,
         COP_Even::getTemplateChain},
        {"fetch", "Fetch composite", 0, 0, GEN, NODE, COP_Fetch::construct,
         COP_Fetch::getTemplateChain},
        {"file", "File", 0, 0, GEN, NODE, COP_File::construct,
         COP_File::getTemplateChain},
        {"filter", "Filter", 1, 1, 0, FILTER, COP_Filter::construct,
         COP_Filter::getTemplateChain},
        {"flip", "Flip", 1, 1, 0, FILTER, COP_Flip::construct,
         COP_Flip::getTemplateChain},
        {"fmerge", "Field merge", 1, 1, 0, NODE, COP_Merge::construct,
         COP_Merge::getTemplateChain},
        {"fsplit", "Field split", 1, 1, 0, UNARY, COP_Split::construct,
         COP_Split::getTemplateChain},
        {"glowedge", "Glow edges", 3, 3, 0, FILTER, COP_GlowEdge::construct,
         COP_GlowEdge::getTemplateChain, COP_GlowEdge::getVariableChain},
        {"gamma", "Gamma", 1, 1, 0, UNARY, COP_Gamma::construct,
         COP_Gamma::getTemplateChain},
        {"hsv", "HSV correct", 1, 1, 0, UNARY, COP_HSVCorrect::construct,
         COP_HSVCorrect::getTemplateChain},
        {"inside", "Inside", 2, 2, 0, BINARY, COP_Inside::construct, nullptr},
        {"insideover", "Inside over", 3, 3, 0, BINARY,
         COP_InsideOver::construct, COP_InsideOver::getTemplateChain},
        {"subnet", "Sub-Network", 0, 4, GEN, NODE, COP_SubNet::construct,
         COP_SubNet::getTemplateChain},
        {"map", "Texture map", 1, 1, 0, GEOMETRIC, COP_Map::construct,
         COP_Map::getTemplateChain},
        {"mosaic", "Mosaic", 1, 1, 0, NODE, COP_Mosaic::construct,
         COP_Mosaic::getTemplateChain},
        {"minus", "Minus", 2, 2, 0, BINARY, COP_Minus::construct, nullptr},
        {"mono", "Mono", 1, 1, 0, UNARY, COP_Mono::construct,
         COP_Mono::getTemplateChain},
        {"multiply", "Multiply", 2, 2, 0, BINARY, COP_Multiply::construct,
         nullptr},
        {"noise", "Noise", 1, 1, 0, UNARY, COP_Noise::construct,
         COP_Noise::getTemplateChain},
        {"null", "Null", 1, 1, 0, FILTER, COP_Null::construct,
         COP_Null::getTemplateChain},
        {"odd", "Odd", 1, 1, 0, UNARY, COP_Odd::construct,
         COP_Odd::getTemplateChain},
        {"outside", "Outside", 2, 2, 0, BINARY, COP_Outside::construct,
         nullptr},
        {"over", "Over", 2, 2, 0, BINARY, COP_Over::construct, nullptr},
        {"pin", "Corner pin", 1, 1, 0, GEOMETRIC, COP_Fit::construct,
         COP_Fit::getTemplateChain},
        {"plus", "Plus", 2, 2, 0, BINARY, COP_Plus::construct, nullptr},
        {"posterize", "Posterize", 1, 1, 0, UNARY, COP_Posterize::construct,
         COP_Posterize::getTemplateChain},
        {"ramp", "Color ramp", 0, 0, GEN, RAMP, COP_Ramp::construct,
         COP_Ramp::getTemplateChain},
        {"radial", "Radial ramp", 0, 0, GEN, RAMP, COP_RadialRamp::construct,
         COP_RadialRamp::getTemplateChain},
        {"scale", "Scale", 1, 1, 0, UNARY, COP_Scale::construct,
         COP_Scale::getTemplateChain},
        {"sequence", "Sequence", 1, 999, 0, NODE, COP_Sequence::construct,
         COP_Sequence::getTemplateChain},
        {"sharpen", "Sharpen", 1, 1, 0, UNARY, COP_Sharpen::construct,
         COP_Sharpen::getTemplateChain},
        {"shift", "Shift", 1, 1, 0, NODE, COP_Shift::construct,
         COP_Shift::getTemplateChain},
        {"softEdge", "Soften edge", 1, 1, 0, FILTER, COP_SoftEdge::construct,
         COP_SoftEdge::getTemplateChain, COP_SoftEdge::getVariableChain},
        {"stamp", "Stamp", 3, 3, 0, FILTER, COP_Stamp::construct,
         COP_Stamp::getTemplateChain},
        {"stretch", "Stretch", 1, 1, 0, NODE, COP_Stretch::construct,
         COP_Stretch::getTemplateChain},
        {"swap", "Channel swap", 1, 1, 0, UNARY, COP_Swap::construct,
         COP_Swap::getTemplateChain},
        {"swap2", "Channel swap 2", 1, 2, 0, BINARY, COP_Swap2::construct,
         COP_Swap2::getTemplateChain},
        {"tima", "Time warp", 2, 2, 0, NODE, COP_Tima::construct,
         COP_Tima::getTemplateChain},
        {"timefilter", "Time filter", 1, 1, 0, NODE, COP_Timefilter::construct,
         COP_Timefilter::getTemplateChain},
        {"trim", "Trim", 1, 1, 0, NODE, COP_Trim::construct,
         COP_Trim::getTemplateChain},
        {"treatment", "Treatment", 1, 2, 0, BINARY, COP_Treatment::construct,
         COP_Treatment::getTemplateChain},
        {"under", "Under", 2, 2, 0, BINARY, COP_Under::construct, nullptr},
        {"qel", "QEL", 0, 4, GEN, QEL, COP_QEL::construct,
         COP_QEL::getTemplateChain},
        {"videokey", "Video key", 1, 1, 0, FILTER, COP_Videokey::construct,
         COP_Videokey::getTemplateChain},
        {"xform", "Transform", 1, 1, 0, GEOMETRIC, COP_Xform::construct,
         COP_Xform::getTemplateChain},
    };
    return all;
}

const std::vector<Row> &playerRows()
{
    // Kept apart from rows() because these types are installed by a separate call under a separate
    // flag and counted separately. Each row gives its own parameters and takes the base variables.
    static const std::vector<Row> all = {
        {"movie", "Movie", 0, 0, GEN, NODE, COP_Movie::construct,
         COP_Movie::getTemplateChain},
        {"moviemat", "Movie Material", 0, 0, GEN, NODE,
         COP_MovieMaterial::construct, COP_MovieMaterial::getTemplateChain},
        {"phong", "Phong Material", 0, 1, GEN, NODE,
         COP_PhongMaterial::construct, COP_PhongMaterial::getTemplateChain},
        {"viewport", "Viewport Material", 0, 0, GEN, NODE,
         COP_ViewportMaterial::construct,
         COP_ViewportMaterial::getTemplateChain},
    };
    return all;
}

// One flag per list and not per table: once set, the matching install call returns at once, even
// for a different table.
bool theInstalled = false;
bool thePlayerInstalled = false;

// A row's own function comes first and is expected to return the complete chain, since nothing is
// joined to it here. COP_Swap2, for one, links the two-input parameters itself.
OP_TemplateChain *templateChain(const Row &r)
{
    if (r.templates)
        return r.templates();
    // Types without parameters of their own: the two-input types carry the
    // two-input parameters behind their folder switcher.
    if (r.base == BINARY)
        return COP_Binary::getTemplateChainWithSwitcher();
    // The rows with null templates are at present all BINARY, so this line serves a future row of
    // another base.
    return COP_Node::getBaseTemplateChain();
}

// Chosen separately from the parameters: "blur" has its own parameters but the base variables,
// while "crop" supplies both.
OP_VariableChain *variableChain(const Row &r)
{
    if (r.variables)
        return r.variables();
    // A QEL type gets no variable chain at all, unlike the other bases. A row that names its own
    // variables has returned before this test.
    if (r.base == QEL)
        return nullptr;
    if (r.base == BINARY)
        return COP_Binary::getVariableChain();
    return COP_Node::getBaseVariableChain();
}

// Offers a type for each row, in list order. Where two rows share a name, the one the table
// accepted first stays.
void addRows(OP_OperatorTable *table, const std::vector<Row> &list)
{
    for (const Row &r : list) {
        OP_Constructor ctor = r.ctor;
        // The placeholder must match the row's base, because a BINARY row still gets the two-input
        // variables, and the two-input parameters too if it names none of its own.
        if (!ctor)
            ctor = r.base == BINARY ? construct<COP_BinaryPlaceholder>
                                    : construct<COP_Placeholder>;
        auto *type = new OP_OperatorType(r.name, r.label, ctor,
                                         templateChain(r), r.minInputs,
                                         r.maxInputs, variableChain(r),
                                         r.flags);
        // A refused type is still owned here and has to be deleted; an accepted one belongs to the
        // table and must not be.
        if (!table->addOperator(type))
            delete type;
    }
}

} // namespace

void COPinstallOperators(OP_OperatorTable *table)
{
    // A null table returns before the flag is set, so a later call with a real table still does
    // the work.
    if (theInstalled || !table)
        return;
    // Set before the filling starts, so a nested call would return at once instead of adding the
    // rows twice.
    theInstalled = true;
    table->setFamilyInstalled();
    addRows(table, rows());
    table->setDefaultOperator("sequence");
    // Under the same flag as the rows, so the image functions are installed once as well, and
    // again after COPresetInstalledForTest.
    COPinstallImageFunctions();
}

void COPinstallPlayerOperators(OP_OperatorTable *table)
{
    // Tests its own flag and not theInstalled, so this call neither needs nor triggers the
    // family's install.
    if (thePlayerInstalled || !table)
        return;
    thePlayerInstalled = true;
    addRows(table, playerRows());
}

OP_OperatorTable *COPgetOperatorTable()
{
    return OPgetInstalledTable("Cop", "cop", "COPgetOperatorTable");
}

const char *const *COPgetPlaceholderTypes()
{
    // Built once from both lists and unchanged afterwards, which keeps the returned pointer valid
    // for the life of the process. The entries point at the rows' own names and are not copies.
    static const std::vector<const char *> names = [] {
        std::vector<const char *> v;
        for (const std::vector<Row> *list : {&rows(), &playerRows()})
            for (const Row &r : *list)
                if (!r.ctor)
                    v.push_back(r.name);
        // Callers find the end by this null. Each row has a constructor at present, so it is the
        // sole entry.
        v.push_back(nullptr);
        return v;
    }();
    return names.data();
}

// Counts rows, not types in a table: a row whose name the table refused is still included.
int COPgetTypeRowCount() { return int(rows().size()); }
int COPgetPlayerTypeRowCount() { return int(playerRows().size()); }

// Clears just the two flags. Types already added stay in their table, so filling that same table
// again would offer each name a second time; a fresh table is needed.
void COPresetInstalledForTest()
{
    theInstalled = false;
    thePlayerInstalled = false;
}
