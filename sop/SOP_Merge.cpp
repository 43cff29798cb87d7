/*
 * Cooks two operators: one appends the geometry of its inputs to its own detail, holding each
 * input's lock just for the time of its copy; the other shows its input's detail through a
 * borrowed pointer and has a detail of its own while there is nothing to show.
 */
#include "sop/SOP_Merge.h"

#include "gu/GU_Detail.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

PRM_Template *SOPgetEmptyTemplates()
{
    static PRM_Template t[] = {PRM_Template()};
    return t;
}

int SOP_Merge::cookGeometry(OP_Context &ctx)
{
    GU_Detail empty;
    int merged = 0;
    for (int i = 0; i < nInputs(); i++) {
        if (!lockInput(i, ctx))
            break;
        if (GU_Detail *in = inputGeo(i, ctx)) {
            // Counts geometry, not slots: if input 0 holds another kind of data, input 1 is the
            // one copied with mode 1.
            merged++;
            // The first input sets the attribute layout; later ones are
            // appended. Element objects of the last cook are reused.
            gdp->GEO_Detail::copy(*in, merged == 1 ? 1 : 2);
        }
        unlockInput(i);
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR && merged > 0)
        gdp->GEO_Detail::copy(empty, 3);
    else
        gdp->stashAll();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int SOP_Null::cookGeometry(OP_Context &ctx)
{
    OP_Node *in = getInput(0);
    if (!in || in->getDataKind() != OP_DATA_GEOMETRY) {
        if (isBorrowed())
            newOutputDetail();
        else
            gdp->clear();
    } else {
        SOP_Node *src = static_cast<SOP_Node *>(in);
        GU_Detail *shown = src->getCookedGeo(ctx, 0);
        if (shown)
            borrowDetail(shown);
        else if (isBorrowed())
            newOutputDetail();
        else
            gdp->clear();
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

void SOP_Null::inputChanged(int index)
{
    if (index <= 0 && isBorrowed()) {
        // The cache holds the borrowed pointer too, so it is emptied before the detail is let go.
        getMainCache().clear();
        newOutputDetail();
    }
    SOP_Node::inputChanged(index);
}
