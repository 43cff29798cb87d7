#include "chop/CHOP_Merge.h"

#include <algorithm>
#include <cmath>
#include <string>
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

PRM_Template *CHOPgetMergeTemplates()
{
    static PRM_Name &alignName = CHOPalignName();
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
            if (isTrackScoped(t))
                list.push_back(t);
        }
    }
    // Of the tracks that share a name, Keep First keeps the earliest and
    // Keep Last the latest, each at its own place. The names are sorted
    // (by name, then place) in a kept order list, so a warm cook makes no
    // heap call.
    if (duplicate == CHOP_DUP_FIRST || duplicate == CHOP_DUP_LAST) {
        std::vector<int> &order = myOrder;
        order.resize(list.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [&list](int a, int b) {
            const int c = list[size_t(a)]->name().compare(list[size_t(b)]->name());
            return c != 0 ? c < 0 : a < b;
        });
        for (size_t i = 0; i < order.size();) {
            size_t j = i + 1;
            while (j < order.size() &&
                   list[size_t(order[i])]->name() == list[size_t(order[j])]->name())
                j++;
            const size_t keep = duplicate == CHOP_DUP_FIRST ? i : j - 1;
            for (size_t k = i; k < j; k++)
                if (k != keep)
                    list[size_t(order[k])] = nullptr;
            i = j;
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
