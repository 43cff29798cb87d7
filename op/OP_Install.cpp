#include "op/OP_Install.h"

#include "op/OP_Commands.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Director.h"
#include "op/OP_ExportTable.h"
#include "op/OP_ExprFunctions.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_Paste.h"
#include "op/OP_RootNetwork.h"
#include "op/OP_TextureCache.h"
#include "prm/PRM_Animated.h"
#include "util/UT_HookList.h"

namespace {

// Inert until the image library lists its formats: dsoinfo lists none.
void inertImageFormats(std::vector<std::pair<std::string, std::string>> &) {}

// Inert until the QEL runtime is built: no plug-in instruction is listed.
void inertQelInstructions(std::vector<OP_QelInstructionInfo> &) {}

// Inert until the QEL runtime is built: no family description is written.
void inertQelContextInfo(char, std::ostream &) {}

// Inert until the image library installs its flush: opupdate flushes
// nothing.
void inertTextureFlush(int) {}

// Inert until a family with colour ramps is built: no node has a ramp.
UT_Ramp *inertRamp(OP_Node *) { return nullptr; }

// Inert until the object family installs its switch: "opset -x" changes
// nothing.
void inertFamilySwitch(OP_Node *, int) {}

// Inert until the channel operator family is built: no source has a clip.
const OP_ExportClip *inertExportClip(OP_Node *, OP_Context &) { return nullptr; }

// Inert until operator plug-ins are wanted: new tables get nothing.
void inertOperatorPlugin(const char *, OP_OperatorTable *) {}

const char *const theFamilyNames[4] = {"objects", "composite networks",
                                       "output drivers", "channel networks"};
const char *const theFamilyUntil[4] = {
    "the object family is installed", "the composite family is built",
    "the output driver family is built", "the channel operator family is built"};

} // namespace

void OPinstall()
{
    OPinitExpressionFunctions();
    PRMsetExportHook(OPexportHook);
    OPsetExportUpdateHook(OPupdateExports);
    for (int k = 0; k < 4; k++)
        OPsetFamilyInstaller((OP_ManagerKind)k, OPinertFamilyInstaller);
    OP_ProjectInfoHooks info;
    info.imageFormats = inertImageFormats;
    info.qelInstructions = inertQelInstructions;
    info.qelContextInfo = inertQelContextInfo;
    OPsetProjectInfoHooks(info);
    OPsetTextureFlushHandler(inertTextureFlush);
    OPsetRampAccessor(inertRamp);
    OPsetFamilySwitchHook(inertFamilySwitch);
    OPsetExportClipFunction(inertExportClip);
    OPsetOperatorPluginHook(inertOperatorPlugin);
    // The stand-in cache of settings serves texcache until the image
    // library installs its cache.
    OPsetTextureCache(nullptr);
    // Back to their own defaults: the desktop's opener and the identity
    // transforms.
    OPsetViewFileHandler(nullptr);
    OPsetTransformProvider(nullptr);
    OPsetCookErrorHandler(nullptr);
}

void OPlistHooks(UT_HookList &list)
{
    list.add("OPsetExportUpdateHook", OPgetExportUpdateHook() != nullptr);
    for (int k = 0; k < 4; k++) {
        OP_FamilyInstaller fn = OPgetFamilyInstaller((OP_ManagerKind)k);
        std::string name = std::string("OPsetFamilyInstaller(") +
                           theFamilyNames[k] + ")";
        list.add(name.c_str(), fn != nullptr, fn == OPinertFamilyInstaller,
                 theFamilyUntil[k]);
    }
    const OP_ProjectInfoHooks &info = OPgetProjectInfoHooks();
    list.add("OPsetProjectInfoHooks(imageFormats)", info.imageFormats != nullptr,
             info.imageFormats == inertImageFormats,
             "the image library lists its formats");
    list.add("OPsetProjectInfoHooks(qelInstructions)",
             info.qelInstructions != nullptr,
             info.qelInstructions == inertQelInstructions,
             "the QEL runtime is built");
    list.add("OPsetProjectInfoHooks(qelContextInfo)",
             info.qelContextInfo != nullptr,
             info.qelContextInfo == inertQelContextInfo,
             "the QEL runtime is built");
    list.add("OPsetViewFileHandler", OPgetViewFileHandler() != nullptr);
    list.add("OPsetCookErrorHandler", true, OPcookErrorHandlerIsInert(),
             "the player shows cook errors in its window");
    OP_TextureFlushFn flush = OPgetTextureFlushHandler();
    list.add("OPsetTextureFlushHandler", flush != nullptr,
             flush == inertTextureFlush, "the image library installs its flush");
    list.add("OPsetTextureCache", true, !OPhasTextureCache(),
             "the image library installs its texture cache");
    OP_RampAccessor ramp = OPgetRampAccessor();
    list.add("OPsetRampAccessor", ramp != nullptr, ramp == inertRamp,
             "a family with colour ramps is built");
    OP_FamilySwitchHook sw = OPgetFamilySwitchHook();
    list.add("OPsetFamilySwitchHook", sw != nullptr, sw == inertFamilySwitch,
             "the object family installs its switch");
    list.add("OPsetTransformProvider", true, OPtransformProviderIsIdentity(),
             "the object family installs its transform provider (identity "
             "until then)");
    OP_ExportClipFn clip = OPgetExportClipFunction();
    list.add("OPsetExportClipFunction", clip != nullptr, clip == inertExportClip,
             "the channel operator family is built");
    OP_OperatorPluginHook plugin = OPgetOperatorPluginHook();
    list.add("OPsetOperatorPluginHook", plugin != nullptr,
             plugin == inertOperatorPlugin, "operator plug-ins are wanted");
}

void OPresetState()
{
    OPsetRootNetwork(nullptr);
    OPsetRootNode(nullptr);
    OPsetRootManager(nullptr);
}

const UT_ModuleHooks OPmoduleHooks = {"op", OPinstall, OPlistHooks, OPresetState};
