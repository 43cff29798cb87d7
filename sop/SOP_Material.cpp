/*
 * Cooks a copy of input 0 and assigns material lists to it pair by pair. For each pair
 * fixMaterialList first brings the stored list to the current form, then the list is read back,
 * its group parsed, the nodes it names cooked and registered as dependencies, and
 * gdp->applyMaterial called. Parameter names are built from a stem and the pair number, so the
 * template, the rewriting and the cook must agree on the same tokens.
 */
#include "sop/SOP_Material.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "gu/GU_Detail.h"
#include "op/OP_Context.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"

namespace {

// The words of a blank-separated material list, each bracket pattern in
// a word expanded into the names it stands for ("m[1-2]" is "m1" and "m2").
std::vector<std::string> materialWords(const char *text)
{
    UT_PatternList words(16);
    const int n = words.expand(text ? text : "", nullptr);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        if (const char *w = words.getName(i))
            out.emplace_back(w);
    return out;
}

bool materialEmpty(const UT_String &s) { return !s.buffer() || !*s.buffer(); }

// Stem "mat" and pair 3 give "mat3", a token declared in SOPgetMaterialTemplates.
std::string materialToken(const char *stem, int pair)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%d", stem, pair);
    return buf;
}

// The data kind a material is cooked for: an image.
const int theMaterialRequest = OP_DATA_IMAGE;

} // namespace

PRM_Template *SOPgetMaterialTemplates()
{
    static PRM_Name names[2 * SOP_MATERIAL_PAIRS] = {
        PRM_Name("grp1", "Group"), PRM_Name("mat1", "Materials"),
        PRM_Name("grp2", "Group"), PRM_Name("mat2", "Materials"),
        PRM_Name("grp3", "Group"), PRM_Name("mat3", "Materials"),
        PRM_Name("grp4", "Group"), PRM_Name("mat4", "Materials"),
        PRM_Name("grp5", "Group"), PRM_Name("mat5", "Materials"),
        PRM_Name("grp6", "Group"), PRM_Name("mat6", "Materials"),
    };
    static PRM_ChoiceList materialMenu(PRM_CHOICELIST_REPLACE, SOPbuildCopMaterialMenu);
    static char compPath[] = "/comp";
    // Export level 7 in the extended type of the material lists.
    const int exported = 7;
    // Pair p sits in slots 2p - 2 and 2p - 1: pair 1 in 0 and 1, pair 6 in 10 and 11, with the
    // terminator in 12. The static array is filled on the first call and returned as it stands
    // afterwards.
    static PRM_Template t[2 * SOP_MATERIAL_PAIRS + 1];
    static bool made = false;
    if (!made) {
        made = true;
        for (int i = 0; i < SOP_MATERIAL_PAIRS; i++) {
            t[2 * i] = PRM_Template(PRM_WORD_STRING, 1, &names[2 * i], nullptr,
                                    &SOPprimGroupMenu());
            t[2 * i + 1] = PRM_Template(PRM_WORD_STRING, exported, 1, &names[2 * i + 1], nullptr,
                                        &materialMenu, nullptr, nullptr, compPath);
        }
        t[2 * SOP_MATERIAL_PAIRS] = PRM_Template();
    }
    return t;
}

SOP_Material::~SOP_Material() {}

int SOP_Material::fixMaterialList(int pair, float t)
{
    const std::string name = materialToken("mat", pair);
    UT_String value;
    // The list as the cook reads it, expanded: a changed list is stored as
    // that plain text, in place of any expression the parameter held.
    evalString(value, name.c_str(), 0, t);
    if (materialEmpty(value))
        return 0;
    bool changed = false;
    std::string list;
    // The list "wood _no_material_ mat/brick" becomes "mat/wood mat/brick". The words of
    // "mat/m[1-2]" already hold a slash, so that list does not count as changed and the parameter
    // keeps its pattern.
    for (const std::string &w : materialWords(value.buffer())) {
        std::string fixed = w;
        if (w == "_no_material_") {
            changed = true;
            continue;
        }
        if (w.find('/') == std::string::npos) {
            fixed = "mat/" + w;
            changed = true;
        }
        if (!list.empty())
            list += " ";
        list += fixed;
    }
    if (!changed)
        return 0;
    const char *parent = getParentName();
    UTerrorStream() << "warning sop material " << (parent ? parent : "") << "/"
                    << (getName().buffer() ? getName().buffer() : "") << " parm changed from \n"
                    << "(" << value.buffer() << ") to (" << list << ") \n";
    // A list made up of dropped words alone is stored empty, and the cook then skips its pair.
    UT_String text;
    text.assign(list.c_str());
    setString(text, name.c_str(), 0, t);
    return 1;
}

int SOP_Material::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    duplicateInput(0, ctx);
    const float t = ctx.time;
    // The assignment loop below may stop before the last pair, so this pass rewrites all the lists
    // whatever the groups turn out to be.
    if (!myFixedOnce) {
        myFixedOnce = true;
        for (int pair = 1; pair <= SOP_MATERIAL_PAIRS; pair++)
            fixMaterialList(pair, t);
    }
    OP_Node *root = getTreeRoot();
    OP_Node *comp = root ? root->findChild("comp") : nullptr;
    bool compact = true;
    for (int pair = 1; pair <= SOP_MATERIAL_PAIRS; pair++) {
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            break;
        // Has to come before the list is read, so that the rewritten text is what gets assigned.
        fixMaterialList(pair, t);
        UT_String materials, pattern;
        evalString(materials, materialToken("mat", pair).c_str(), 0, t);
        if (materialEmpty(materials))
            continue;
        evalString(pattern, materialToken("grp", pair).c_str(), 0, t);
        GB_PrimitiveGroup *group = nullptr;
        if (!materialEmpty(pattern)) {
            group = parsePrimitiveGroups(pattern.buffer());
            if (!group) {
                // A group that matches nothing ("*" on geometry without
                // groups among them) ends the assignment quietly: the
                // pairs before it stay assigned and the geometry draws.
                compact = false;
                break;
            }
        }
        // Without a "comp" network nothing is cooked or depended on, but the list is still
        // assigned below.
        if (comp) {
            for (const std::string &w : materialWords(materials.buffer())) {
                // The part before a colon names the node: "mat/wood:x" looks up "mat/wood" under
                // comp. A word that finds no node gives a warning and still stays in the assigned
                // list, because applyMaterial gets the whole text.
                const std::string path = w.substr(0, w.find(':'));
                OP_Node *material = path.empty() ? nullptr : comp->findNode(path.c_str());
                if (!material) {
                    UTaddWarning("SOP", SOP_ERR_INVALID_SOURCE, w.c_str());
                    continue;
                }
                addExtraInput(material, OP_DEP_DATA);
                addExtraInput(material, OP_DEP_NAME);
                // A copy, so that asking for an image leaves the request in ctx as it was.
                OP_Context request(ctx);
                request.type = theMaterialRequest;
                material->cook(request);
            }
        }
        // A null group here means that the pair has no pattern; a pattern that gave no group has
        // already left the loop.
        gdp->applyMaterial(materials.buffer(), group, 0, ctx.interrupt);
    }
    if (compact)
        gdp->primitiveAttribs().compactIndex("mat");
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
