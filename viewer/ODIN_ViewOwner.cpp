#include "viewer/ODIN_ViewOwner.h"

#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"

int ODINgetPickedBounds(ODIN_ViewOwner &owner, UT_BoundingBox &box)
{
    std::vector<ODIN_Record> records;
    owner.getRecords(records);
    int used = 0;
    for (const ODIN_Record &r : records) {
        if (!r.object || !r.detail || !r.object->getPicked())
            continue;
        UT_BoundingBox local;
        if (!r.detail->getBBox(&local))
            continue;
        UT_BoundingBox world;
        local.transform(r.matrix, world);
        if (used++ == 0)
            box = world;
        else
            box.enlargeBounds(world);
    }
    if (!used)
        box = UT_BoundingBox(-1, -1, -1, 1, 1, 1);
    return used;
}

void ODIN_NetworkOwner::getRecords(std::vector<ODIN_Record> &out)
{
    out.clear();
    if (!myObjects)
        return;
    OP_Context ctx(myTime);
    for (int i = 0; i < myObjects->nChildren(); i++) {
        OBJ_Node *obj = dynamic_cast<OBJ_Node *>(myObjects->getChild(i));
        if (!obj)
            continue;
        ODIN_Record r;
        r.object = obj;
        const UT_DMatrix4 &m = obj->getWorldTransform(ctx);
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < 4; b++)
                r.matrix(a, b) = float(m(a, b));
        r.detail = dynamic_cast<const GU_Detail *>(obj->getDisplayGeometry(myTime));
        r.displayed = obj->getDisplay();
        out.push_back(r);
    }
}
