// The base of output drivers (the nodes below the project's "out"
// manager).
#pragma once

#include "op/OP_Node.h"

class ROP_Node : public OP_Node {
public:
    ROP_Node(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~ROP_Node() override;

    int getDataKind() const override { return OP_DATA_NONE; }
    static const char *getSaveExtension(int binary)
    {
        return binary ? "brop" : "rop";
    }
    // The driver's stored data entry carries its save extension.
    const char *getDataEntryName(int binary) const override
    {
        return getSaveExtension(binary);
    }
    // Two driver operations the drivers fill in; none by default.
    virtual int startRender() { return 0; }
    virtual int renderFrame() { return 0; }

    // The drivers' parameter index cache (8 entries), made by the first
    // driver built.
    static int *getIndexCache();

protected:
    int myDriverWord;
};
