// Binding the points of a geometry detail to a QEL program: the context of
// the point language with its fixed globals, the per-operator binding that
// moves point values into batch buffers and back, turns exports into point
// attributes and keeps what the geometry functions read, and the binding
// of other point attributes to program parameters of the same name.
#pragma once

#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Types.h"

#include "math/UT_Vector3.h"
#include "sys/SYS_LargeBlock.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GB_AttribOffsetList;
class GB_Attribute;
class GB_AttributeDict;
class GB_PointGroup;
class GEO_Point;
class GEO_Primitive;
class GU_Detail;
class QEL_AttribBinding;
class QEL_DataSegment;
class QEL_GlobalDecls;
class QEL_Instance;
class QEL_Mask;
class UT_Interrupt;

// The point globals, by row.
enum QEL_GeoGlobal : int {
    QEL_GEO_P = 0,
    QEL_GEO_PW,
    QEL_GEO_V,
    QEL_GEO_ACCEL,
    QEL_GEO_AGE,
    QEL_GEO_LIFE,
    QEL_GEO_PSTATE,
    QEL_GEO_ID,
    QEL_GEO_PTNUM,
    QEL_GEO_CD,
    QEL_GEO_N,
    QEL_GEO_NPT,
    QEL_GEO_TIME,
    QEL_GEO_FRAME,
    QEL_GEO_TIMEINC,
    QEL_GEO_NUM_GLOBALS
};
static_assert(QEL_GEO_N == 10 && QEL_GEO_TIMEINC == 14, "global rows are the table's indices");

class QEL_GeoContext : public QEL_Context {
public:
    explicit QEL_GeoContext(const char *name) : QEL_Context(name) {}
    int getNumGlobals() const override { return QEL_GEO_NUM_GLOBALS; }
    const char *getGlobalName(int i) const override;
    int getGlobalType(int i) const override;
    int getGlobalStorage(int i) const override;
    int getGlobalAccess(int i) const override;
    void declareGlobals(QEL_Code &code) override;
};

// The process-wide point contexts, made with every op group on first use.
QEL_Context *QELgetSopContext();
QEL_Context *QELgetPopContext();
void QELfreeSopContext();
void QELfreePopContext();
// The writable globals ("N" down to "P"), ending with null.
const char *const *QELgetGeoWritableGlobals();

// The most groups newgroup makes in one cook: a program makes a group of
// any name it builds, and one naming a new group per point would add a
// million groups, each a bit per point, in one cook.
constexpr int QEL_MAX_NEW_GROUPS = 1024;
// The most point attributes one program's exports add: each widens every
// point, so a program of thousands of exports would multiply the memory of
// the geometry it runs on.
constexpr int QEL_GEO_MAX_EXPORTS = 256;

// What a cook of a program wrote into the points of its detail: the
// positions (x, y and z: "P" written), the weights ("Pw" written), and the
// byte ranges (offset, size) of point values, in offset order, each
// written range once. The ranges use the detail's point layout as the cook
// left it.
struct QEL_GeoWrites {
    bool positions = false;
    bool weights = false;
    std::vector<std::pair<int, int>> ranges;
    bool any() const { return positions || weights || !ranges.empty(); }
};

class QEL_GeoData : public QEL_RunData {
public:
    QEL_GeoData();
    ~QEL_GeoData() override;
    QEL_GeoData(const QEL_GeoData &) = delete;
    QEL_GeoData &operator=(const QEL_GeoData &) = delete;

    // Once per load.
    void bindInstance(QEL_Instance *inst);
    int isTimeDependent() const;
    int usesObjectSpace() const;
    // False (after reporting) when the attributes would be more than
    // QEL_GEO_MAX_EXPORTS or more bytes than the memory budget allows; then
    // none is added.
    bool addExportAttributes(GU_Detail *gdp);

    void clearInputs() { myInputs.clear(); }
    void setInput(int index, const GU_Detail *gdp);
    const GU_Detail *getInput(int index) const;

    // Once per cook, before the points are fed. The point normals setup
    // and finish make poll boss (null: not polled).
    void setup(GU_Detail *gdp, const GB_PointGroup *group, int npoints, float time, float frame,
               float timeInc, UT_Interrupt *boss);
    // The batch's points one by one into the binding's own list (the
    // batch a run reads unless setBatch names another; finish goes back
    // to it)...
    void setPoint(GEO_Point *pt, int slot);
    // ...or a run of the detail's point array (from its array().data()),
    // read in place: the walk over the whole detail in index order. The
    // array must stay as it is until the batch is stored; after points
    // come the next batch's (ahead of them in the array), which the batch's
    // walks ask for ahead.
    void setBatch(void *const *points, unsigned after)
    {
        myBatch = points;
        myBatchAfter = after;
        myBlockCount = 0;
    }
    // The element mask the runs of this binding use, kept from cook to
    // cook so that a warm run allocates none.
    QEL_Mask &runMask() { return myRunMask; }
    // Once per batch; the mask's count is the number of points in it.
    void loadBatch(const QEL_Mask &mask);
    void bindGlobals(QEL_Instance &inst);
    void storeBatch(const QEL_Mask &mask);
    // Once per cook, after the last batch.
    void finish(GU_Detail *gdp, UT_Interrupt *boss);
    // What the cook between the last setup and finish wrote: the written
    // rows, the exports and the normals finish recomputed.
    const QEL_GeoWrites &getWrites() const { return myWrites; }

    // Puts back into the points of to what writes names, as the points of
    // the same number of from hold it. The two details must have the same
    // point count and point layout (false, and nothing to put back, when
    // they have not or a range lies outside the layout). The values are
    // saved from from, point after point, in one block the binding keeps;
    // a later call with the same from of the same version (fromVersion:
    // the cook count of the node that made it, -1 for none) and the same
    // writes takes them from there without reading from again. to must
    // live until the points are put back: by completeRestore, or, when the
    // next cook of a program runs over every point of to and adds no
    // attribute, batch by batch just before the program sees them;
    // reading the bounding box and finish put back every point not yet
    // done. Batch by batch, what the batch's store writes over for every
    // point of the batch is not put back at all: the batch reads those
    // values from the saved block.
    bool setRestore(GU_Detail *to, const GU_Detail *from, const QEL_GeoWrites &writes,
                    int fromVersion = -1);
    bool restorePending() const { return myRestoreTo != nullptr; }
    void completeRestore();
    void dropRestore();
    // Drops the restore and frees the saved values.
    void forgetSaved();
    // Whether a cook of the bound program over gdp leaves its point
    // layout as it is (no export, global or normal attribute to add).
    bool keepsLayout(const GU_Detail &gdp) const;
    // The cook about to run over gdp puts the points back batch by batch
    // (at once when gdp is not the detail they go back into).
    void restoreByBatch(const GU_Detail &gdp);

    // For the geometry functions.
    GB_PointGroup *newGroup(const char *name);
    int newGroupCount() const { return (int)myGroupNames.size(); }
    void getBBox(UT_Vector3 &min, UT_Vector3 &max);
    void getRelativeBBox(UT_Vector3 &min, UT_Vector3 &invExtent);
    GU_Detail *getDetail() const { return myDetail; }
    // Point i of the batch being run.
    GEO_Point *getBatchPoint(int i) const;
    QEL_Instance *getInstance() const { return myInstance; }

    // Copies size bytes at the attribute offset of the first count batch
    // points into consecutive slots of dst, or back (one value for every
    // point when uniform).
    void gather(void *dst, int offset, int size, int count) const;
    void scatter(const void *src, int offset, int size, int count, bool uniform) const;

private:
    void computeBBox();
    void recordWrites(const GU_Detail &gdp, bool normals);
    // A byte range of the point values and where its bytes sit in a
    // saved record.
    struct SavedRange {
        int offset, size, column;
    };
    // What a put-back copies from the saved records.
    struct RestorePlan {
        bool positions = false, weights = false;
        std::vector<SavedRange> ranges;
    };
    void saveValues(const GU_Detail &from, const QEL_GeoWrites &writes, int fromVersion);
    // The place in a saved record of the bytes offset up to offset + size
    // of a value block, -1 when they are not all saved.
    int savedColumn(int offset, int size) const;
    // The part of what that is saved, with the places of its bytes in a
    // saved record.
    void planRestore(const QEL_GeoWrites &what, RestorePlan &plan) const;
    // Puts back what plan names, for the points of index begin up to end.
    // blocks: the value blocks of those points in turn (null: found here).
    void restorePoints(unsigned begin, unsigned end, const RestorePlan &plan,
                       char *const *blocks = nullptr);
    const char *savedRecord(unsigned i) const { return mySaved.data() + mySavedStride * i; }
    void gatherPoints(char *out, int offset, int size, int count) const;
    // The value blocks of the first count points of the batch, found once
    // a batch: a point's block is found through its slab, which a walk
    // that gathers and scatters row after row would do again for every
    // row.
    char *const *batchBlocks(int count) const;
    // The export attribute of a segment symbol: its name, size and type
    // (size 0 when the symbol makes none).
    static void exportAttribute(const QEL_DataSegment &seg, int symbol, std::string &name,
                                int &size, int &type);

    struct Export {
        int symbol;
        std::string name;
        int size, attribType;
        int offset;
    };

    GU_Detail *myDetail = nullptr;
    std::vector<const GU_Detail *> myInputs;
    QEL_Mask myRunMask;
    int myOffsets[QEL_GEO_NUM_GLOBALS];
    int mySymbols[QEL_GEO_NUM_GLOBALS];
    std::vector<std::unique_ptr<char[]>> myBuffers;
    QEL_Instance *myInstance = nullptr;
    // The binding's own list of batch points (as the detail's array
    // holds them), and the batch being run: that list or a run of the
    // detail's array.
    std::vector<void *> myPoints;
    void *const *myBatch = nullptr;
    // How many points of the detail's array follow the batch, and whether
    // the last store asked for this batch's value blocks.
    unsigned myBatchAfter = 0;
    bool myBlocksAhead = false;
    // The value blocks of the batch's points (the first myBlockCount of
    // them found), and those of the next batch that the last store found
    // as it asked for them (myNextBlockCount of them, for the batch at
    // myNextBlockBatch). Attributes are added only before the points are
    // fed, so a block stays where it is while its batch runs.
    mutable std::vector<char *> myBlocks;
    mutable int myBlockCount = 0;
    std::vector<char *> myNextBlocks;
    int myNextBlockCount = 0;
    void *const *myNextBlockBatch = nullptr;
    std::vector<const char *> myGroupNames; // interned
    bool myGroupsWarned = false;
    bool myNormalsAdded = false;
    const GB_PointGroup *myGroup = nullptr;
    bool myBoxValid = false;
    UT_Vector3 myBoxMin, myBoxMax, myBoxInv;
    std::vector<Export> myExports;
    int32_t myNpt = 0;
    float myTime = 0, myFrame = 0, myTimeInc = 0;
    bool myRecomputeNormals = false;
    QEL_GeoWrites myWrites;
    GU_Detail *myRestoreTo = nullptr;
    // What is saved, and put back while myRestoreTo is set.
    QEL_GeoWrites myRestoreWrites;
    // The saved values: per point of the detail they came from, a record
    // of the position's x, y and z (when saved), the weight (when saved)
    // and the bytes of every saved range, in order. Every cook of an
    // operator that puts its points back streams through them: they are a
    // large block, backed by huge pages where the system gives them.
    std::vector<char, SYS_LargeBlockAllocator<char>> mySaved;
    size_t mySavedStride = 0;
    unsigned mySavedCount = 0;
    const GU_Detail *mySavedFrom = nullptr;
    int mySavedVersion = -1;
    RestorePlan myRestoreAll;
    // What the store of every batch writes over for each of its points.
    QEL_GeoWrites myStored;
    // What of the saved values a batch puts back before its run when it
    // goes batch by batch: all but what its store writes over.
    QEL_GeoWrites myRest;
    RestorePlan myRestoreRest;
    unsigned myRestoreNext = 0;
    // The first point of the batch in hand, whose store has still to
    // write over what was not put back (with myReadSaved).
    unsigned myBatchBegin = 0;
    bool myRestoreByBatch = false;
    // The batch in hand reads what was not put back from the saved
    // values.
    bool myReadSaved = false;
};

// The geometry record of the run inst is in, or null.
QEL_GeoData *QELgeoDataOf(const QEL_Instance &inst);

// The QEL type of an attribute (0 when it has none).
int QELattribType(const char *name, int size, int attribType);

// Binds attributes of the detail to program parameters of their name and
// type: point and vertex attributes to per-element (Variable) symbols,
// primitive attributes to per-run (Uniform) ones. Records are numbered
// point records first, then vertex, then primitive records.
class QEL_AttribBinding {
public:
    enum Class { POINT = 0, VERTEX = 1, PRIMITIVE = 2, NUM_CLASSES = 3 };
    struct Record {
        std::string name;
        int size, attribType, offset, symbol, type, sequence;
        const GB_Attribute *attrib; // the detail's attribute, null when gone
    };

    explicit QEL_AttribBinding(int pointMask, int vertexMask = 0, int primMask = 0);
    ~QEL_AttribBinding();
    QEL_AttribBinding(const QEL_AttribBinding &) = delete;
    QEL_AttribBinding &operator=(const QEL_AttribBinding &) = delete;

    // Rebuilds the records from the detail's attributes that a symbol of
    // the instance accepts, in dictionary order.
    void match(const GU_Detail &gdp, QEL_Instance &inst);
    // Looks the records' offsets and attributes up again (adding
    // attributes moves them).
    void refresh(const GU_Detail &gdp);
    // Appends the other binding's records of each class whose attribute
    // offset this one does not hold yet, numbered after the existing ones.
    void merge(const QEL_AttribBinding &other);
    // Gives each bound point symbol a buffer holding its attribute's values
    // of the batch points.
    void bindAttributes(const QEL_GeoData &data, QEL_Instance &inst, const QEL_Mask &mask);
    // Points the primitive records' symbols at the primitive's values; a
    // string record gets the string its index names (null outside the
    // table). The binding holds the strings it set: it must live as long
    // as the instance it binds.
    void bindPrimitive(QEL_DataSegment &seg, const GEO_Primitive &prim);
    // One null slot per point and vertex record.
    void sizeValueArray(std::vector<void *> &values) const;
    // The offsets of every float of the point (vertex) records, in record
    // order; built on first request and kept until the next match.
    const GB_AttribOffsetList &getPointOffsets();
    const GB_AttribOffsetList &getVertexOffsets();

    int entries() const { return (int)myRecords[POINT].size(); }
    int entries(Class c) const { return (int)myRecords[c].size(); }
    const Record &record(Class c, int i) const { return myRecords[c][(size_t)i]; }

private:
    void releaseStrings();
    std::vector<Record> myRecords[NUM_CLASSES];
    std::unique_ptr<GB_AttribOffsetList> myOffsets[2];
    // The interned strings bindPrimitive set, by primitive record.
    std::vector<const char *> myStrings;
    // Batch buffers by QEL type, reused every batch.
    std::vector<std::unique_ptr<char[]>> myPool[QEL_NUM_TYPES];
    int myMasks[NUM_CLASSES];
};

// Copies one value of size bytes into count consecutive slots of dst.
void QELfillValues(void *dst, const void *value, int size, int count);

// The symbol of the attribute's name that may bind to it (-1 when none):
// an exported symbol of the matching kind, or a parameter of storage
// Uniform (uniform set) or Variable, of the attribute's QEL type.
int QELmatchAttribSymbol(const char *name, int qelType, QEL_Instance &inst, int uniform,
                         int typeMask);
// Declarations of the point attributes whose QEL type is in pointMask and
// the vertex attributes in vertexMask (Variable), then the primitive
// attributes in primMask (Uniform); a name, type and storage is listed
// once. Null when there is none.
std::unique_ptr<QEL_GlobalDecls> QELmakeAttribDecls(const GU_Detail &gdp, int pointMask,
                                                    int vertexMask = 0, int primMask = 0);
// Whether decls (null: none) lists what QELmakeAttribDecls would make of
// gdp with the same masks, entry for entry; allocates nothing, so that a
// warm cook can ask it before loading a program again.
bool QELsameAttribDecls(const QEL_GlobalDecls *decls, const GU_Detail &gdp, int pointMask,
                        int vertexMask = 0, int primMask = 0);
// Adds the declarations of one dictionary; returns the number added.
int QELaddAttribDecls(QEL_GlobalDecls &decls, const GB_AttributeDict &dict, bool uniform,
                      int typeMask);

// The geometry functions (with the input functions when withInputs).
void QELaddGeoOps(QEL_Context &ctx, int withInputs);
// The offset of a point attribute of the detail an import of the name and
// QEL type reads (its stored size in *size): -1 for the position ("P" as a
// vector, "Pw" as a vector4), -2 when there is none.
int QELfindImportAttrib(const GU_Detail *gdp, const char *name, int type, int *size);
// One element of an import: the value (size bytes) of point ptnum of the
// detail, or, for a negative ptnum, of the binding's point in the slot,
// from the attribute at offset (attribSize bytes stored; the rest of the
// value zero-filled) or the position (offset -1); *result 1. A point
// outside the detail zero-fills the value and gives *result 0. The result
// and value are the element's own cells: a uniform one is cell 0 whatever
// the slot.
void QELcopyImportValue(int32_t *result, char *value, int size, const GU_Detail &gdp, int offset,
                        int attribSize, int slot, int32_t ptnum, const QEL_GeoData *data);

// One cook of a loaded program over the points of the group (all points
// when null), batch by batch: the binding is made current for the run,
// exports become attributes, values are loaded, the program runs and the
// results are stored. With boss, the interrupt is polled before every
// batch: an interrupt ends the walk without running the batch in hand
// (*interrupted, when given, tells). Returns 0 when a run failed.
int QELrunGeoProgram(QEL_Instance &inst, QEL_GeoData &data, QEL_AttribBinding &attribs,
                     GU_Detail &gdp, const GB_PointGroup *group, float time, float frame,
                     float timeInc, UT_Interrupt *boss = nullptr, int *interrupted = nullptr);
