// The particle simulation core shared by the particle and spring operators:
// it owns an output detail and advances it in fixed time steps, bearing
// particles from the points of a source detail, integrating their velocity
// from forces, moving them, colliding them with a limit box and with
// collision geometry, ageing and killing them and spawning children on
// collision or death. What is specific to one operator (rates, lives,
// initial values, masses, forces, parameter updates) comes from a derived
// class through the virtual hooks.
//
// In primitive mode the particles are the elements of one particle
// primitive of the output; in point mode (GU_PART_POINT_MODE) the output is
// a copy of the source and every output point is the particle of the source
// point with the same number.
#pragma once

#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "util/UT_BitArray.h"

#include <memory>

class GB_PointGroup;
class GEO_Point;
class GEO_PrimPart;
class GU_Detail;
class GU_RayTree;
class UT_Interrupt;

// Bits of the system's flags word.
enum GU_PartFlag : int {
    GU_PART_SINGLE_FORCE = 0x1,      // one force point per particle (by id)
    GU_PART_POINT_MODE = 0x2,
    GU_PART_NO_AGES = 0x4,           // point mode: no "life"; all reborn at once
    GU_PART_REMOVE_UNUSED = 0x8,     // primitive mode: drop dead particles after a cook
    GU_PART_PER_STEP = 0x10,         // the step hooks run before every step
    GU_PART_JITTER = 0x20,           // jittered birth times within the step
    GU_PART_MAKE_ID = 0x40,
    GU_PART_SPLIT_ON_HIT = 0x80,
    GU_PART_SPLIT_ON_DEATH = 0x100,
    GU_PART_FOLLOW_PINNED = 0x2000,  // pinned points take their source position
};
static_assert(GU_PART_POINT_MODE == 0x2 && GU_PART_PER_STEP == 0x10 &&
                  GU_PART_SPLIT_ON_DEATH == 0x100 && GU_PART_FOLLOW_PINNED == 0x2000,
              "flag bits are set from operator parameters");
// The collision response in bits 9-10 and the birth order in bits 11-12.
enum { GU_PART_HIT_SHIFT = 9, GU_PART_ORDER_SHIFT = 11 };
enum GU_PartHit : int { GU_PART_HIT_DIE = 0, GU_PART_HIT_BOUNCE = 1, GU_PART_HIT_STICK = 2 };
enum GU_PartOrder : int { GU_PART_ORDER_WRAP = 0, GU_PART_ORDER_FIRST_DEAD = 1,
                          GU_PART_ORDER_STOP = 2 };

// Bits of the "pstate" point attribute.
enum GU_PartState : int {
    GU_PART_STATE_PRIMARY = 0x1,
    GU_PART_STATE_STUCK = 0x4,
    GU_PART_STATE_COLLIDED = 0x8,
};
static_assert(GU_PART_STATE_PRIMARY == 1 && GU_PART_STATE_STUCK == 4 &&
                  GU_PART_STATE_COLLIDED == 8,
              "pstate bits are read by expressions and stored in files");

// Work bounds of one system, as synth parameters drive them: the steps one
// cook makes (a far jump skips ahead past them), the births one step makes
// and the live particles a system holds. Unbounded, a birth rate of 1e9 or
// a jump far ahead in time would make one cook run for hours or take all
// the machine's memory.
enum : int {
    GU_PART_MAX_STEPS_PER_COOK = 100000,
    GU_PART_MAX_BIRTHS_PER_STEP = 1 << 18,
    GU_PART_MAX_LIVE = 1 << 21,
};

// The force fields of a force detail: metaballs carrying "fradial",
// "fedge", "fvortex", "fspiral" and "dir" primitive attributes, and points
// carrying "radiusf", "scalef", "radialf", "normalf", "edgef", "edge_dir"
// and "dirf".
class GU_ParticleForceSource {
public:
    GU_ParticleForceSource();
    ~GU_ParticleForceSource();
    GU_ParticleForceSource(const GU_ParticleForceSource &) = delete;
    GU_ParticleForceSource &operator=(const GU_ParticleForceSource &) = delete;

    struct PrimOffsets {
        int radial = -1, edge = -1, vortex = -1, spiral = -1, dir = -1, allpart = -1;
        bool any = false;
    };
    struct PointOffsets {
        int radius = -1, scale = -1, radial = -1, normal = -1, edge = -1, edgeDir = -1,
            dir = -1;
        bool any = false;
    };

    // Stores the detail (null: no forces), looks its attributes up and
    // brings the densities of its metaballs up to date.
    void setGeometry(GU_Detail *detail);
    GU_Detail *geometry() const { return myDetail; }
    // Point normals for "normalf" are made for the cook when the detail
    // has none, and removed again at its end; interrupt (null: not polled)
    // may stop their making, and the cook then goes without them.
    void beginCook(UT_Interrupt *interrupt);
    void endCook();
    // The force of the fields at the particle's position (0 without a
    // detail). With single set only point number id (modulo the count)
    // of the point forces acts.
    void getForce(const GEO_Point &particle, UT_Vector3 &force, int single, int id) const;

    const PrimOffsets &primOffsets() const { return myPrim; }
    const PointOffsets &pointOffsets() const { return myPoint; }

private:
    GU_Detail *myDetail = nullptr;
    // A copy of the force detail carrying the normals made for one cook.
    std::unique_ptr<GU_Detail> myNormals;
    PrimOffsets myPrim;
    PointOffsets myPoint;
    int myNormal = -1;
    bool myTempNormals = false;
};

// What a cook ran into that its operator reports.
struct GU_PartCookReport {
    bool stepsCapped = false;     // the step bound skipped the time ahead
    bool skippedAhead = false;    // any bound (a caller's too) skipped the time ahead
    bool birthsCapped = false;    // the birth bound held births back
    bool countMismatch = false;   // point mode: source and output differ in points
    bool interrupted = false;
};

class GU_ParticleSystem {
public:
    GU_ParticleSystem();
    virtual ~GU_ParticleSystem();
    GU_ParticleSystem(const GU_ParticleSystem &) = delete;
    GU_ParticleSystem &operator=(const GU_ParticleSystem &) = delete;

    // Unused by the engine; operators may give it a meaning.
    virtual void notify(int) {}
    // Before every step; false aborts the cook.
    virtual bool preStep(float) { return true; }
    virtual float birthRate(float) { return 0.0f; }
    // The new particle's life; 0 or less: no birth.
    virtual float lifeExpectancy(float, bool) { return 0.0f; }
    virtual int childCount(float) { return 0; }
    // Sets the velocity and other values of a new particle; from is the
    // source point or the parent particle's point.
    virtual void initParticle(GEO_Point &pt, const GEO_Point &from, bool isChild) = 0;
    virtual float mass(float t, const GEO_Point &pt) = 0;
    // The force on pt at time t, written into force.
    virtual void force(float t, const GEO_Point &pt, UT_Vector3 &force) = 0;
    // The three step hooks (with GU_PART_PER_STEP before every step).
    virtual void evalParameters(float) {}
    virtual void stepStart(float) {}
    virtual void refreshInputs(float) {}
    // Makes "v", "pstate", "life" and, when asked, "id" on detail.
    virtual void setupAttributes(GU_Detail &detail);
    // Called one after the other with the source detail at a reset.
    virtual void resetSource(GU_Detail *) {}
    virtual void resetRebuild(GU_Detail *) {}
    virtual void lastHook() {}

    // Empties (or makes) the output and restarts the simulation.
    void reset();
    // Advances the simulation to time in steps of step; maxSteps > 0
    // bounds the steps of this cook, and the step bound applies always.
    // The cook's interrupt (null: not polled) is polled per step.
    void cookToTime(float time, float step, int maxSteps, UT_Interrupt *interrupt = nullptr);
    const GU_PartCookReport &lastReport() const { return myReport; }

    void setLimits(const UT_Vector3 &a, const UT_Vector3 &b);
    void rebuildCollision();
    // Points held in place (point mode). The group belongs to the source,
    // or, with ofOutput, to the output detail.
    void setPinnedGroup(const GB_PointGroup *group, bool ofOutput = false);
    void setBirthGroup(const GB_PointGroup *group);
    // Lets go of the birth group (it lives for one cook), remembering
    // that one was set so that the next setBirthGroup continues the order.
    void keepBirthGroupAcrossCooks();
    GEO_PrimPart *getParticlePrimitive();
    // The particle primitive the system works on, without making one.
    GEO_PrimPart *cachedParticlePrimitive() const { return myPartPrim; }
    void resizePointStates();

    // The output: owned unless given with setDetail.
    GU_Detail *getDetail() const { return myDetail; }
    // Works on detail (owned by the caller) from now on.
    void setDetail(GU_Detail *detail);
    void setSource(GU_Detail *source) { mySource = source; }
    GU_Detail *getSource() const { return mySource; }
    void setCollision(GU_Detail *collision);
    GU_Detail *getCollision() const { return myCollisionDetail; }
    GU_ParticleForceSource &forces() { return myForces; }

    int getFlags() const { return myFlags; }
    void setFlags(int f) { myFlags = f; }
    int hitResponse() const { return (myFlags >> GU_PART_HIT_SHIFT) & 3; }
    int birthOrder() const { return (myFlags >> GU_PART_ORDER_SHIFT) & 3; }
    void setMethod(int m) { myMethod = m; }
    int getMethod() const { return myMethod; }
    void setBounce(float b) { myBounce = b; }
    void setFriction(float f) { myFriction = f; }
    float getBounce() const { return myBounce; }
    float getFriction() const { return myFriction; }
    void setPreroll(float p) { myPreroll = p; }
    float getPreroll() const { return myPreroll; }
    float getCurrentTime() const { return myCurrentTime; }
    const UT_Vector3 &getLimitMin() const { return myLimitMin; }
    const UT_Vector3 &getLimitMax() const { return myLimitMax; }
    bool isResetPending() const { return myResetPending != 0; }
    float getBirthAccumulator() const { return myBirthAccumulator; }
    int getNextId() const { return myNextId; }
    bool isDead(int i) const { return myDead.getBit(i) != 0; }
    bool isStuck(int i) const { return myStuck.getBit(i) != 0; }

    int velocityOffset() const { return myVelocity; }
    int lifeOffset() const { return myLife; }
    int idOffset() const { return myId; }
    int stateOffset() const { return myState; }

    // One step's velocity change of pt by the integration method.
    void integrate(float t, float dt, GEO_Point &pt, UT_Vector3 &v);
    // One step of a free point: forces, the move with its collision, the
    // new velocity; marks the point collided and answers 1 on a hit.
    bool advance(float t, float dt, GEO_Point &pt);
    // Moves pos by v over dt against the limit box and the collision
    // geometry (v changes on a bounce); true on a collision.
    bool moveAndCollide(UT_Vector4 &pos, UT_Vector3 &v, float dt);

protected:
    void step(float t, float dt);
    // Looks the engine's attribute offsets up again (attributes added to
    // the output may have moved them).
    void refreshOffsets(GU_Detail &detail);

private:
    void stepPrimitives(float t, float dt);
    void stepPoints(float t, float dt);
    bool birth(float t, float dt, GEO_Point *parent);
    bool rebirthPoint(float t, float dt);
    void spawn(float t, GEO_Point &parent);
    void kill(float t, GEO_PrimPart &prim, void *particle);
    void parkPoint(int i);
    // The next member of the birth group after point n, or -1.
    int nextInGroup(int n) const;
    int firstInGroup() const;
    float drawJitter();
    UT_Vector3 velocityOf(const GEO_Point &pt) const;
    void setVelocity(GEO_Point &pt, const UT_Vector3 &v) const;
    int stateOf(const GEO_Point &pt) const;
    void setState(GEO_Point &pt, int s) const;
    bool birthsAllowed();
    // Polls the cook's interrupt every 16 particles of a step; true once it
    // stopped the step.
    bool stepInterrupted();

    int myVelocity = -1, myLife = -1, myId = -1, myState = -1;
    UT_Vector3 myLimitMin{-1000.0f, -1000.0f, -1000.0f};
    UT_Vector3 myLimitMax{1000.0f, 1000.0f, 1000.0f};
    float myBounce = 1.0f;
    float myFriction = 1.0f;
    UT_BitArray myDead;
    UT_BitArray myStuck;
    const GB_PointGroup *myPinnedGroup = nullptr;
    bool myPinnedOnOutput = false;
    std::unique_ptr<GU_Detail> myOwnDetail;
    GU_Detail *myDetail = nullptr;
    GU_Detail *mySource = nullptr;
    GU_Detail *myCollisionDetail = nullptr;
    std::unique_ptr<GU_RayTree> myCollisionTree;
    GU_ParticleForceSource myForces;
    GEO_PrimPart *myPartPrim = nullptr;
    const GB_PointGroup *myBirthGroup = nullptr;
    bool myHadBirthGroup = false;
    int myFlags = 0;
    int myMethod = 0;
    float myCurrentTime = -1.0f;
    float myPreroll = 0.0f;
    int myResetPending = 1;
    int myNextId = 0;
    int myBirthIndex = 0;
    float myBirthAccumulator = 0.0f;
    unsigned mySeed = 0;
    int myBirthsThisStep = 0;
    GU_PartCookReport myReport;
    // The interrupt of the cook in progress (null outside cooks), polled
    // inside a step as well: one step's forces may weigh every particle
    // against every force point.
    UT_Interrupt *myCookInterrupt = nullptr;
    unsigned myStepPolls = 0;
    bool myStepStopped = false;
};
