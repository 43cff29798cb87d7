/*
 * Registers a fixed table of channel operator types, once until the flag is reset. Rows without a
 * constructor or templates fall back to CHOP_Placeholder and an empty parameter list. The same
 * rows supply the list of type names, so the two cannot drift apart.
 */
#include "chop/CHOP_PlayerPack.h"

#include <vector>

#include "chop/CHOP_Handle.h"
#include "chop/CHOP_Image.h"
#include "chop/CHOP_InverseKin.h"
#include "chop/CHOP_Joystick.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Placeholder.h"
#include "chop/CHOP_Puppet.h"
#include "chop/CHOP_Tablet.h"
#include "chop/CHOP_VoiceSync.h"
#include "chop/CHOP_WinAmp.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"

namespace {

// Gives each operator class a plain function that fits the constructor column; the caller receives
// a new node.
template <typename T>
OP_Node *constructPlayerOp(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new T(net, name, type);
}

PRM_Template *playerPlaceholderTemplates()
{
    static PRM_Template *t = CHOPbuildTemplates({}, {});
    return t;
}

struct PlayerRow {
    const char *name;
    const char *label;
    int minInputs;
    int maxInputs;
    unsigned flags;
    OP_Constructor ctor;
    PRM_Template *(*templates)();
};

// Built on first use and kept, so pointers into the rows stay valid.
const std::vector<PlayerRow> &playerRows()
{
    static const std::vector<PlayerRow> all = {
        {"handle", "Handle", 0, 1, 2u, constructPlayerOp<CHOP_Handle>, CHOPgetHandleTemplates},
        {"image", "Image", 0, 1, 2u, constructPlayerOp<CHOP_Image>, CHOPgetImageTemplates},
        {"inversekin", "Inverse Kin", 0, 0, 2u, constructPlayerOp<CHOP_InverseKin>,
         CHOPgetInverseKinTemplates},
        {"puppet", "Puppet", 0, 0, 2u, constructPlayerOp<CHOP_Puppet>, CHOPgetPuppetTemplates},
        {"tablet", "Tablet", 0, 0, 2u, constructPlayerOp<CHOP_Tablet>, CHOPgetTabletTemplates},
        {"voicesync", "Voice Sync", 1, 3, 0u, constructPlayerOp<CHOP_VoiceSync>, CHOPgetVoiceSyncTemplates},
        {"winamp", "WinAmp", 0, 0, 2u, constructPlayerOp<CHOP_WinAmp>, CHOPgetWinAmpTemplates},
        {"viewer", "Viewer Panel", 0, 9999, 2u, nullptr, nullptr},
        {"joystick", "Joystick", 0, 0, 2u, constructPlayerOp<CHOP_Joystick>, CHOPgetJoystickTemplates},
    };
    return all;
}

// 1 until the pack ran once.
int thePlayerPackNotInstalled = 1;

} // namespace

void CHOPinstallPlayerOperators(OP_OperatorTable *table)
{
    if (!thePlayerPackNotInstalled)
        return;
    // Set before the table is checked, so a call with a null table also uses up the single run.
    thePlayerPackNotInstalled = 0;
    if (!table)
        return;
    for (const PlayerRow &r : playerRows()) {
        auto *type = new OP_OperatorType(
            r.name, r.label, r.ctor ? r.ctor : constructPlayerOp<CHOP_Placeholder>,
            r.templates ? r.templates() : playerPlaceholderTemplates(), r.minInputs, r.maxInputs,
            nullptr, r.flags);
        // A refused type is still owned here and has to be deleted; an accepted one is left to the
        // table.
        if (!table->addOperator(type))
            delete type;
    }
}

// Ends with a null pointer and lists every row, whether or not the pack was installed.
const char *const *CHOPgetPlayerTypes()
{
    static const std::vector<const char *> names = [] {
        std::vector<const char *> v;
        for (const PlayerRow &r : playerRows())
            v.push_back(r.name);
        v.push_back(nullptr);
        return v;
    }();
    return names.data();
}

// Lets the next install call run again; types already registered are not removed.
void CHOPresetPlayerPackForTest() { thePlayerPackNotInstalled = 1; }
