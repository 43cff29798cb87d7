// Group builders: fill one named point or primitive group of a detail by
// rules (a number pattern, a number range with a stride, a bounding box, a
// bounding ellipsoid, a bounding object, a normal cone, facing away from a
// camera, or a combination of two existing groups). A rule run on an empty
// group adds the elements that pass; run on a group with members it removes
// the members that fail, so rules run one after the other narrow the group.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "math/UT_Vector3.h"

class GB_Group;
class GB_GroupList;
class GB_Element;
class GB_ElementList;
class GB_PointGroup;
class GEO_Point;
class GEO_Primitive;
class GEO_PointRefTable;
class GU_Detail;
class GU_RayTree;
class UT_BoundingBox;
class UT_Interrupt;

// The bounding rule of GU_GroupParms::boundType.
enum GU_GroupBoundType {
    GU_GROUP_BOUND_BOX = 0,
    GU_GROUP_BOUND_SPHERE = 1,
    GU_GROUP_BOUND_OBJECT = 2, // points only
};

// The number rule of GU_GroupParms::numberType.
enum GU_GroupNumberType {
    GU_GROUP_NUMBER_PATTERN = 0,
    GU_GROUP_NUMBER_RANGE = 1,
};

// The operation of GU_GroupBuilder::combine.
enum GU_GroupCombineOp {
    GU_GROUP_COMBINE_COPY = 0,
    GU_GROUP_COMBINE_UNION = 1,
    GU_GROUP_COMBINE_INTERSECT = 2,
    GU_GROUP_COMBINE_XOR = 3,
    GU_GROUP_COMBINE_SUBTRACT = 4,
};

// The rules that GU_GroupBuilder::apply runs.
struct GU_GroupParms {
    const char *pattern = nullptr;
    int ordered = 0;
    int rangeStart = 0;
    int rangeEnd = 0;
    int select = 1;
    int period = 1;
    float size[3] = {1, 1, 1};
    float center[3] = {0, 0, 0};
    // Read but not used: boxes are axis-aligned.
    float rotation[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
    float camera[3] = {0, 0, 0};
    float angle = 0;
    int boundType = GU_GROUP_BOUND_BOX;
    int numberType = GU_GROUP_NUMBER_PATTERN;
    int doBound = 0;
    int doNumber = 0;
    int doNormal = 0;
    int doBackface = 0;
    GU_RayTree *boundingObject = nullptr;
};

class GU_GroupBuilder {
public:
    GU_GroupBuilder(GU_Detail *gdp, unsigned typeMask);
    virtual ~GU_GroupBuilder();
    GU_GroupBuilder(const GU_GroupBuilder &) = delete;
    GU_GroupBuilder &operator=(const GU_GroupBuilder &) = delete;

    // Creates (or empties) the named group, not internal, and builds it.
    virtual GB_Group *newGroup(const char *name);
    // The group of that name in the builder's list, or null.
    virtual GB_Group *findGroup(const char *name) const;
    // Destroys the builder's group.
    virtual void destroyGroup();

    // The builder's group becomes group1 (operation 0) or group1 combined
    // with group2; negate1 and negate2 invert them first. GU error 3 when
    // a needed group is missing.
    virtual void combine(int operation, const char *group1, int negate1, const char *group2,
                         int negate2);
    // Runs the rules of parms: the number rule, the bounding rule, then the
    // backface rule or else the normal rule.
    virtual void apply(const GU_GroupParms &parms);

    virtual void rangeGroup(int count, int start, int end, int select, int period,
                            int ordered) = 0;
    virtual void patternGroup(const char *pattern, int count, int ordered);
    // The box (c - h, c + h); the rotation is ignored.
    virtual void boxGroup(float cx, float cy, float cz, float hx, float hy, float hz, float rx,
                          float ry, float rz);
    virtual void sphereGroup(float cx, float cy, float cz, float rx, float ry, float rz);
    virtual void normalGroup(const UT_Vector3 &direction, float angle);
    virtual void backfaceGroup(const UT_Vector3 &camera) = 0;

    // The interrupt the rules poll and open their operations on (null, the
    // default: they neither open nor poll). A cook sets its context's.
    void setInterrupt(UT_Interrupt *interrupt) { myInterrupt = interrupt; }

    GB_Group *group() const { return myGroup; }
    GU_Detail *detail() const { return myDetail; }
    unsigned typeMask() const { return myTypeMask; }
    // Candidates the range rule counts (pattern numbers name the detail's
    // elements instead).
    virtual int candidateCount() const = 0;

protected:
    // The builder's group list (points or primitives).
    virtual GB_GroupList &groupList() const = 0;
    // Calls visit for each candidate in list order until it answers false.
    virtual void forEachCandidate(const std::function<bool(GB_Element *)> &visit) const = 0;
    // Whether a pattern number may name e.
    virtual bool eligible(const GB_Element *e) const = 0;
    virtual bool primitives() const = 0;
    // The detail's list of the builder's elements (points or primitives).
    const GB_ElementList &elementList() const;
    // The bounding-object rule; nothing for primitive builders.
    virtual void boundObject(GU_RayTree *) {}
    // Runs a pass/fail test over the candidates: adds the passing ones to
    // an empty group, or removes the failing members of a non-empty one.
    void filter(const char *label, const std::function<bool(GB_Element *)> &passes);
    // forEachCandidate over a detail's element list: the eligible elements.
    void visitEligible(const GB_ElementList &list,
                       const std::function<bool(GB_Element *)> &visit) const;
    // The number of candidates forEachCandidate visits.
    int countCandidates() const;
    // The number rule over the candidates (GUclampRange's range, select of
    // every period); membersOnly: a group that has members keeps to them.
    void selectRange(int count, int start, int end, int select, int period, int ordered,
                     bool membersOnly);

    GB_Group *myGroup = nullptr;
    std::unique_ptr<UT_BoundingBox> myBox;
    GU_Detail *myDetail;
    unsigned myTypeMask;
    UT_Interrupt *myInterrupt = nullptr;
};

class GU_PrimGroupBuilder : public GU_GroupBuilder {
public:
    explicit GU_PrimGroupBuilder(GU_Detail *gdp, unsigned typeMask = ~0u);
    ~GU_PrimGroupBuilder() override;

    GB_Group *newGroup(const char *name) override;
    void rangeGroup(int count, int start, int end, int select, int period, int ordered) override;
    void boxGroup(float cx, float cy, float cz, float hx, float hy, float hz, float rx, float ry,
                  float rz) override;
    void sphereGroup(float cx, float cy, float cz, float rx, float ry, float rz) override;
    void normalGroup(const UT_Vector3 &direction, float angle) override;
    void backfaceGroup(const UT_Vector3 &camera) override;
    int candidateCount() const override;

protected:
    GB_GroupList &groupList() const override;
    void forEachCandidate(const std::function<bool(GB_Element *)> &visit) const override;
    bool eligible(const GB_Element *e) const override;
    bool primitives() const override { return true; }

private:
    std::string myName;
};

class GU_PointGroupBuilder : public GU_GroupBuilder {
public:
    // A mask of ~0 considers every point; any other mask only the points
    // that a primitive of those types uses.
    explicit GU_PointGroupBuilder(GU_Detail *gdp, unsigned typeMask = ~0u);
    // Builds an existing point group (every point a candidate).
    GU_PointGroupBuilder(GU_Detail *gdp, GB_PointGroup *group);
    ~GU_PointGroupBuilder() override;

    GB_Group *newGroup(const char *name) override;
    void rangeGroup(int count, int start, int end, int select, int period, int ordered) override;
    void boxGroup(float cx, float cy, float cz, float hx, float hy, float hz, float rx, float ry,
                  float rz) override;
    void sphereGroup(float cx, float cy, float cz, float rx, float ry, float rz) override;
    void normalGroup(const UT_Vector3 &direction, float angle) override;
    void backfaceGroup(const UT_Vector3 &camera) override;
    // Points inside the object (three rays); every point of the detail is
    // a candidate here.
    void objectGroup(GU_RayTree *object);
    int candidateCount() const override;

protected:
    GB_GroupList &groupList() const override;
    void forEachCandidate(const std::function<bool(GB_Element *)> &visit) const override;
    bool eligible(const GB_Element *e) const override;
    bool primitives() const override { return false; }
    void boundObject(GU_RayTree *object) override { objectGroup(object); }

private:
    // Runs test over the candidates with every point's normalised normal,
    // computing normals first (and removing them after) when the detail
    // has none.
    void withPointNormals(const char *label,
                          const std::function<bool(GB_Element *, const UT_Vector3 &)> &test,
                          bool removePassing);

    std::string myName;
    std::unique_ptr<GEO_PointRefTable> myTable;
    bool myAllPoints;
};

// Whether p lies in the ellipsoid of squared radii (rx2, ry2, rz2) about
// (cx, cy, cz): the sum of (d / r)² is at most 1. A zero radius makes its
// term 0 / 0 or d² / 0, so that ellipsoid holds no point, not even its
// centre.
bool GUinsideEllipsoid(const GEO_Point &p, float rx2, float ry2, float rz2, float cx, float cy,
                       float cz);
// Faces and hulls pass when all their vertices do, tested inside the
// operation "Inside Sphere" of interrupt (null: none); other primitive
// types always pass.
bool GUprimInsideEllipsoid(const GEO_Primitive &prim, float rx2, float ry2, float rz2, float cx,
                           float cy, float cz, UT_Interrupt *interrupt = nullptr);
// normal . (camera - point) <= 0.
bool GUfacesAway(const UT_Vector3 &point, const UT_Vector3 &normal, const UT_Vector3 &camera);
// Select and period at least 1, start and end within 0..count - 1 in the
// direction they run.
void GUclampRange(int count, int &start, int &end, int &period, int &select);
