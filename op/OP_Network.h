// A node that holds child nodes of one operator family, created by type
// name from the family's operator table and kept under unique names.
#pragma once

#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "op/OP_Group.h"
#include "op/OP_IndirectInput.h"
#include "op/OP_Node.h"

class OP_Network : public OP_Node {
public:
    OP_Network(OP_Network *parent, const char *name, OP_OperatorType *type,
               OP_OperatorTable *childTable);
    ~OP_Network() override;

    int isNetwork() const override { return 1; }
    int nChildren() const override { return (int)myChildren.size(); }
    OP_Node *getChild(int index) const override;
    OP_Node *findChild(const char *name, int hint = -1) const override;
    OP_OperatorTable *getChildOperatorTable() const override
    {
        return myChildTable;
    }
    int getDataKind() const override { return 0; }
    void clearChangeFlags() override;

    // A child of type (the table's default when null), named name or the
    // type name followed by 1, made unique. Null for an unknown type.
    OP_Node *createNode(const char *type, const char *name = nullptr);
    // Takes ownership of a node built for this network.
    void addNode(OP_Node *node);
    // Marks and destroys a child.
    void destroyNode(OP_Node *node);
    void destroyAllChildren();
    // Renames a child keeping names unique; 0 when the name is invalid.
    int renameNode(OP_Node *node, const char *name);
    // name when free, else name with its trailing number raised until free.
    void makeUniqueName(UT_String &name) const;

    // Connectors standing for this network's inputs.
    OP_IndirectInput *addIndirectInput(int index = -1);
    int nIndirectInputs() const { return (int)myIndirects.size(); }
    OP_IndirectInput *getIndirectInput(int i) const;
    // "[n]": the last connector with identifier n; "(n)": the connector at
    // position n.
    OP_IndirectInput *findIndirectInput(const char *ref) const;
    void destroyIndirectInput(OP_IndirectInput *connector);

    OP_GroupList &getGroupList() { return myGroups; }
    const OP_GroupList &getGroupList() const { return myGroups; }

    virtual void updateCurrentChild(OP_Node *) {}
    virtual void updateDisplayRenderChild(OP_Node *) {}
    virtual const char *getChildLabel() const { return "OP"; }
    const char *getChildFamilyName() const;
    int getOperatorTableId() const;

private:
    std::vector<std::unique_ptr<OP_IndirectInput>> myIndirects;
    OP_GroupList myGroups;
    std::vector<OP_Node *> myChildren;
    std::unordered_map<std::string, OP_Node *> myByName;
    // Highest number tried per name stem, so that unique names are found
    // without walking every taken number again.
    mutable std::unordered_map<std::string, long> myNextNumber;
    OP_OperatorTable *myChildTable;
};
