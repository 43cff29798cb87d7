// Operator types (one kind of node: its name, label, constructor,
// parameter templates, input limits and local variables) and the operator
// tables in which each family keeps its types by name.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"
#include "util/UT_SymbolTable.h"

class OP_Network;
class OP_Node;
class OP_OperatorType;
class PRM_Template;

// Builds a node of a type inside a network.
typedef OP_Node *(*OP_Constructor)(OP_Network *net, const char *name,
                                   OP_OperatorType *type);

// Local-variable records are variable-table records: {name, id, flags},
// ended by a record whose name is null.
typedef CH_LocalVariable OP_LocalVariable;

// Links of the chains that the second constructor merges.
struct OP_TemplateChain {
    PRM_Template *templates;
    OP_TemplateChain *next;
};
struct OP_VariableChain {
    const OP_LocalVariable *variables;
    OP_VariableChain *next;
};

enum {
    OP_TYPE_SORT_FIRST = 0x2,     // listed ahead of other types
    OP_TYPE_PACKED_INPUTS = 0x4   // empty input slots are removed
};

class OP_OperatorType {
public:
    OP_OperatorType(const char *name, const char *label, OP_Constructor ctor,
                    PRM_Template *templates, int minInputs, int maxInputs,
                    const OP_LocalVariable *variables = nullptr,
                    unsigned flags = 0);
    OP_OperatorType(const char *name, const char *label, OP_Constructor ctor,
                    OP_TemplateChain *templates, int minInputs, int maxInputs,
                    OP_VariableChain *variables, unsigned flags = 0);
    virtual ~OP_OperatorType();

    OP_OperatorType(const OP_OperatorType &) = delete;
    OP_OperatorType &operator=(const OP_OperatorType &) = delete;

    virtual const char *getIconName() const { return myName.buffer(); }
    virtual int isScripted() const { return 0; }
    // Reads the type's definition again; 1 when it was updated. Types that
    // are not defined by a file have nothing to reload.
    virtual int reloadTemplates() { return 0; }
    virtual PRM_Template *getTemplates() const { return myTemplates; }
    // -1, 0, 1; mode 0 sort flag then labels, 1 sort flag then names,
    // 2 labels only, others names only.
    virtual int compare(const OP_OperatorType &other, int mode) const;

    OP_Node *create(OP_Network *net, const char *name);

    const OP_LocalVariable *getVariables() const { return myVariables; }
    int getVariableCount() const { return myVariableCount; }
    const OP_LocalVariable *getVariable(int index) const;
    const OP_LocalVariable *getVariable(const char *name) const;

    // Replace the templates; every node below root of this type gets a
    // parameter list rebuilt from its old one.
    void setTemplates(PRM_Template *templates, OP_Node *root);
    void setTemplateChain(OP_TemplateChain *chain, OP_Node *root);

    int lessThan(const OP_OperatorType &other) const;

    const UT_String &getName() const { return myName; }
    const UT_String &getLabel() const { return myLabel; }
    void setLabel(const char *label) { myLabel.assign(label); }
    const UT_String &getSource() const { return mySource; }
    unsigned getFlags() const { return myFlags; }
    int getMinInputs() const { return myMinInputs; }
    int getMaxInputs() const { return myMaxInputs; }
    OP_Network *getLastNetwork() const { return myLastNetwork; }
    int getUsageCount() const { return myUsageCount; }
    void setUsageCount(int n) { myUsageCount = n; }
    void addUsage() { myUsageCount++; }

    // Number of templates of a merged array (the count word in front).
    static int mergedCount(const PRM_Template *merged);

protected:
    // For types defined by files: their flags and source are known later.
    void setTypeFlags(unsigned flags) { myFlags = flags; }
    void setSourceName(const char *source) { mySource.assign(source); }

private:
    void setSource();
    static PRM_Template *mergeTemplates(OP_TemplateChain *chain);
    static OP_LocalVariable *mergeVariables(OP_VariableChain *chain);

    PRM_Template *myTemplates;
    const OP_LocalVariable *myVariables;
    int myVariableCount;
    unsigned myFlags;
    UT_String myName;
    UT_String myLabel;
    UT_String mySource;
    OP_Constructor myConstructor;
    int myMinInputs;
    int myMaxInputs;
    OP_Network *myLastNetwork;
    int myUsageCount;
};

// Options of OP_OperatorTable::listTypes.
struct OP_ListTypesOptions {
    std::ostream *out = nullptr;
    const char *prefix = "";
    int all = 1;
    int used = 0;
    int unused = 0;
    int withCounts = 0;
    std::vector<std::string> tables;
};

class OP_OperatorTable : public UT_SymbolTable {
public:
    OP_OperatorTable(const char *name, const char *familyName);
    ~OP_OperatorTable() override;

    // 1 added; 0 when the name is taken or a customisation entry refuses.
    int addOperator(OP_OperatorType *type);
    OP_OperatorType *getOperatorType(const char *name) const;
    void removeOperator(OP_OperatorType *type);
    OP_Node *createNode(OP_Network *net, const char *type,
                        const char *name = nullptr);

    void setDefaultOperator(const char *name) { myDefault.assign(name); }
    const char *getDefaultOperator() const { return myDefault.buffer(); }

    int getNames(UT_PtrArray &out, int labels);
    int getTypes(UT_PtrArray &out);
    static void sortTypes(UT_PtrArray &types, int mode);
    void listTypes(const OP_ListTypesOptions &opts);
    void clearUsageCounts();

    // Customisation by type name: text replaces the label (empty text
    // refuses the type); with alias set, text names the type to create.
    void setCustomisation(const char *type, const char *text, int alias);

    const UT_String &getName() const { return myName; }
    const UT_String &getFamilyName() const { return myFamilyName; }
    int getTypeCount() const { return myTypeCount; }
    int getSerial() const { return mySerial; }
    // Whether the family's installer has filled the table (it runs once
    // per table).
    bool isFamilyInstalled() const { return myFamilyInstalled; }
    void setFamilyInstalled() { myFamilyInstalled = true; }
    // True the first time the table is read before its family installed
    // it, false afterwards: the early read is reported once.
    bool noteReadBeforeInstall()
    {
        bool first = !myEarlyReadNoted;
        myEarlyReadNoted = true;
        return first;
    }

private:
    struct Custom {
        UT_String text;
        int alias;
    };
    const Custom *findCustom(const char *type) const;
    OP_Node *createNode(OP_Network *net, const char *type, const char *name,
                        int depth);

    UT_String myName;
    UT_String myFamilyName;
    UT_String myDefault;
    UT_SymbolTable myCustom;
    int myTypeCount;
    int mySerial;
    bool myFamilyInstalled = false;
    bool myEarlyReadNoted = false;
};

// Walks node and all its descendants and counts each node's type usage
// (nodes with a parent whose child table is set).
void OPcountTypeUsage(OP_Node *node);
