// The node of every surface operator: it owns one output detail, gdp,
// which the operator's cook rebuilds from its inputs and parameters, and
// gives cooks their common services: the family cook around the
// operator's own cook, the cooked geometry of inputs, copying an input
// into the output, group patterns with temporary groups, and group menus.
//
// The data a SOP caches for a context is its output detail (as a
// GEO_Detail), so that other families can read it through
// OP_Node::findCachedDataOfKind with OP_DATA_GEOMETRY without knowing this
// class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "op/OP_Network.h"
#include "sop/op/OP_GroupParser.h"

// Codes of the "SOP" message family used here, each beside the text of its
// line in the message file "error/SOP".
enum SOP_ErrorCode {
    SOP_ERR_INVALID_SOURCE = 0,    // Invalid source %s
    SOP_ERR_NO_GEOMETRY_FILE = 1,  // Please specify a geometry file.
    SOP_ERR_BAD_GROUP = 2,         // Invalid group (%s).
    SOP_ERR_BAD_POINT_GROUP = 3,   // Invalid point group (%s).
    SOP_ERR_TEXT = 4,              // %s
    SOP_ERR_BAD_POINT = 10         // Invalid point (%s).
};
static_assert(SOP_ERR_INVALID_SOURCE == 0 && SOP_ERR_TEXT == 4 && SOP_ERR_BAD_POINT == 10,
              "SOP error codes keep the lines of their message file");

// The kinds of group a group menu lists.
enum {
    SOP_GROUP_MENU_POINTS = 0x1,
    SOP_GROUP_MENU_PRIMITIVES = 0x2,
    SOP_GROUP_MENU_ALL = SOP_GROUP_MENU_POINTS | SOP_GROUP_MENU_PRIMITIVES
};
static_assert(SOP_GROUP_MENU_POINTS == 1 && SOP_GROUP_MENU_PRIMITIVES == 2,
              "group menu kinds keep their values");

class GB_Attribute;
class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Detail;
class GEO_KeptCopy;
class GU_Detail;
class GU_Selection;
class PRM_ChoiceList;
class PRM_Name;
class SOP_SoftLockData;

// Bits of the SOP flags word.
enum {
    SOP_FLAG_DISPLAY = 0x2,
    SOP_FLAG_RENDER = 0x4,
    SOP_FLAG_BORROWED = 0x8,   // gdp belongs to another node
    SOP_FLAG_REDUPLICATE = 0x10 // the next duplicateSource copies again
};


// How a viewer's selection reaches an operator's selection hook.
enum SOP_SelectMode {
    SOP_SELECT_REPLACE = 1, // the given selection replaces the kept one
    SOP_SELECT_ADD = 2      // its elements join the kept ones
};
static_assert(SOP_SELECT_REPLACE == 1 && SOP_SELECT_ADD == 2,
              "selection hook modes keep the viewers' values");

// Group menus of operator templates: selections and groups of the input
// named by the menu's extra argument, the generator's first int (0: input
// 0). A menu of a node without that input is empty.
PRM_ChoiceList &SOPallGroupMenu();
PRM_ChoiceList &SOPprimGroupMenu();
PRM_ChoiceList &SOPpointGroupMenu();
// The extra argument that makes those menus list the groups of an input.
inline void *SOPmenuInput(int input)
{
    return reinterpret_cast<void *>(intptr_t(input));
}

// The largest magnitude a synth's scale or position may give a surface
// operator's coordinates: the squares of lengths past it (normals,
// distances, bounds) overflow to infinity and come back as NaN points.
constexpr double SOP_MOST_COORDINATE = 1e9;
// False, with a node error naming the parameter, when value is not finite
// or its magnitude passes most; for parameters that scale or move output
// coordinates, checked before anything is built with them.
bool SOPcheckMagnitude(const char *parm, double value, double most = SOP_MOST_COORDINATE);
// Puts n values (at least 2) evenly spaced from lo to hi into out, the last
// exactly hi. Throws std::bad_alloc when they cannot be held.
void SOPevenValues(float lo, float hi, int n, std::vector<float> &out);
// False, with a node error, when a point of gdp is not finite: for
// operators whose finite parameters may still carry finite input past the
// largest float. The geometry is emptied, so that no NaN or infinity leaves
// the cook.
bool SOPcheckFinitePoints(GU_Detail &gdp);

// Answers whether a composite operator (OP_DATA_IMAGE) is a material; the
// composite family registers it. Without one no node is a material.
typedef int (*SOP_CopMaterialTest)(OP_Node *cop);
void SOPsetCopMaterialTest(SOP_CopMaterialTest test);
SOP_CopMaterialTest SOPgetCopMaterialTest();
// Menu generator of material parameters: "None" (empty token), then every
// material composite operator below the root's "comp" network, depth
// first, token and label its path below "/comp/"; ended by an empty item.
void SOPbuildCopMaterialMenu(void *owner, PRM_Name *items, int max, int a,
                             int b);

class SOP_Node : public OP_Network {
public:
    SOP_Node(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Node() override;

    static const char *theFamilyName; // "SOP"

    // The operator's own cook: the node's highest error severity after it
    // (3 and more: the cook failed).
    virtual int cookGeometry(OP_Context &ctx) = 0;
    // Makes a new, empty, owned output detail; the former one (borrowed)
    // is left to its owner.
    virtual void newOutputDetail();
    // Asks a simulating operator to start its simulation over at its next
    // cook; nothing for other operators.
    virtual void resetSimulation() {}

    int getDataKind() const override { return OP_DATA_GEOMETRY; }
    const char *getFamilyName() const { return theFamilyName; }
    // The node's own stored block ("sopflags", the "SOP_Node" packet);
    // its geometry is the "data"/"bdata" entry.
    const char *getIntrinsicEntryName(int binary) const override
    {
        return binary ? "bsop" : "sop";
    }
    void destroyCookedData() override;
    void clearAll() override;
    void inputChanged(int index) override;
    int cookMe(OP_Context &ctx) override;
    int cookBypassed(OP_Context &ctx) override;
    int freeCachedData(void *) override { return 0; }
    void *getCookedData(OP_Context &ctx) override;

    // The detail cached for ctx, cooking the node when needed. Null on
    // failure unless forceValid, which then hands out an empty detail and
    // drops the errors.
    GU_Detail *getCookedGeo(OP_Context &ctx, int forceValid = 0);
    // The input's cached detail for ctx (never cooks), or null.
    GU_Detail *inputGeo(int input, OP_Context &ctx);
    // Puts the input's cooked detail into dest (null: gdp): an exact copy,
    // or with copy 0 appended to what dest holds. The severity.
    int duplicateInput(int input, OP_Context &ctx, GU_Detail *dest = nullptr,
                       int copy = 1);
    // Copies the input into gdp only when it cooked since the last copy.
    int duplicateSource(int input, OP_Context &ctx, int *changed = nullptr);

    // How duplicateKeptSource brought gdp up to date with its input.
    enum SourceCopy {
        SOURCE_KEPT,   // the input did not cook again: gdp is as the last cook left it
        SOURCE_POINTS, // it cooked again and wrote only point values: those and the
                       // positions were copied, the rest is as the last cook left it
        SOURCE_VALUES, // it cooked again with its structure kept: every value was copied
        SOURCE_WHOLE   // a whole copy, or none when the input failed
    };
    // duplicateSource for an operator whose cooks change only the values of
    // its copy (moving points), never its structure: while kept (the
    // operator's record of its last copy, noted at the end of each good
    // cook with GEO_KeptCopy::noteCooked) says that the input and gdp still
    // have the structure of that copy, an input that cooked again gives
    // only its values, as its own write record allows, instead of a whole
    // copy. The internal normals a drawing added to gdp stay after those
    // values (a whole copy drops them): the caller brings them up to date.
    // The severity.
    int duplicateKeptSource(int input, OP_Context &ctx, GEO_KeptCopy &kept, SourceCopy &how);
    // The end of a cook that began with duplicateKeptSource (how) and then
    // moved points only (their positions and point values), called with
    // the cook's errors collected: the internal normals a drawing left in
    // gdp are computed again from the moved points (dropped when the cook
    // failed, for the drawing to compute), kept notes gdp as the cook
    // leaves it, and gdp says which values the cook wrote.
    void endKeptCook(OP_Context &ctx, GEO_KeptCopy &kept, SourceCopy how);

    // Group patterns on gdp (null: the output). The non-copy forms may
    // return the detail's own group, which the caller must not change; all
    // groups made here live until the end of the cook.
    GB_PrimitiveGroup *parsePrimitiveGroups(const char *pattern,
                                            GU_Detail *gdp = nullptr,
                                            int numeric = 1,
                                            int elementTest = 1);
    GB_PrimitiveGroup *parsePrimitiveGroupsCopy(const char *pattern,
                                                GU_Detail *gdp = nullptr,
                                                int numeric = 1,
                                                int elementTest = 1);
    GB_PointGroup *parsePointGroups(const char *pattern,
                                    GU_Detail *gdp = nullptr, int numeric = 1,
                                    int elementTest = 1);
    GB_PointGroup *parsePointGroupsCopy(const char *pattern,
                                        GU_Detail *gdp = nullptr,
                                        int numeric = 1, int elementTest = 1);
    // The group the string parameter parm names at time t, parsed on gdp
    // (null: the output) as the parse calls above do. Null when the
    // parameter is empty, and null with SOP error 2 when it names nothing.
    GB_PrimitiveGroup *cookPrimitiveGroup(const char *parm, float t,
                                          bool copy = false,
                                          GU_Detail *gdp = nullptr);
    GB_PointGroup *cookPointGroup(const char *parm, float t, bool copy = false,
                                  GU_Detail *gdp = nullptr);
    int parseGroups(const char *pattern, GU_Detail *gdp,
                    GB_PrimitiveGroup **prims, GB_PointGroup **points);
    int parseGroupsCopy(const char *pattern, GU_Detail *gdp,
                        GB_PrimitiveGroup **prims, GB_PointGroup **points,
                        int addPrimPoints);
    // Fills items from index first on (kinds: SOP_GROUP_MENU_ bits) with
    // the group names of the input's cached detail (input < 0: the
    // output), sorted by label and ended by an empty item; at most max - 1
    // items. Nothing is cooked.
    // Primitive (point) groups come first, each kind led by the detail's
    // selection as runs of element numbers ("0-2 5 ").
    void buildGroupMenu(int input, PRM_Name *items, int max, unsigned kinds,
                        int first);

    // The display SOP of the object objectName of the root's "obj"
    // network, cooked for ctx, with this node depending on the object and
    // the SOP; null when the object is missing or displays nothing. With
    // xform, also the object's transform relative to the object holding
    // this node (null when that fails); with rx, the object's rotation
    // angles at ctx's time into rx, ry and rz.
    SOP_Node *getObjectSop(const char *objectName, OP_Context &ctx,
                           UT_Matrix4 *xform = nullptr, float *rx = nullptr,
                           float *ry = nullptr, float *rz = nullptr);

    // Calls callback once for every group the pattern names (kind 0
    // points, 1 primitives): a numeric pattern gives one temporary group,
    // destroyed after the call. 1 when the callback ran.
    typedef void (SOP_Node::*GroupCallback)(GB_Group *group, void *data);
    int forEachGroup(const char *pattern, GroupCallback callback, void *data,
                     int kind, GU_Detail *gdp = nullptr);
    // Splits a primitive group (null: every primitive) into parts by mode
    // (0 whole, 1 runs of count members, 2 round robin into count parts)
    // and calls callback once per part; each part is destroyed after its
    // call.
    void forEachPrimitiveSubgroup(GroupCallback callback,
                                  GB_PrimitiveGroup *group, void *data,
                                  int mode, int count, const char *prefix,
                                  GU_Detail *gdp = nullptr);
    // The same for a group of ordered (primitive, vertex) entries.
    void forEachOrderedSubgroup(GroupCallback callback,
                                GB_PrimitiveGroup *group, void *data, int mode,
                                int count, const char *prefix,
                                GU_Detail *gdp = nullptr);
    // The same split of a point group (null: every point).
    void forEachPointSubgroup(GroupCallback callback, GB_PointGroup *group,
                              void *data, int mode, int count,
                              const char *prefix, GU_Detail *gdp = nullptr);

    // The selection hook of the viewers that show this operator's output:
    // the point or primitive members of sel (its highlighted groups) are
    // kept by number and put on the output detail as its selection after
    // every cook, so that the viewers draw them highlighted. Mode
    // SOP_SELECT_REPLACE (or a null sel) replaces what was kept,
    // SOP_SELECT_ADD adds to it (replacing it when the kinds differ). A
    // selection of another kind (edges, breakpoints) keeps nothing. owner
    // is the asking viewer's scene and flag its add flag; neither is read.
    // 1 when what is kept changed.
    int selectPrimitives(int mode, const void *owner, int flag,
                         const GU_Selection *sel);
    // Whether the operator takes one selection at a time (the viewers then
    // always replace).
    virtual int isSingleSelection() const { return 0; }
    // The kind kept (the GU_Selection kind of points or primitives; -1:
    // nothing) and the element numbers kept, ascending.
    int getKeptSelectionKind() const { return mySelectionKind; }
    const std::vector<int> &getKeptSelection() const { return mySelected; }

    // --- Locks and stored data.
    // Lock states 0 unlocked, 1 hard, 2 soft. A soft lock records the
    // differences between the held geometry and a fresh cook of the inputs
    // (falling back to a hard lock with fallBackToHard when the point
    // counts differ). The previous state.
    int setLock(int value, int data = 0, int fallBackToHard = 0,
                int spare = 0) override;
    // Computes the soft-lock record (or refreshes one that holds its base
    // against gdp), copying the former record into backup when given. 1
    // when the point counts agree.
    int makeSoftLockData(OP_Context &ctx, int previousLock,
                         SOP_SoftLockData *backup);
    const SOP_SoftLockData *getSoftLockData() const { return mySoftLock.get(); }
    int loadCookedData(std::istream &is, int binary, const char *name) override;
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
    int loadIntrinsicAscii(std::istream &is, const char *keyword,
                           const char *member) override;
    int loadIntrinsicBinary(std::istream &is, short classId, short packetId,
                            const char *member) override;

    GU_Detail *getOutputDetail() const { return gdp; }
    unsigned getSopFlags() const { return mySopFlags; }
    int isBorrowed() const { return (mySopFlags & SOP_FLAG_BORROWED) != 0; }
    OP_GroupParser &getGroupParser() { return myParser; }

    // The detail node has cached for ctx, typed; null when node is null,
    // cooks no geometry or has none cached. Other families and viewers
    // read a SOP's output through this rather than casting the cache's
    // pointer (an object's shown SOP comes from OBJ_Node::getDisplayNode).
    static GU_Detail *cachedDetail(OP_Node *node, const OP_Context &ctx);

    // The node whose detail a borrowed output shows (through
    // borrowDetailFrom), or null.
    SOP_Node *getLender() const;

    void *findCachedData(const OP_Context &ctx) override;

protected:
    // Adds text to the string table of a (the index of a copy it holds
    // already); a new string is asked of the memory budget first, and a
    // refusal is reported as the cook's error: -1 then (and for null).
    static int addIndexString(GB_Attribute &a, const char *text);

    // The cook of an operator that changes a copy of its first input: locks
    // the inputs, copies input 0 to the output, cooks the primitive group
    // the "group" parameter names (a copy when copyGroup; null: every
    // primitive) and, when no error stands, calls edit with ctx and the
    // group; then unlocks. The severity.
    typedef void (SOP_Node::*InputCopyEdit)(OP_Context &ctx, GB_PrimitiveGroup *group);
    int cookInputCopy(OP_Context &ctx, bool copyGroup, InputCopyEdit edit);

    // Shows another node's detail as this node's output (never freed here).
    void borrowDetail(GU_Detail *other);
    // Shows lender's cooked detail as this node's output. The lender and
    // its cook count are kept: when the lender is deleted, cooks again or
    // shows another detail, the node lets go of it (releaseStaleBorrow)
    // before anything reads it again. The node's own detail is kept aside
    // for when it lets go, so that borrowing allocates nothing.
    void borrowDetailFrom(SOP_Node *lender, GU_Detail *other);
    // Lets go of a borrowed detail whose lender is gone, cooked again or
    // moved on to another detail: the output is the node's own (empty)
    // detail again and the node cooks at its next request. 1 when it let
    // go.
    int releaseStaleBorrow();

    GU_Detail *gdp = nullptr;
    unsigned mySopFlags = 0;

private:
    void cacheOutput(OP_Context &ctx);
    // The body of duplicateSource and duplicateKeptSource (kept null: the
    // former's whole copies).
    int copySource(int input, OP_Context &ctx, int *changed, GEO_KeptCopy *kept,
                   SourceCopy *how);
    // The values of from copied into the structure gdp holds, when kept
    // says that it is from's: SOURCE_POINTS or SOURCE_VALUES; SOURCE_WHOLE
    // when a whole copy is needed (nothing was written then).
    SourceCopy copyKeptValues(const GU_Detail &from, const GEO_KeptCopy &kept);
    // Lets the output geometry go (a borrowed detail is left to its owner).
    void dropOutputGeometry();
    // Fails the cook of ctx with the memory budget's error text, keeping
    // the empty output.
    int refuseOverBudget(OP_Context &ctx, const std::string &text);
    // Puts the kept selection on the output detail when it holds none.
    void applyKeptSelection();
    GB_Group *parseKind(const char *pattern, GU_Detail *gdp, int primitive,
                        int numeric, int elementTest, int useExisting);

    int myDuplicateCookCount = -1;
    // The cook count of the duplicate-source detail at its last copy.
    int myDuplicateDetailCook = -1;
    int myDuplicateInput = -1;
    OP_GroupParser myParser;
    int mySelectionKind = -1;
    std::vector<int> mySelected;
    std::unique_ptr<SOP_SoftLockData> mySoftLock;
    // The lender of a borrowed output and its cook count when lent.
    int myLenderId = -1;
    int myLenderCookCount = 0;
    // The node's own detail, kept while it shows a borrowed one.
    std::unique_ptr<GU_Detail> mySpareDetail;
};
