/*
 * Builds a 36-section arm lying along the X axis with the shoulder at the origin, then bends it so
 * that its wrist reaches the affector. GU_Detail::arm turns the parameters into clamped lengths
 * (ArmLengths), places one circle or capture tube per row of theSections, has solve fill an
 * ArmPose, and lets pose move each section. Every section must still be at its rest place when
 * pose gets it, because the ArmPose matrices map rest positions to posed ones. Points are row
 * vectors, so in every matrix product the leftmost factor acts first.
 */
#include "gu/gen/GU_Arm.h"

#include <cmath>

#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimTube.h"
#include "math/UT_Matrix3.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

// With flags at 0 the arm runs along negative X, is made of circles, and takes the hand's rotation
// from affectorAngles instead of the affector matrix.
GU_ArmParms::GU_ArmParms()
    : flags(0), elbowTwist(0.0f), boneRadius(0.1f), clavicleLength(0.2f),
      humerusLength(1.0f), ulnaLength(1.0f), handLength(0.5f), shoulderJoint(0.2f),
      elbowJoint(0.2f), wristJoint(0.2f)
{
    // An identity affector puts the target exactly on the shoulder, a case that solve handles by
    // nudging it along the arm.
    affector.identity();
    for (float &a : affectorAngles)
        a = 0.0f;
    // Zero offsets and unit scales make the joint shaping neutral: pose then adds nothing to a
    // section beyond its rotations, whatever the joint's weight.
    for (int k = 0; k < GU_ARM_SLOTS; k++) {
        shoulderXOffset[k] = shoulderZOffset[k] = 0.0f;
        elbowXOffset[k] = elbowZOffset[k] = 0.0f;
        wristXOffset[k] = wristZOffset[k] = 0.0f;
        shoulderScale[k] = elbowScale[k] = wristScale[k] = 1.0f;
    }
}

GU_ArmResult::GU_ArmResult()
{
    for (float &v : values)
        v = 0.0f;
}

namespace {

const float thePi = float(M_PI);
// Degrees to radians with the single-precision 1/180.
const float theDegrees = 0.0055555557f * thePi;

// Kinds of cross-section.
enum ArmKind {
    // The values index theRadiusFactor and theColour, so a kind cannot be renumbered without
    // reordering those tables.
    ARM_CLAVICLE = 1,
    ARM_HUMERUS = 2,
    ARM_ULNA = 3,
    ARM_HAND = 4,
    ARM_SHOULDER = 5,
    ARM_ELBOW = 6,
    ARM_WRIST = 7
};

// One row of theSections. Only the three joint kinds use slot, and only the humerus and ulna rows
// have their b read by pose.
struct Section {
    float t;    // position along the section's part
    int kind;
    // In elbow and wrist rows the sign of a picks the side of the joint: a positive share bends
    // forward from the segment before it, a negative one turns back from the segment after it.
    float a, b; // bend and twist weights
    int slot;   // shaping slot of a joint
};

// The 36 cross-sections from the shoulder end to the hand.
const Section theSections[GU_ARM_SECTIONS] = {
    {-1.0f, ARM_CLAVICLE, 0, 0, 0},
    {-0.5f, ARM_SHOULDER, 0.0f, 0, 0},
    {-0.25f, ARM_SHOULDER, 0.25f, 0, 1},
    {0.0f, ARM_SHOULDER, 0.5f, 0, 2},
    {0.25f, ARM_SHOULDER, 0.75f, 0, 3},
    {0.5f, ARM_SHOULDER, 1.0f, 0, 4},
    {0.1f, ARM_HUMERUS, 1.0f, 0.11f, 0},
    {0.2f, ARM_HUMERUS, 1.0f, 0.22f, 0},
    {0.3f, ARM_HUMERUS, 1.0f, 0.33f, 0},
    {0.4f, ARM_HUMERUS, 1.0f, 0.44f, 0},
    {0.5f, ARM_HUMERUS, 1.0f, 0.55f, 0},
    {0.6f, ARM_HUMERUS, 1.0f, 0.66f, 0},
    {0.7f, ARM_HUMERUS, 1.0f, 0.77f, 0},
    {0.8f, ARM_HUMERUS, 1.0f, 0.88f, 0},
    {0.9f, ARM_HUMERUS, 1.0f, 0.99f, 0},
    {0.0f, ARM_ELBOW, 0.166f, 1.0f, 0},
    {0.25f, ARM_ELBOW, 0.333f, 1.0f, 1},
    {0.5f, ARM_ELBOW, 0.5f, 1.0f, 2},
    {0.75f, ARM_ELBOW, -0.333f, 1.0f, 3},
    {1.0f, ARM_ELBOW, -0.166f, 1.0f, 4},
    {0.1f, ARM_ULNA, 1.0f, 0.11f, 0},
    {0.2f, ARM_ULNA, 1.0f, 0.22f, 0},
    {0.3f, ARM_ULNA, 1.0f, 0.33f, 0},
    {0.4f, ARM_ULNA, 1.0f, 0.44f, 0},
    {0.5f, ARM_ULNA, 1.0f, 0.55f, 0},
    {0.6f, ARM_ULNA, 1.0f, 0.66f, 0},
    {0.7f, ARM_ULNA, 1.0f, 0.77f, 0},
    {0.8f, ARM_ULNA, 1.0f, 0.88f, 0},
    {0.9f, ARM_ULNA, 1.0f, 0.99f, 0},
    {0.0f, ARM_WRIST, 0.166f, 1.0f, 0},
    {0.25f, ARM_WRIST, 0.333f, 1.0f, 1},
    {0.5f, ARM_WRIST, 0.5f, 1.0f, 2},
    {0.75f, ARM_WRIST, -0.333f, 1.0f, 3},
    {1.0f, ARM_WRIST, -0.166f, 1.0f, 4},
    {0.05f, ARM_HAND, 1.0f, 1.0f, 0},
    {1.0f, ARM_HAND, 1.0f, 1.0f, 0},
};

// Radius factor and capture colour by kind (index 0 unused). The hand's
// colour is (0, 0, 10), as capture files made with it expect.
const float theRadiusFactor[8] = {1.0f, 1.2f, 1.0f, 1.0f, 2.0f, 1.1f, 0.9f, 0.9f};
const float theColour[8][3] = {{1, 1, 1}, {0, 0, 1},   {1, 1, 1}, {0, 1, 0},
                               {0, 0, 10}, {0, 1, 1}, {1, 1, 0}, {0.5f, 1, 0.5f}};

// Rotation about the X (code 1), Y (2) or Z (4) axis.
UT_Matrix4 rot(int axisCode, float angle) { return UT_Matrix4::rotationMat(axisCode, angle); }
UT_Matrix4 rx(float a) { return rot(1, a); }
UT_Matrix4 ry(float a) { return rot(2, a); }
UT_Matrix4 rz(float a) { return rot(4, a); }

// The offsets go in row 3 because points multiply from the left; they act only on points whose w
// is not 0.
UT_Matrix4 translation(float x, float y, float z)
{
    UT_Matrix4 m;
    m.identity();
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

UT_Matrix4 scaling(float x, float y, float z)
{
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

// Euler angles of the rotation part for scale-rotate-translate with
// rotations X, Y, Z; zeros when they cannot be extracted.
void extractXyz(const UT_Matrix3 &m, float out[3])
{
    UT_Vector3 angles(0, 0, 0);
    if (m.extractAngles(angles, UT_TransformOrder(UT_TransformOrder::SRT,
                                                  UT_TransformOrder::XYZ)) != 0)
        angles = UT_Vector3(0, 0, 0);
    out[0] = angles.x();
    out[1] = angles.y();
    out[2] = angles.z();
}

// The working lengths after the clamps that keep every bone and joint
// positive and the joints within their segments.
struct ArmLengths {
    float clavicle, humerus, ulna, hand;
    float shoulderJoint, elbowJoint, wristJoint;
    // Half of each joint, the part that reaches into each neighbouring segment. Every clamp below
    // changes a joint and its half together so that position sees no gap or overlap.
    float sh2, el2, wr2;
    float humBone, ulnaBone, handBone;
    float sign, reach;

    explicit ArmLengths(const GU_ArmParms &p)
    {
        clavicle = p.clavicleLength < 0.001f ? 0.01f : p.clavicleLength;
        humerus = p.humerusLength < 0.01f ? 0.01f : p.humerusLength;
        ulna = p.ulnaLength < 0.01f ? 0.01f : p.ulnaLength;
        hand = p.handLength < 0.0001f ? 0.01f : p.handLength;
        shoulderJoint = p.shoulderJoint < 0.001f ? 0.001f : p.shoulderJoint;
        elbowJoint = p.elbowJoint < 0.001f ? 0.001f : p.elbowJoint;
        wristJoint = p.wristJoint < 0.001f ? 0.001f : p.wristJoint;
        sh2 = shoulderJoint / 2;
        // The shoulder's inner half may use at most 95% of the clavicle. With a clavicle of 0.2
        // and a joint of 0.5, the half drops from 0.25 to 0.19 and the joint becomes 0.38.
        if (sh2 > 0.95f * clavicle) {
            sh2 = 0.95f * clavicle;
            shoulderJoint = 2 * sh2;
        }
        el2 = elbowJoint / 2;
        // The humerus holds half of the shoulder and half of the elbow. If both halves are 0.5 on
        // a humerus of 1, f is 0.9, each becomes 0.45 and a tenth of the length is left for bone.
        if (sh2 + el2 > 0.9f * humerus) {
            const float f = 0.9f * humerus / (sh2 + el2);
            shoulderJoint *= f;
            sh2 *= f;
            elbowJoint *= f;
            el2 *= f;
        }
        wr2 = wristJoint / 2;
        if (wr2 > 0.95f * hand) {
            wr2 = 0.95f * hand;
            wristJoint = 2 * wr2;
        }
        // This can shrink the elbow a second time. It only ever reduces joints, so the limits set
        // above for the humerus and the hand still hold.
        if (wr2 + el2 > 0.9f * ulna) {
            const float f = 0.9f * ulna / (wr2 + el2);
            elbowJoint *= f;
            el2 *= f;
            wristJoint *= f;
            wr2 *= f;
        }
        // The bone lengths are taken after the last clamp, since el2 may have changed until then.
        humBone = humerus - (el2 + sh2);
        ulnaBone = ulna - (wr2 + el2);
        handBone = hand - wr2;
        sign = (p.flags & GU_ARM_POSITIVE_X) ? 1.0f : -1.0f;
        reach = humerus + ulna;
    }

    // The position of a section along the arm's axis.
    float position(const Section &s) const
    {
        // With humerus and ulna 1, hand 0.5 and all joints 0.2, the bones are 0.8, 0.8 and 0.4.
        // The elbow then spans 0.9 to 1.1, the wrist 1.9 to 2.1, and the hand ends at 0.1 + 2 +
        // 0.4 = 2.5. The sign is applied last, so both arms share one table.
        float x = 0.0f;
        switch (s.kind) {
        case ARM_CLAVICLE: x = s.t * clavicle; break;
        case ARM_SHOULDER: x = s.t * shoulderJoint; break;
        case ARM_HUMERUS: x = s.t * humBone + sh2; break;
        case ARM_ELBOW: x = sh2 + humBone + s.t * elbowJoint; break;
        case ARM_ULNA: x = s.t * ulnaBone + el2 + humerus; break;
        case ARM_WRIST: x = el2 + ulnaBone + humerus + s.t * wristJoint; break;
        case ARM_HAND: x = wr2 + ulna + humerus + s.t * handBone; break;
        default: break;
        }
        return x * sign;
    }
};

// Everything the solve finds that the posing uses.
struct ArmPose {
    // Each matrix takes rest positions to posed ones. They are nested: fore ends with upper, and
    // hand ends with fore.
    UT_Matrix4 upper, fore, hand; // UA, FA, Hm
    // In radians. The first three split the upper arm's rotation: upper equals rx(rho - pitch) *
    // ry(yaw) * rx(pitch), which lets pose apply yaw and twist in fractions. An elbowAngle of 0 is
    // a straight arm.
    float pitch, yaw, rho, elbowAngle;
    float handAngles[3];
    float shoulderW, elbowW, wristW;
};

void solve(const GU_ArmParms &parms, const ArmLengths &len, ArmPose &pose, GU_ArmResult &result)
{
    const float sign = len.sign;
    const bool positive = sign > 0;
    UT_Matrix4 m = parms.affector;

    // A target at the shoulder is nudged along the arm.
    if (std::fabs(m(3, 0)) <= 0.001f && std::fabs(m(3, 1)) <= 0.001f &&
        std::fabs(m(3, 2)) <= 0.001f)
        m(3, 0) = 0.01f * sign;

    // Turn the target onto the arm's axis: thetaX about X, then thetaY
    // about Y.
    const float thetaX = std::atan2(m(3, 1), m(3, 2));
    // After this turn the target has y = 0 and z >= 0, so thetaY spans only a half turn of one
    // sign. The auto twist below counts on that range.
    UT_Matrix4 a = m * rx(thetaX);
    const float thetaY = positive ? -std::atan2(a(3, 2), a(3, 0)) : std::atan2(a(3, 2), -a(3, 0));
    a = a * ry(-thetaY);
    // The distance from shoulder to target. The nudge above keeps it from being 0, and the law of
    // cosines divides by it.
    const float d = std::fabs(a(3, 0));

    // The elbow by the law of cosines; out of reach the target is pulled
    // in along its line, nearer than |humerus - ulna| the elbow folds.
    const float h = len.humerus, u = len.ulna;
    float offset = 0.0f, elbowAngle = 0.0f;
    if (d > len.reach) {
        const float k = len.reach / d;
        for (int j = 0; j < 3; j++)
            m(3, j) *= k;
    } else if (std::fabs(h - u) > d) {
        // When the ulna is the longer bone, the upper arm points away from the target, so that the
        // forearm folded back over the shoulder still ends on the target's side.
        elbowAngle = thePi;
        offset = u > h ? -thePi : 0.0f;
    } else {
        // c1 is the cosine of the angle at the shoulder, c2 that of the angle inside the elbow.
        // With h = u = d = 1 both are 0.5: offset is 60 degrees and elbowAngle is 60 - 180 = -120
        // degrees.
        float c1 = (h * h + d * d - u * u) / (2 * h * d);
        float c2 = (u * u + h * h - d * d) / (2 * u * h);
        // Rounding can push a cosine slightly past 1, where acos gives not a number, so values
        // that close to an end are snapped to it.
        c1 = c1 > 0.99999f ? 1.0f : c1 < -0.99999f ? -1.0f : c1;
        c2 = c2 > 0.99999f ? 1.0f : c2 < -0.99999f ? -1.0f : c2;
        offset = std::acos(c1);
        const bool flipElbow = (parms.flags & GU_ARM_FLIP_ELBOW) != 0;
        // The test is inverted for the negative arm because the same rotation about Y moves a
        // point on negative X the other way in Z. The same flag thus sends the elbow to the same Z
        // side on both arms.
        const bool flip = positive ? flipElbow : !flipElbow;
        if (flip) {
            offset = -offset;
            elbowAngle = thePi - std::acos(c2);
        } else {
            elbowAngle = std::acos(c2) - thePi;
        }
    }

    // The upper arm.
    UT_Matrix4 ua = ry(offset) * rx(parms.elbowTwist * theDegrees);
    if (parms.flags & GU_ARM_AUTO_TWIST) {
        // s is 0 for a target straight along the arm, 1 at a right angle and 2 straight behind, so
        // wY peaks at 1 for a right angle. There, thetaX = pi/2 gives q = 0, g = 1 and a roll of
        // -pi/2, while thetaX = -pi/2 gives no roll. At wY = 0 the roll is -pi/2 whatever thetaX
        // is.
        const float s = -thetaY * 2 / thePi * sign;
        const float wY = 1 - std::fabs(1 - s);
        const float q = 1 - std::fabs(thetaX) * 2 / thePi;
        const float g = thetaX > 0 ? 1 - std::fabs(q) : std::fabs(q) - 1;
        const float t1 = g * wY > 0 ? -(thePi / 2) * g * wY : 0.0f;
        // Like elbowTwist, this roll comes before the turn towards the target, so it swings the
        // elbow around the shoulder-target line and leaves the wrist where it was.
        ua = ua * rx(t1 - (1 - wY + q * wY) * thePi / 2);
    }
    ua = ua * rx(thetaX) * ry(thetaY) * rx(-thetaX);

    // Shoulder pitch, yaw and twist.
    UT_Matrix4 b = translation(sign, 0, 0) * ua;
    // Row 3 of b is the upper arm's direction, a unit step along the arm carried through ua. Pitch
    // turns it into the XZ plane and yaw then turns it onto the arm's axis.
    const float pitch = -std::atan2(b(3, 1), b(3, 2));
    b = b * rx(-pitch);
    const float yaw = positive ? -std::atan2(b(3, 2), b(3, 0)) : std::atan2(b(3, 2), -b(3, 0));
    const UT_Matrix4 c = translation(0, 0, 1) * ua * rx(-pitch) * ry(-yaw);
    float rho = -std::atan2(c(3, 1), c(3, 2)) + pitch;
    // Both terms of rho lie within pi of zero, so their sum is within 2 pi and a single turn is
    // enough to bring it back.
    if (rho <= -thePi)
        rho += 2 * thePi;
    if (rho >= thePi)
        rho -= 2 * thePi;

    // The forearm turns about the elbow's rest point.
    const float e = sign * h;
    const UT_Matrix4 fa = translation(-e, 0, 0) * ry(elbowAngle) * translation(e, 0, 0) * ua;

    // The hand.
    float hand[3];
    if (parms.flags & GU_ARM_ROTATE_HAND) {
        // The hand's angles are measured relative to the forearm, so the forearm's rotation is
        // divided out of the affector's. If it cannot be inverted, the hand stays in line with the
        // forearm.
        UT_Matrix3 inverse;
        hand[0] = hand[1] = hand[2] = 0.0f;
        if (UT_Matrix3(fa).invert(inverse) == 0)
            extractXyz(UT_Matrix3(m) * inverse, hand);
    } else {
        for (int j = 0; j < 3; j++)
            hand[j] = parms.affectorAngles[j] * theDegrees;
    }
    // The X angle is folded by pi, not 2 pi, as saved arms were posed.
    if (hand[0] > thePi)
        hand[0] -= thePi;
    else if (hand[0] < -thePi)
        hand[0] += thePi;

    // A fold by pi changes the pose itself: an X angle of 200 degrees arrives here as 20.
    const UT_Matrix4 handRot = rx(hand[0]) * ry(hand[1]) * rz(hand[2]);
    const float w = sign * len.reach;
    // Without GU_ARM_ROTATE_HAND the affector gives only the position, so m is rebuilt from the
    // hand's angles and the forearm. The world angles and wrist position reported below are read
    // from m and must follow this step.
    if (!(parms.flags & GU_ARM_ROTATE_HAND))
        m = handRot * translation(w, 0, 0) * fa;
    float world[3];
    extractXyz(UT_Matrix3(m), world);

    pose.upper = ua;
    pose.fore = fa;
    // The hand turns about the wrist's rest point at distance reach, so its sections go there and
    // back around handRot.
    pose.hand = translation(-w, 0, 0) * handRot * translation(w, 0, 0) * fa;
    pose.pitch = pitch;
    pose.yaw = yaw;
    pose.rho = rho;
    pose.elbowAngle = elbowAngle;
    for (int j = 0; j < 3; j++)
        pose.handAngles[j] = hand[j];
    // The joint weights fade the shaping in with the bend: an elbow at 90 degrees gets half of its
    // offset and scale, a straight one gets none.
    pose.elbowW = std::fabs(elbowAngle) / thePi;
    pose.wristW = std::fabs(hand[2]) / thePi;
    const float s2 = -yaw * 2 / thePi * sign;
    // This weight peaks at a right angle: a yaw of an eighth of a turn gives 0.5, a quarter turn
    // 1, and a half turn 0 again.
    pose.shoulderW = 1 - std::fabs(1 - s2);

    float *r = result.values;
    for (int j = 0; j < 3; j++) {
        r[GU_ARM_HAND_RX + j] = hand[j];
        r[GU_ARM_HAND_WORLD_RX + j] = world[j];
        r[GU_ARM_WRIST_X + j] = m(3, j);
    }
    r[GU_ARM_SHOULDER_PITCH] = pitch;
    r[GU_ARM_SHOULDER_YAW] = yaw;
    // The roll about the upper arm's own axis, the first factor when upper is split into twist,
    // yaw and pitch.
    r[GU_ARM_SHOULDER_TWIST] = rho - pitch;
    r[GU_ARM_ELBOW_ANGLE] = elbowAngle;
}

// Transforms the primitive in its own frame and its centre point, w
// included, by m.
void place(GEO_Primitive *prim, const UT_Matrix4 &m)
{
    prim->transform(m);
    if (GEO_Point *pt = prim->getVertex(0).getPt())
        pt->setPos(pt->getPos() * m);
}

void pose(GEO_Primitive *prim, const Section &s, const GU_ArmParms &parms, const ArmPose &p)
{
    const GEO_Point *centre = prim->getVertex(0).getPt();
    // The centre's rest position has to be read before the first place call, which moves the
    // point; the elbow and wrist cases use it as their pivot.
    const float x = centre ? centre->getPos().x() : 0.0f;
    const int k = s.slot;
    const float *hand = p.handAngles;
    switch (s.kind) {
    case ARM_SHOULDER: {
        // The shaping happens between undoing and redoing the pitch, so offsets and scale act in
        // the plane of the yaw. A scale of 1.4 at weight 0.5 stretches Z by 1.2. The yaw share
        // grows from 0 at the clavicle to 1 where the humerus begins.
        const float wt = p.shoulderW;
        place(prim, rx(-p.pitch) *
                        translation(wt * parms.shoulderXOffset[k], 0,
                                    wt * parms.shoulderZOffset[k]) *
                        scaling(1, 1, 1 + (parms.shoulderScale[k] - 1) * wt) *
                        ry(s.a * p.yaw) * rx(p.pitch));
        break;
    }
    case ARM_HUMERUS:
        // The twist is spread along the bone by b. At b = 0 this equals the last shoulder
        // section's rotation, and near b = 1 it approaches upper, which the elbow starts from, so
        // the skin has no sudden turn at either end.
        place(prim, rx(s.b * p.rho) * rx(-p.pitch) * ry(p.yaw) * rx(p.pitch));
        break;
    case ARM_ELBOW: {
        const float wt = p.elbowW;
        place(prim, translation(-x, 0, 0) *
                        translation(wt * parms.elbowXOffset[k], 0, wt * parms.elbowZOffset[k]) *
                        scaling(1, 1, 1 + (parms.elbowScale[k] - 1) * wt) *
                        ry(s.a * p.elbowAngle) * translation(x, 0, 0));
        // The five shares give an even bend. For an elbow of -120 degrees the first three sections
        // turn about -20, -40 and -60; the last two turn back by 40 and 20 from the forearm's
        // -120, ending near -80 and -100.
        place(prim, s.a > 0 ? p.upper : p.fore);
        break;
    }
    case ARM_ULNA:
        // The hand's X rotation is spread along the forearm in the same way, so the wrist sections
        // can start with all of it.
        place(prim, rx(s.b * hand[0]));
        place(prim, p.fore);
        break;
    case ARM_WRIST: {
        const float wt = p.wristW;
        // The far sections are later placed by the hand's matrix, which contains the full X, Y and
        // Z turns. The negative shares in reverse order unwind part of Y and Z, and the closing
        // rx(-hand[0]) keeps the X turn from being applied twice.
        const UT_Matrix4 r = s.a > 0 ? rx(hand[0]) * ry(s.a * hand[1]) * rz(s.a * hand[2])
                                     : rx(hand[0]) * rz(s.a * hand[2]) * ry(s.a * hand[1]) *
                                           rx(-hand[0]);
        place(prim, translation(-x, 0, 0) *
                        translation(wt * parms.wristXOffset[k], 0, wt * parms.wristZOffset[k]) *
                        scaling(1, 1 + (parms.wristScale[k] - 1) * wt, 1) * r *
                        translation(x, 0, 0));
        place(prim, s.a > 0 ? p.fore : p.hand);
        break;
    }
    case ARM_HAND:
        place(prim, p.hand);
        break;
    default:
        break; // the clavicle stays where it was built
    }
}

} // namespace

GEO_Primitive *GU_Detail::armCaptureTube(float centreX, float radiusY, float radiusZ, float top,
                                         float bottom, int kind)
{
    GEO_Point *centre = appendPoint();
    if (!centre)
        return nullptr;
    centre->setPos(UT_Vector4(centreX, 0, 0, 1));
    GU_TubeParms parms;
    parms.detail = this;
    parms.centrePoint = centre;
    // A tube 0.0001 long across X; its true extents live in "tubeCapt".
    parms.transform = rz(-thePi / 2).scale(0.0001f, radiusY, radiusZ, 1.0f);
    GEO_Primitive *tube = GU_PrimTube::build(parms, GU_CapParms(), int(GEOPRIMTUBE));
    if (!tube)
        return nullptr;
    // The extents are counted in tube lengths of 0.0001, so a reach of 0.08 is stored as 800.
    const float capt[6] = {top * 10000.0f, bottom * 10000.0f, 1, 1, 1, 0};
    const float *colour = theColour[kind >= 1 && kind <= 7 ? kind : 0];
    static const float captDefault[6] = {0, 0, 1, 1, 1, 0};
    static const float cdDefault[3] = {1, 1, 1};
    const int captOff =
        addAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, captDefault, GEO_PRIMITIVE_DICT);
    const int cdOff = addAttribute("Cd", 12, GB_ATTRIB_FLOAT, cdDefault, GEO_PRIMITIVE_DICT);
    GB_AttributeData &data = tube->getData();
    if (data.data()) {
        // A negative offset means that the attribute is not there; the tube is still returned,
        // without that value.
        if (captOff >= 0)
            for (int j = 0; j < 6; j++)
                data.floatAt(captOff)[j] = capt[j];
        if (cdOff >= 0)
            for (int j = 0; j < 3; j++)
                data.floatAt(cdOff)[j] = colour[j];
    }
    return tube;
}

// The return value is 0 even when some sections could not be built; the solved angles and wrist
// position go to result.
int GU_Detail::arm(const GU_ArmParms &parms, GU_ArmResult &result)
{
    const ArmLengths len(parms);
    const float boneRadius = parms.boneRadius < 1e-05f ? 1e-05f : parms.boneRadius;
    float x[GU_ARM_SECTIONS], r[GU_ARM_SECTIONS];
    for (int i = 0; i < GU_ARM_SECTIONS; i++) {
        x[i] = len.position(theSections[i]);
        r[i] = theRadiusFactor[theSections[i].kind] * boneRadius;
    }

    // The sections, each remembered with its row: a section that could not
    // be built is skipped when posing rather than shifting the others.
    GEO_Primitive *prims[GU_ARM_SECTIONS] = {};
    if (parms.flags & GU_ARM_CAPTURE_REGIONS) {
        for (int i = 1; i < GU_ARM_SECTIONS; i++) {
            // Each tube reaches back to the previous section and forward to the next. The first
            // has no previous section and uses the forward distance for both.
            const float top = i == 1 ? x[1] - x[0] : x[i - 1] - x[i - 2];
            prims[i - 1] = armCaptureTube(x[i - 1], r[i], r[i], top, x[i] - x[i - 1],
                                          theSections[i - 1].kind);
        }
        const int last = GU_ARM_SECTIONS - 1;
        // The last section has no next one, so the distance back to its neighbour serves at both
        // ends.
        const float span = x[last] - x[last - 1];
        prims[last] = armCaptureTube(x[last], r[last], r[last], span, span,
                                     theSections[last].kind);
    } else {
        for (int i = 0; i < GU_ARM_SECTIONS; i++) {
            GEO_Point *centre = appendPoint();
            if (!centre)
                continue;
            centre->setPos(UT_Vector4(x[i], 0, 0, 1));
            GU_CircleParms circle;
            circle.detail = this;
            circle.centrePoint = centre;
            circle.transform = ry(thePi / 2).scale(1.0f, r[i], r[i], 1.0f);
            prims[i] = GU_PrimCircle::build(circle, int(GEOPRIMCIRCLE));
        }
    }

    // solve reads only the parameters and lengths, never the geometry, so result is filled even if
    // no section was built.
    ArmPose p;
    solve(parms, len, p, result);
    for (int i = 0; i < GU_ARM_SECTIONS; i++)
        if (prims[i])
            pose(prims[i], theSections[i], parms, p);
    return 0;
}
