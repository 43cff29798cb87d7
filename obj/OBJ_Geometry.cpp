#include "obj/OBJ_Geometry.h"

#include <cstring>

#include "op/OP_RootNetwork.h"

OBJ_Geometry::OBJ_Geometry(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : OBJ_Node(parent, name, type)
{
}

OBJ_Geometry::~OBJ_Geometry() = default;

int *OBJ_Geometry::getParmIndexCache() const
{
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

OP_Node *OBJ_Geometry::getMaterial(float)
{
    if (myHasMaterial == 0)
        return nullptr;
    UT_String path;
    evalString(path, "material", slot(OBJ_I_MATERIAL), 0, 0.0f, 1);
    const char *p = path.buffer();
    myHasMaterial = (p && *p && strcmp(p, "_no_mATERIAL_") != 0) ? 1 : 0;
    if (myHasMaterial != 1)
        return nullptr;
    OP_RootNetwork *root = OPgetRootNetwork();
    OP_Node *comp = root ? root->findChild("comp") : nullptr;
    return comp ? comp->findNode(p) : nullptr;
}

int OBJ_Geometry::isLitBy(OBJ_Node *light, float time)
{
    if (!light || !(light->getObjectType() & OBJ_MASK_LIGHT))
        return 0;
    UT_String mask, expanded;
    evalString(mask, "lightmask", slot(OBJ_I_LIGHTMASK), 0, time, 1);
    findObjects(mask.buffer() ? mask.buffer() : "", expanded);
    return light->getName().multiMatch(
               expanded.buffer() ? expanded.buffer() : "", 1, ", ")
               ? 1
               : 0;
}

void OBJ_Geometry::addDisplayDependencies(OP_Context &ctx)
{
    if (myHasMaterial != 0)
        if (OP_Node *material = getMaterial(ctx.time))
            addExtraInput(material, OP_DEP_NAME);
    OBJ_Node::addDisplayDependencies(ctx);
}

void OBJ_Geometry::opChanged(int event, intptr_t data)
{
    if (event == OP_PARM_CHANNELS ||
        (event == OP_PARM_CHANGED &&
         (data < 0 || (parmIndex(OBJ_I_MATERIAL, "material") >= 0 &&
                       parmIndex(OBJ_I_MATERIAL, "material") == data))))
        myHasMaterial = -1;
    OBJ_Node::opChanged(event, data);
}
