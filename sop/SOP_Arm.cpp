/*
 * Cooks a jointed arm into the node's own detail and keeps the solved joint values in myState,
 * where getArmState reads them. A cook clears the earlier capture attributes and stashes the
 * earlier geometry, finds the affector's transform and angles, copies the remaining parameters
 * into one GU_ArmParms, and hands that to gdp->arm. The affector comes from the "t" and "r"
 * channels or from an object named in the menu that buildAffectorMenu fills. The parameter names
 * in the templates and in the cook are separate strings that have to agree.
 */
#include "sop/SOP_Arm.h"

#include <cstring>
#include <string>
#include <vector>

#include "gu/GU_Detail.h"
#include "math/UT_Matrix4.h"
#include "op/OP_Network.h"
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
#include "util/UT_String.h"

namespace {

// The affector value that takes the transform from "t" and "r".
const char *const theUseChannels = "useend";

} // namespace

// Fills the caller's array of max entries and keeps one of them back for the blank entry that ends
// the list. With max 2, the channel entry goes to index 0 and the blank one to index 1, and no
// separator or object is added.
void SOP_Arm::buildAffectorMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max <= 0)
        return;
    int n = 0;
    const char *fixed[][2] = {{theUseChannels, "Use Channels Below"},
                              {"_separator_", "_separator_"}};
    for (auto &f : fixed)
        if (n < max - 1) {
            items[n].setToken(f[0]);
            items[n++].setLabel(f[1]);
        }
    // Ends the list here in case there is no "obj" network or no room. When there is one,
    // OPbuildChildMenu is given the same index n and goes on from this entry.
    items[n] = PRM_Name();
    OP_Node *root = OPgetRootNode();
    OP_Node *objects = root ? root->findChild("obj") : nullptr;
    if (objects && objects->isNetwork() && n < max - 1)
        OPbuildChildMenu(static_cast<OP_Network *>(objects), items, max, nullptr, n, nullptr);
}

// Builds the list on the first call and returns the same storage on later ones. The templates hold
// pointers to the names, defaults and menus, so all of those are static too.
PRM_Template *SOPgetArmTemplates()
{
    // Each number is how many of the following parameters a page takes, so adding or moving a
    // parameter means changing the count here. "Transforms" counts 1 because its single entry is
    // the nested switcher, whose own three pages take the 15 slot parameters.
    static PRM_Default pages[] = {PRM_Default(7, "Arm"), PRM_Default(7, "Lengths"),
                                  PRM_Default(1, "Transforms"),
                                  PRM_Default(4, "End Affector")};
    static PRM_Name captName("capttype", "Capture Type");
    static PRM_Name captItems[] = {PRM_Name("ellipses", "Ellipses"),
                                   PRM_Name("cregions", "Capture Regions"), PRM_Name()};
    static PRM_ChoiceList captMenu(PRM_CHOICELIST_SINGLE, captItems);
    static PRM_Name axisName("axis", "Arm Axis");
    static PRM_Name axisItems[] = {PRM_Name("posx", "+ X"), PRM_Name("negx", "- X"),
                                   PRM_Name()};
    static PRM_ChoiceList axisMenu(PRM_CHOICELIST_SINGLE, axisItems);
    static PRM_Name radName("bonerad", "Radius");
    static PRM_Name rotateHandName("rotatehand", "Rotate Hand");
    static PRM_Name autoElbowName("autoelbow", "Auto Elbow Twist");
    static PRM_Name twistName("elbowtwist", "Elbow Twist");
    static PRM_Name flipName("flipelbow", "Flip Elbow");
    static PRM_Name clavName("clavlength", "Clavicle");
    // "Humerous" as saved dialogs and panels show it.
    static PRM_Name humName("humlength", "Humerous");
    static PRM_Name ulnaName("ulnalength", "Ulna");
    static PRM_Name handName("handlength", "Hand");
    static PRM_Name shoulderName("shoulder", "Shoulder Joint");
    static PRM_Name elbowName("elbow", "Elbow Joint");
    static PRM_Name wristName("wrist", "Wrist Joint");
    static PRM_Name xformsName("xforms", "Transforms");
    static PRM_Default xformPages[] = {PRM_Default(5, "Shoulder"), PRM_Default(5, "Elbow"),
                                       PRM_Default(5, "Wrist")};
    static PRM_Name affectorName("affector", "Affector Object");
    static PRM_ChoiceList affectorMenu(PRM_CHOICELIST_SINGLE, &SOP_Arm::buildAffectorMenu);
    // The same constant serves as menu token, default and the string the cook compares with, so a
    // new node starts on its own channels.
    static PRM_Default affectorDefault(0, theUseChannels);
    static PRM_Default fifth(0.2f);
    static PRM_Default rDefaults[] = {PRM_Default(0), PRM_Default(45), PRM_Default(0)};
    static PRM_Default sDefaults[] = {PRM_Default(0.5f), PRM_Default(0.5f), PRM_Default(0.5f)};
    // Shoulder 1 .. Wrist 5: tokens and labels kept alive with the names.
    static std::vector<std::string> slotText;
    // Both vectors are declared before t because the initializer of t fills them.
    static std::vector<PRM_Name> slotNames;
    static std::vector<PRM_Template> t = [&] {
        const char *joints[][2] = {{"shoulder", "Shoulder"}, {"elbow", "Elbow"},
                                   {"wrist", "Wrist"}};
        // The first pass gives "shoulder1t" with the label "Shoulder 1", the last "wrist5t" with
        // "Wrist 5". Tokens sit at even indices and labels at odd ones.
        for (auto &j : joints)
            for (int k = 1; k <= 5; k++) {
                slotText.push_back(std::string(j[0]) + std::to_string(k) + "t");
                slotText.push_back(std::string(j[1]) + " " + std::to_string(k));
            }
        // A separate loop, run once slotText is complete: a push_back that grows the vector moves
        // its strings and would leave earlier c_str() pointers dangling.
        for (size_t i = 0; i < slotText.size(); i += 2)
            slotNames.emplace_back(slotText[i].c_str(), slotText[i + 1].c_str());
        std::vector<PRM_Template> all = {
            PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, pages),
            PRM_Template(PRM_WORD_MENU, 1, &captName, PRMzeroDefaults, &captMenu),
            PRM_Template(PRM_WORD_MENU, 1, &axisName, PRMzeroDefaults, &axisMenu),
            PRM_Template(PRM_WORD_FLOAT, 1, &radName, PRMpointOneDefaults),
            PRM_Template(PRM_WORD_INT, 1, &rotateHandName, PRMzeroDefaults, nullptr, &PRMrange23),
            PRM_Template(PRM_WORD_INT, 1, &autoElbowName, PRMzeroDefaults, nullptr, &PRMrange23),
            PRM_Template(PRM_WORD_ANGLE, 1, &twistName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &flipName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &clavName, &fifth),
            PRM_Template(PRM_WORD_FLOAT, 1, &humName, PRMoneDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &ulnaName, PRMoneDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &handName, PRMhalfDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &shoulderName, &fifth),
            PRM_Template(PRM_WORD_FLOAT, 1, &elbowName, &fifth),
            PRM_Template(PRM_WORD_FLOAT, 1, &wristName, &fifth),
            PRM_Template(PRM_WORD_SWITCHER, 3, &xformsName, xformPages)};
        // The addresses of the names are taken after the last emplace_back for the same reason.
        // The 15 slots must directly follow the "xforms" switcher, whose pages count them off in
        // fives.
        for (PRM_Name &name : slotNames)
            all.push_back(PRM_Template(PRM_WORD_XYZ, 3, &name, PRMzAxisDefaults));
        all.push_back(PRM_Template(PRM_WORD_STRING, 1, &affectorName, &affectorDefault,
                                   &affectorMenu));
        all.push_back(PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMxAxisDefaults));
        all.push_back(PRM_Template(PRM_WORD_XYZ, 3, &PRMrName, rDefaults));
        all.push_back(PRM_Template(PRM_WORD_XYZ, 3, &PRMsName, sDefaults));
        all.push_back(PRM_Template());
        return all;
    }();
    return t.data();
}

SOP_Arm::~SOP_Arm() {}

// Tries getObjectSop first and falls back to reading the object itself. On false, xform and angles
// may already have been written to, so the caller resets both.
bool SOP_Arm::affectorFromObject(const char *name, OP_Context &ctx, UT_Matrix4 &xform,
                                 float angles[3])
{
    if (getObjectSop(name, ctx, &xform, &angles[0], &angles[1], &angles[2]))
        return true;
    // An object that shows no geometry (a null, the usual affector) still
    // places the hand: its transform is read the same way.
    OP_Network *objects = SOPgetObjectNetwork(this);
    // A null or empty name is not looked up and ends in false, as does a name the object network
    // does not have.
    OP_Node *object = objects && name && *name ? objects->findChild(name) : nullptr;
    OP_Node *own = getFamilyRoot();
    if (!object || !own)
        return false;
    // The dependencies are registered before the object is cooked, so they are in place even if
    // the transform then cannot be had. The name counts as well as the data, because the object is
    // found by its name.
    addExtraInput(object, OP_DEP_DATA);
    addExtraInput(object, OP_DEP_NAME);
    // The transform is relative to this node's own object, so a move of that object matters as
    // well. When both are the same object, the dependency was added above.
    if (own != object)
        addExtraInput(own, OP_DEP_DATA);
    // The object is cooked at this context before its transform is read, so that the transform
    // belongs to the current time.
    object->cook(ctx);
    if (!object->getRelativeTransform(own, xform, ctx))
        return false;
    object->getRotationAngles(ctx.time, angles[0], angles[1], angles[2]);
    return true;
}

int SOP_Arm::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    GU_ArmParms parms;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // The capture attributes of an earlier cook go with its sections.
    gdp->destroyAttribute("tubeCapt", 24, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
    gdp->destroyDiffuseAttribute(GEO_PRIMITIVE_DICT);
    // Puts the previous geometry aside while the new arm is built; destroyStashed near the end
    // drops what was not taken up again.
    gdp->stashAll();

    UT_String affector;
    evalString(affector, "affector", 0, t);
    // Only the menu's channel entry takes the transform from "t" and "r";
    // any other name, the empty one too, is looked up as an object.
    const bool useChannels =
        affector.buffer() && std::strcmp(affector.buffer(), theUseChannels) == 0;
    if (!useChannels) {
        // Another object's transform; identity and no rotation when it
        // cannot be had.
        float angles[3] = {0, 0, 0};
        // The matrix and the angles are reset together, so the solver does not see one from the
        // object and the other from the fallback.
        if (!affectorFromObject(affector.buffer(), ctx, parms.affector, angles)) {
            parms.affector.identity();
            angles[0] = angles[1] = angles[2] = 0.0f;
        }
        for (int j = 0; j < 3; j++)
            parms.affectorAngles[j] = angles[j];
    } else {
        float tr[3], rot[3];
        for (int j = 0; j < 3; j++) {
            tr[j] = evalFloat("t", j, t);
            rot[j] = evalFloat("r", j, t);
            // The angles are passed on beside the matrix, so both branches have to fill
            // affectorAngles as well as affector.
            parms.affectorAngles[j] = rot[j];
        }
        // Scale-rotate-translate with rotations X, Y, Z: menu index 0 of
        // the transform-order menu, 0 of the rotation-order menu.
        OPbuildXform(0, 0, tr[0], tr[1], tr[2], rot[0], rot[1], rot[2], 1.0f, 1.0f, 1.0f,
                     0.0f, 0.0f, 0.0f, parms.affector);
    }

    // The axis, elbow flip and capture type are evaluated at time 0, so animating them has no
    // effect. The auto twist and hand rotation are evaluated at the cook's time.
    if (evalInt("axis", 0, 0.0f) == 0)
        parms.flags |= GU_ARM_POSITIVE_X;
    if (evalInt("autoelbow", 0, t) == 1)
        parms.flags |= GU_ARM_AUTO_TWIST;
    if (evalInt("flipelbow", 0, 0.0f) == 1)
        parms.flags |= GU_ARM_FLIP_ELBOW;
    if (evalInt("rotatehand", 0, t) == 1)
        parms.flags |= GU_ARM_ROTATE_HAND;
    // Menu index 0 is the ellipses and index 1 the capture regions, so the low bit is the choice.
    if (evalInt("capttype", 0, 0.0f) & 1)
        parms.flags |= GU_ARM_CAPTURE_REGIONS;
    parms.elbowTwist = evalFloat("elbowtwist", 0, t);
    parms.boneRadius = evalFloat("bonerad", 0, t);
    parms.clavicleLength = evalFloat("clavlength", 0, t);
    parms.humerusLength = evalFloat("humlength", 0, t);
    parms.ulnaLength = evalFloat("ulnalength", 0, t);
    parms.handLength = evalFloat("handlength", 0, t);
    parms.shoulderJoint = evalFloat("shoulder", 0, t);
    parms.elbowJoint = evalFloat("elbow", 0, t);
    parms.wristJoint = evalFloat("wrist", 0, t);
    // Pairs each joint's token prefix with its three arrays in parms, so that one loop reads all
    // the slots.
    struct Slots {
        const char *prefix;
        float *x, *z, *scale;
    } joints[] = {{"shoulder", parms.shoulderXOffset, parms.shoulderZOffset, parms.shoulderScale},
                  {"elbow", parms.elbowXOffset, parms.elbowZOffset, parms.elbowScale},
                  {"wrist", parms.wristXOffset, parms.wristZOffset, parms.wristScale}};
    for (const Slots &j : joints)
        for (int k = 0; k < GU_ARM_SLOTS; k++) {
            // Must spell the tokens as the templates do: slot index 0 of the elbow reads
            // "elbow1t". The three components are the X offset, the Z offset and the scale, in
            // that order.
            const std::string token = j.prefix + std::to_string(k + 1) + "t";
            j.x[k] = evalFloat(token.c_str(), 0, t);
            j.z[k] = evalFloat(token.c_str(), 1, t);
            j.scale[k] = evalFloat(token.c_str(), 2, t);
        }

    // Brings in errors raised while the parameters were evaluated. With an error the solver is not
    // run, and myState keeps the values of the last cook that reached it.
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
        gdp->arm(parms, myState);
    gdp->destroyStashed();
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
