// The composite-operator network: a container of composite operators below
// the project's "comp" manager. It keeps the view setting and resolution
// of its editor and the default cache size of its children.
#pragma once

#include "op/OP_Network.h"

class COP_Network : public OP_Network {
public:
    COP_Network(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~COP_Network() override;

    // The container's type ("comp"), one per process.
    static OP_OperatorType *getType();
    // The composite operators' own table ("Cop"), as COPgetOperatorTable
    // hands it out.
    static OP_OperatorTable *getChildTable();

    const char *getChildLabel() const override { return "COP"; }
    int getDataKind() const override { return OP_DATA_OBJECT; }
    static const char *getSaveExtension(int binary)
    {
        return binary ? "bqix" : "qix";
    }
    // The network's stored data entry carries its save extension.
    const char *getDataEntryName(int binary) const override
    {
        return getSaveExtension(binary);
    }
    // A container keeps no cooked data: cooking only collects the errors.
    int cookMe(OP_Context &ctx) override;

    int getDefaultCacheSize();
    // Negative sizes are ignored.
    void setDefaultCacheSize(int size);
    // Stores a different setting, sends event 16 and marks the node
    // modified.
    void changeViewSetting(const char *text);
    const char *viewSetting() const { return myViewSetting.buffer(); }
    float viewResolution() const { return myViewResolution; }
    // Asks every child, last first, to free its image cache.
    void freeCaches();

    int loadIntrinsicAscii(std::istream &is, const char *keyword,
                           const char *member) override;
    int loadIntrinsicBinary(std::istream &is, short classId, short packetId,
                            const char *member) override;

private:
    UT_String myViewSetting;
    float myViewResolution;
};
