// Copies of a source geometry placed by per-copy matrices: a number of
// copies, or that number at every point of a template geometry. The caller
// supplies the matrix of each copy, optionally a primitive group name per
// copy and a fresh source per copy (stamping), and may carry the template
// point's attributes onto the copied points, primitives and vertices.
//
// A copier is made for one run: configured, run once, destroyed. Neither
// the source nor the template is written: both usually belong to other
// nodes' caches. A run of a fixed source into the destination of the last
// run, whose topology neither changed, rewrites only the copies' points.
#pragma once

#include <cstdint>
#include <vector>

#include "geo/GB_Attribute.h"
#include "math/UT_Matrix4.h"

class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Point;
class GEO_Primitive;
class GU_Detail;
class UT_FrameBudget;
class UT_Interrupt;
class UT_String;

// How a template attribute reaches the copied element.
enum GU_CopyOp {
    GU_COPY_SET = 0,      // the template's bytes replace the value
    GU_COPY_ADD = 1,      // value = template + value, per float
    GU_COPY_SUBTRACT = 2, // value = value - template, per float
    GU_COPY_MULTIPLY = 3  // value = template * value, per float
};
static_assert(GU_COPY_SET == 0 && GU_COPY_ADD == 1 && GU_COPY_SUBTRACT == 2 &&
                  GU_COPY_MULTIPLY == 3,
              "copy operations keep their stored codes");

// Bits of GU_Copier's vector flags: which dictionaries of the destination
// hold vector attributes (transformed as normals).
enum {
    GU_COPY_POINT_VECTORS = 0x1,
    GU_COPY_PRIM_VECTORS = 0x4
};
static_assert(GU_COPY_POINT_VECTORS == 1 && GU_COPY_PRIM_VECTORS == 4,
              "vector flag bits keep their values");

// What a run ended with.
enum GU_CopyResult {
    GU_COPY_STOPPED = 0,    // a callback or an interrupt stopped it
    GU_COPY_DONE = 1,       // every copy was made
    GU_COPY_TOO_LARGE = -1  // the copies would pass the element limit or
                            // the memory budget; nothing was copied
};

// One transfer from a template point attribute to a destination element.
struct GU_CopyAttribMap {
    const GB_Attribute *attribute = nullptr; // the template's
    int srcOffset = -1; // in a template point's value block
    int dstOffset = -1; // in the destination element's block; -1 unbound
    int floatCount = 0; // floats combined by add, subtract and multiply
    int op = GU_COPY_SET;
    // The destination's value starts from the attribute's default (the
    // source does not carry it, so a reused element holds a stale value).
    bool fromDefault = false;
    const void *defaultValue = nullptr;
    // Index attributes: the destination's index of each template string.
    std::vector<int> indexMap;
};

// Fills the copy's matrix; 0 stops the whole run.
typedef int (*GU_CopyTransformCallback)(UT_Matrix4 &xform, int copyIndex,
                                        const GEO_Point *templatePoint,
                                        int templateIndex, void *data);
// Names the copy's primitive group; 0 stops the whole run.
typedef int (*GU_CopyGroupCallback)(UT_String &groupName, void *data);
// Hands over the source of the next copy (and an optional primitive group
// of it); 0 stops the whole run.
typedef int (*GU_CopySourceCallback)(const GU_Detail *&source,
                                     const GB_PrimitiveGroup *&sourceGroup,
                                     void *data);

class GU_Copier {
public:
    GU_Copier();
    ~GU_Copier();
    GU_Copier(const GU_Copier &) = delete;
    GU_Copier &operator=(const GU_Copier &) = delete;

    void setTransformCallback(GU_CopyTransformCallback cb) { myTransformCallback = cb; }
    void setGroupCallback(GU_CopyGroupCallback cb) { myGroupCallback = cb; }
    void setSourceCallback(GU_CopySourceCallback cb) { mySourceCallback = cb; }
    // A fixed source (taking precedence over the source callback) and the
    // primitives of it to copy (null: all).
    void setSource(const GU_Detail *source, const GB_PrimitiveGroup *group)
    {
        mySource = source;
        mySourceGroup = group;
    }
    // The points to copy onto (null detail: plain copies; null group: every
    // point).
    void setTemplate(const GU_Detail *templateDetail,
                     const GB_PointGroup *templateGroup);
    void setKeepVectorLength(int keep) { myKeepVectorLength = keep; }

    // Every template point attribute whose name matches the pattern list
    // (case-sensitive, separated by commas or blanks, "^" taking names back)
    // gives one transfer to the copied points, primitives or vertices. The
    // newest transfer of a class runs first. Nothing without a template.
    // A wildcard compares up to its length times a name's: the matches are
    // charged to budget (null: none), and false tells that the budget
    // stopped one (the transfers matched so far stay).
    bool addPointAttribOp(const char *pattern, int op, UT_FrameBudget *budget = nullptr);
    bool addPrimAttribOp(const char *pattern, int op, UT_FrameBudget *budget = nullptr);
    bool addVertexAttribOp(const char *pattern, int op, UT_FrameBudget *budget = nullptr);

    // The whole run into dst: GU_CopyResult. Nothing to copy empties dst;
    // no source (nor source callback) or no transform callback leaves it
    // as it was. Polls interrupt (null: does not poll).
    int copy(GU_Detail *dst, int ncopies, void *data, UT_Interrupt *interrupt);

    // The transfers for one destination point, or for one primitive and its
    // vertices (from the last vertex to the first).
    void applyPointAttribs(GEO_Point *dst, const GEO_Point *templatePoint) const;
    void applyPrimitiveAttribs(GEO_Primitive *prim,
                               const GEO_Point *templatePoint) const;

    // The number of template points a run uses (1 without a template).
    int64_t templateCount() const;
    // Whether copies of source (its points, primitives and vertices) times
    // total fit the element limit and the memory budget, given that dst's
    // current elements are given back.
    static bool fits(const GU_Detail &source, int64_t total,
                     const GU_Detail *dst);

    const std::vector<GU_CopyAttribMap> &pointMaps() const { return myPointMaps; }

private:
    bool addMaps(std::vector<GU_CopyAttribMap> &maps, const char *pattern,
                 int op, UT_FrameBudget *budget);
    // False when the memory budget refuses a template string the index
    // maps need (the refusal is on the error stack).
    bool bindAttributes(GU_Detail &dst, const GU_Detail &source);
    // After a merge or phased copy that tidied dst's index tables: the
    // destination index of each string tp's copy writes. False when the
    // budget refuses a string that must be added again.
    bool rebindIndexStrings(GU_Detail &dst, const GEO_Point *tp);
    void resolveOffsets(GU_Detail &dst, const GU_Detail &source);
    // One template point's copies: 1 when made, 0 when the run stops,
    // GU_COPY_TOO_LARGE when the budget refused a string of the binding.
    int copiesAt(GU_Detail &dst, int ncopies, const GEO_Point *tp, int index,
                 int last, void *data, UT_Interrupt *interrupt);
    // Whether later copies of src may be written straight into dst's value
    // blocks and primitives (the layouts agree, no groups to carry).
    bool canCopyDirectly(const GU_Detail &dst, const GU_Detail &src) const;
    // How many copies of the fixed source dst's elements still hold from
    // the last run (their primitives then need no rewriting): the run that
    // made them went straight into the elements, the detail's topology is
    // the one it left, and the first copy's polygons still match the
    // source's.
    int64_t keptCopies(const GU_Detail &dst) const;
    // Writes the copy's points already placed by m; its primitives too
    // unless the copy is one the destination kept.
    void appendDirect(GU_Detail &dst, const GU_Detail &src, const UT_Matrix4 &m);
    // Fills the plan; false when the source's copies take the general way.
    bool makePlan(const GU_Detail &dst, const GU_Detail &src);
    static constexpr unsigned theCopyPlanWords = 4096;
    // placed: the copy's positions are already transformed.
    void transformCopy(GU_Detail &dst, const UT_Matrix4 &m,
                       GB_PrimitiveGroup *group, int npoints, int nprims,
                       const GEO_Point *tp, bool placed);

    GU_CopyTransformCallback myTransformCallback = nullptr;
    GU_CopyGroupCallback myGroupCallback = nullptr;
    GU_CopySourceCallback mySourceCallback = nullptr;
    const GU_Detail *myTemplate = nullptr;
    const GU_Detail *mySource = nullptr;
    const GB_PrimitiveGroup *mySourceGroup = nullptr;
    const GB_PointGroup *myTemplateGroup = nullptr;
    std::vector<GU_CopyAttribMap> myPointMaps, myPrimMaps, myVertexMaps;
    int myNextPoint = 0;
    int myNextPrimitive = 0;
    int myVectorFlags = 0;
    int myKeepVectorLength = 1;
    // A phased copy of the destination is open (its last part not made).
    bool myOpenPhase = false;
    // Copies after the first are written directly (fixed source), and what
    // earlier runs left past the copies is trimmed at the end.
    bool myDirect = false;
    bool myTrim = false;
    int64_t myTotal = 0;
    int64_t myMade = 0;
    int64_t myKept = 0;
    // The last run's record says that a kept copy whose first, second and
    // last points lie evenly has them all so; and so far that holds in this
    // run for every copy written directly.
    bool myKeptEven = false;
    bool myAllEven = false;
    // The plan of appendDirect, in a buffer of the run (theCopyPlanWords
    // words): the references of the copy's points and a zero; the vertex
    // count of every polygon of the fixed source (the top bit: closed);
    // the state word a polygon of its destination holds when its vertices
    // are as the source polygon's (GEO_Face::inlineState, for those of up
    // to four points); the numbers of each polygon's points in rows of four words, the
    // words past its points naming the zero (myPlanWords in all); the
    // same rows times the step between the references of points that lie
    // one after another (myPlanStep, 0 until a copy's points show it);
    // their masks (all ones on a point); and the rows of the copy being
    // written. Made when
    // every primitive of the source is a polygon, the source has no
    // primitive values, the destination's vertex values are laid out as
    // the source's and it fits; the state is -1 until the first copy
    // written directly, then whether there is a plan. The polygons' vertices
    // take the values of the source's, myPlanValues bytes each (0: none).
    uint32_t *myPlan = nullptr;
    int myPlanState = -1;
    int myPlanValues = 0;
    unsigned myPlanWords = 0;
    uint32_t myPlanStep = 0;
    // The fixed source's positions for appendDirect, in a buffer of the
    // run (16 floats a point for up to theCopyPlacedPoints points): each
    // of x, y and z in four lanes, then the weight in the last lane of
    // four. Made with the plan when the source has that few points.
    static constexpr unsigned theCopyPlacedPoints = 256;
    float *myPlaces = nullptr;
    bool myPlaced = false;
    // Offsets of the destination's vector attributes, this run's own.
    GB_AttribOffsetList myPointVectors{GB_DICT_POINT, 0};
    GB_AttribOffsetList myPrimVectors{GB_DICT_PRIMITIVE, 0};
};
