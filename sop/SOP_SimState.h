// The simulation state of the particle operators: the particle system core
// answering its hooks from settings the operator fills before every step
// (drag towards a wind, an external force, turbulence, random lives and
// split counts, attributes carried over from the source points), and
// calling back into its operator for the per-step parameter and input
// updates.
#pragma once

#include "gu/deform/GU_ParticleSystem.h"
#include "math/UT_Vector3.h"

#include <memory>
#include <vector>

class GU_Detail;
class SOP_ParticleSystem;
class UT_FrameBudget;
class UT_Noise;

// The operator side of a simulation state: what the system calls back
// during the steps.
class SOP_SimOwner {
public:
    virtual ~SOP_SimOwner() {}
    // Before every step: brings the settings up to date; false stops the
    // cook.
    virtual bool updateParms(SOP_ParticleSystem &system, float t) = 0;
    // With per-step evaluation: re-fetches the source (first hook) and the
    // force geometry (third hook) at t.
    virtual void refreshSource(float t) = 0;
    virtual void refreshAttractors(float t) = 0;
    // The frame budget of the owner's running cook (null outside one).
    virtual UT_FrameBudget *frameBudget() const = 0;
};

class SOP_ParticleSystem : public GU_ParticleSystem {
public:
    explicit SOP_ParticleSystem(SOP_SimOwner *owner);
    ~SOP_ParticleSystem() override;

    bool preStep(float t) override;
    float birthRate(float) override { return myBirthValue; }
    float lifeExpectancy(float t, bool isChild) override;
    int childCount(float t) override;
    void initParticle(GEO_Point &pt, const GEO_Point &from, bool isChild) override;
    float mass(float t, const GEO_Point &pt) override;
    void force(float t, const GEO_Point &pt, UT_Vector3 &force) override;
    void evalParameters(float t) override;
    void refreshInputs(float t) override;
    void setupAttributes(GU_Detail &detail) override;
    void resetSource(GU_Detail *source) override;

    // Turbulence is on when the amplitude's squared length is above
    // 0.00001.
    void setTurbulence(const UT_Vector3 &amplitude);
    // Re-seeds the noise only when the seed changes.
    void setSeed(int seed);
    bool isTurbulenceOn() const { return myTurbulenceOn; }
    int getSeed() const { return mySeed; }

    // The system's own random state (lives and split counts): back to 0
    // whenever the attributes are set up, so a restart replays the same
    // sequence. It belongs to this system rather than to the process: a
    // cook reads only its own node's state, so two particle operators never
    // shift or restart each other's sequence.
    unsigned randomState() const { return myRandom; }
    float drawRandom();

    bool addMass = false;
    bool addDrag = false;
    UT_Vector3 external{0, 0, 0};
    UT_Vector3 wind{0, 0, 0};
    float frequency = 1.0f;
    float defaultMass = 1.0f;
    float defaultDrag = 1.0f;
    float lifeExpect = 1000.0f;
    float lifeVariance = 0.0f;
    float minSplits = 3.0f;
    float maxSplits = 3.0f;
    UT_Vector3 splitVelocity{0, 0, 0};
    UT_Vector3 splitVariance{1, 1, 1};

    void setBirthValue(float b) { myBirthValue = b; }

    int massOffset() const { return myMass; }
    int dragOffset() const { return myDrag; }
    int sourceVelocityOffset() const { return mySourceVelocity; }
    int sourceMassOffset() const { return mySourceMass; }
    int sourceDragOffset() const { return mySourceDrag; }
    // The source attributes carried over to newborn particles.
    struct CopyRecord {
        int from, to, size;
    };
    const std::vector<CopyRecord> &copyList() const { return myCopies; }

protected:
    SOP_SimOwner *owner() const { return myOwner; }
    // The offsets of the source's "mass", "drag" and velocity ("v", else
    // "N").
    void findSourceOffsets(GU_Detail *source);

private:
    int myMass = -1, mySourceMass = -1, myDrag = -1, mySourceDrag = -1;
    int mySourceVelocity = -1;
    UT_Vector3 myTurbulence{0, 0, 0};
    std::unique_ptr<UT_Noise> myNoise;
    int mySeed = 0;
    bool myTurbulenceOn = false;
    float myBirthValue = 0.0f;
    unsigned myRandom = 0;
    SOP_SimOwner *myOwner;
    std::vector<CopyRecord> myCopies;
};
