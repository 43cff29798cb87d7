#include "chop/CHOP_Merge.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipMerge.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_KeyedHash.h"

PRM_Template *CHOPgetMergeTemplates()
{
    static PRM_Name alignName("align", "Align");
    static PRM_Name dupName("duplicate", "Duplicate Names");
    static PRM_Name dupItems[] = {PRM_Name("unique", "Make Unique"),
                                  PRM_Name("first", "Keep First"),
                                  PRM_Name("last", "Keep Last"), PRM_Name()};
    static PRM_ChoiceList dupMenu(PRM_CHOICELIST_SINGLE, dupItems);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Merge", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &alignName, PRMzeroDefaults, &CHOPalignMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &dupName, PRMzeroDefaults, &dupMenu)});
    return t;
}

CHOP_Merge::CHOP_Merge(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("align") : -1;
}

int CHOP_Merge::cookMyChop(OP_Context &ctx)
{
    destroyClip();
    const float rate = getOutputRate();
    // The menus of this operator are read at time 1, as saved projects
    // expect.
    const int duplicate = evalInt(myBase + 1, 0, 1.0f);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    // The merge runs under one operation of the cook's interrupt; refused,
    // the output stays empty.
    UT_Interrupt *boss = ctx.interrupt;
    if (!boss || boss->opStart("Merging Channels"))
        mergeInputs(ctx, rate, duplicate);
    if (boss)
        boss->opEnd();
    return severity();
}

void CHOP_Merge::mergeInputs(OP_Context &ctx, float rate, int duplicate)
{
    std::vector<const CL_Track *> &list = myList;
    std::unordered_map<std::string, size_t, UT_KeyedStringHasher> seen;
    std::vector<CL_Clip *> &inputs = myInputs;
    list.clear();
    inputs.clear();
    for (int i = 0; i < nInputs(); i++) {
        CL_Clip *clip = getInputClip(i, ctx);
        if (!clip)
            continue;
        inputs.push_back(clip);
        for (int k = 0; k < clip->getNumTracks(); k++) {
            const CL_Track *t = clip->getTrack(k);
            if (!isTrackScoped(t))
                continue;
            if (duplicate == CHOP_DUP_FIRST) {
                if (seen.emplace(t->name(), list.size()).second)
                    list.push_back(t);
            } else if (duplicate == CHOP_DUP_LAST) {
                auto it = seen.find(t->name());
                if (it != seen.end()) {
                    list[it->second] = nullptr;
                    it->second = list.size();
                } else {
                    seen.emplace(t->name(), list.size());
                }
                list.push_back(t);
            } else {
                list.push_back(t);
            }
        }
    }
    std::vector<const CL_Track *> &kept = myKept;
    kept.clear();
    for (const CL_Track *t : list)
        if (t)
            kept.push_back(t);
    const int align = evalInt(myBase, 0, 1.0f);
    CL_ClipMerge &merge = myMerge;
    if (!kept.empty() &&
        !merge.merge(kept, *myClip, align, rate, ctx.time, nullptr, nullptr,
                     CHOP_SAMPLE_BUDGET, ctx.interrupt)) {
        if (rate < -1e-5f || rate > 1e-5f)
            checkSampleBudget(HUGE_VAL, 1);
    }
    // The triples of every input whose three channels came through, not
    // only the last input's.
    myClip->clearRotations();
    for (CL_Clip *in : inputs)
        myClip->addRotationsByName(*in);
}
