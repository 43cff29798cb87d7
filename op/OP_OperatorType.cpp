/*
 * Describes the kinds of node that can be built and keeps them in tables searched by name. A type
 * goes into a table through addOperator, which applies any customisation set for its name
 * beforehand; createNode later finds the type, or follows an alias to it, and runs its
 * constructor. Template and variable chains are merged into arrays held by lists shared across the
 * program, because types keep plain pointers to them. Usage counts sit on the types:
 * clearUsageCounts resets them, OPcountTypeUsage adds to them from a node tree, and listTypes
 * reads them.
 */
#include "op/OP_OperatorType.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <ostream>
#include <strings.h>

#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeBudget.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_ParmList.h"

namespace {

int &tableSerialCounter()
{
    // Shared by every table: the first one constructed gets serial 0, the next 1. Being local to
    // the function, it is ready even for a table built during static initialisation.
    static int serial = 0;
    return serial;
}

// Merged template arrays carry their count in a word in front.
struct MergedTemplates {
    // Includes the closing empty template, so five merged templates give 6.
    int count;
    // Types point straight at this storage, so it must not grow or shrink once mergeTemplates has
    // returned.
    std::vector<PRM_Template> templates;
};

std::vector<std::unique_ptr<MergedTemplates>> &mergedArrays()
{
    // Holds pointers rather than the records themselves, so growth of this list leaves each
    // record, and the addresses handed out, where they were. Nothing here removes an entry, so a
    // replaced array outlives its replacement.
    static std::vector<std::unique_ptr<MergedTemplates>> arrays;
    return arrays;
}

std::vector<std::unique_ptr<OP_LocalVariable[]>> &mergedVariables()
{
    static std::vector<std::unique_ptr<OP_LocalVariable[]>> arrays;
    return arrays;
}

int countTemplates(const PRM_Template *t)
{
    int n = 0;
    // A null array counts as empty; otherwise the array must end with a template of type 0, or the
    // loop reads past it.
    if (t)
        while (t[n].getType() != 0)
            n++;
    return n;
}

int countVariables(const OP_LocalVariable *v)
{
    int n = 0;
    if (v)
        while (v[n].name)
            n++;
    return n;
}

int compareText(const UT_String &a, const UT_String &b)
{
    // A null buffer compares equal to an empty string.
    const char *x = a.buffer() ? a.buffer() : "";
    const char *y = b.buffer() ? b.buffer() : "";
    int c = strcmp(x, y);
    // strcmp promises only a sign, while compare is declared to return exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// Keeps the caller's template and variable arrays by pointer without copying them, so both must
// outlive the type.
OP_OperatorType::OP_OperatorType(const char *name, const char *label,
                                 OP_Constructor ctor, PRM_Template *templates,
                                 int minInputs, int maxInputs,
                                 const OP_LocalVariable *variables,
                                 unsigned flags)
    : myTemplates(templates), myVariables(variables),
      myVariableCount(countVariables(variables)), myFlags(flags),
      myName(name, 1), myLabel(label, 1), myConstructor(ctor),
      myMinInputs(minInputs), myMaxInputs(maxInputs), myLastNetwork(nullptr),
      myUsageCount(0)
{
    setSource();
}

OP_OperatorType::OP_OperatorType(const char *name, const char *label,
                                 OP_Constructor ctor,
                                 OP_TemplateChain *templates, int minInputs,
                                 int maxInputs, OP_VariableChain *variables,
                                 unsigned flags)
    : myTemplates(mergeTemplates(templates)),
      myVariables(mergeVariables(variables)), myFlags(flags),
      myName(name, 1), myLabel(label, 1), myConstructor(ctor),
      myMinInputs(minInputs), myMaxInputs(maxInputs), myLastNetwork(nullptr),
      myUsageCount(0)
{
    myVariableCount = countVariables(myVariables);
    setSource();
}

OP_OperatorType::~OP_OperatorType() = default;

void OP_OperatorType::setSource()
{
    // Types built into the program; a type defined by a file names it
    // later (setSourceName).
    mySource.assign("Internal");
}

// Copies the templates of each link, in chain order, into one array with a single terminator.
// Links of 3 and 2 templates give 6 entries; a null chain gives just the terminator.
PRM_Template *OP_OperatorType::mergeTemplates(OP_TemplateChain *chain)
{
    auto merged = std::make_unique<MergedTemplates>();
    int total = 0;
    for (OP_TemplateChain *c = chain; c; c = c->next)
        total += countTemplates(c->templates);
    merged->count = total + 1;
    merged->templates.reserve(total + 1);
    for (OP_TemplateChain *c = chain; c; c = c->next) {
        int n = countTemplates(c->templates);
        for (int i = 0; i < n; i++)
            merged->templates.push_back(c->templates[i]);
    }
    merged->templates.push_back(PRM_Template());
    PRM_Template *result = merged->templates.data();
    // Moving the owner does not move the record it owns, so result stays valid after this line.
    mergedArrays().push_back(std::move(merged));
    return result;
}

// Finds the array by address, not by content; an array that mergeTemplates did not produce gives
// -1.
int OP_OperatorType::mergedCount(const PRM_Template *merged)
{
    for (auto &m : mergedArrays())
        if (m->templates.data() == merged)
            return m->count;
    return -1;
}

// Works like mergeTemplates, but its array carries no count: the null-name record written last is
// what countVariables stops at.
OP_LocalVariable *OP_OperatorType::mergeVariables(OP_VariableChain *chain)
{
    int total = 0;
    for (OP_VariableChain *c = chain; c; c = c->next)
        total += countVariables(c->variables);
    std::unique_ptr<OP_LocalVariable[]> vars(new OP_LocalVariable[total + 1]);
    int k = 0;
    for (OP_VariableChain *c = chain; c; c = c->next) {
        int n = countVariables(c->variables);
        for (int i = 0; i < n; i++)
            vars[k++] = c->variables[i];
    }
    vars[k] = OP_LocalVariable{nullptr, 0, 0};
    OP_LocalVariable *result = vars.get();
    mergedVariables().push_back(std::move(vars));
    return result;
}

OP_Node *OP_OperatorType::create(OP_Network *net, const char *name)
{
    // Recorded before the constructor runs, and even when there is none and the result is null.
    myLastNetwork = net;
    return myConstructor ? myConstructor(net, name, this) : nullptr;
}

const OP_LocalVariable *OP_OperatorType::getVariable(int index) const
{
    if (index < 0 || index >= myVariableCount)
        return nullptr;
    return &myVariables[index];
}

const OP_LocalVariable *OP_OperatorType::getVariable(const char *name) const
{
    if (!name)
        return nullptr;
    // The match is case sensitive and the first one wins, so in a merged chain an earlier link
    // hides a later variable of the same name.
    for (int i = 0; i < myVariableCount; i++)
        if (strcmp(myVariables[i].name, name) == 0)
            return &myVariables[i];
    return nullptr;
}

namespace {
void rebuildLists(OP_Node *node, PRM_Template *templates)
{
    if (!node)
        return;
    OP_OperatorType *type = node->getOperator();
    // Compares array addresses, so nodes of another type that shares this array are rebuilt too.
    // The root itself is tested as well as its descendants.
    if (type && type->getTemplates() == templates)
        node->rebuildParmList();
    for (int i = node->nChildren() - 1; i >= 0; i--)
        rebuildLists(node->getChild(i), templates);
}
} // namespace

void OP_OperatorType::setTemplates(PRM_Template *templates, OP_Node *root)
{
    // Must come before the walk, which recognises the affected nodes by the array their type now
    // returns. A null root swaps the templates and rebuilds no node.
    myTemplates = templates;
    rebuildLists(root, templates);
}

void OP_OperatorType::setTemplateChain(OP_TemplateChain *chain, OP_Node *root)
{
    setTemplates(mergeTemplates(chain), root);
}

int OP_OperatorType::compare(const OP_OperatorType &other, int mode) const
{
    if (mode == 0 || mode == 1) {
        int a = (myFlags & OP_TYPE_SORT_FIRST) != 0;
        int b = (other.myFlags & OP_TYPE_SORT_FIRST) != 0;
        // A flagged type precedes an unflagged one whatever their text; the text decides only when
        // both or neither carry the flag.
        if (a != b)
            return a ? -1 : 1;
        return mode == 0 ? compareText(myLabel, other.myLabel)
                         : compareText(myName, other.myName);
    }
    if (mode == 2)
        return compareText(myLabel, other.myLabel);
    return compareText(myName, other.myName);
}

int OP_OperatorType::lessThan(const OP_OperatorType &other) const
{
    int a = (myFlags & OP_TYPE_SORT_FIRST) != 0;
    int b = (other.myFlags & OP_TYPE_SORT_FIRST) != 0;
    if (a != b)
        return a;
    const char *x = myLabel.buffer();
    const char *y = other.myLabel.buffer();
    // A null label sorts before any non-null one, even an empty one, and two null labels are not
    // less than each other. This differs from compareText, which treats null and empty as equal.
    if (!x || !y)
        return !x && y;
    return strcmp(x, y) < 0;
}

// ---------------------------------------------------------------------------

OP_OperatorTable::OP_OperatorTable(const char *name, const char *familyName)
    : UT_SymbolTable(64), myName(name, 1), myFamilyName(familyName, 1),
      myDefault("", 1), myCustom(64), myTypeCount(0),
      mySerial(tableSerialCounter()++)
{
}

OP_OperatorTable::~OP_OperatorTable()
{
    myCustom.traverse(
        [](UT_SymbolEntry *e, const char *, void *) -> int {
            // The symbol table stores untyped pointers, so the cast is needed for the record's
            // destructor to run. The operator types themselves are not deleted here.
            delete static_cast<Custom *>(e->value);
            e->value = nullptr;
            return 1;
        },
        nullptr);
}

// Takes effect when a type is added: one already in the table keeps its label. An alias is read at
// each createNode call instead.
void OP_OperatorTable::setCustomisation(const char *type, const char *text,
                                        int alias)
{
    void *old = nullptr;
    if (myCustom.findSymbol(type, old))
        delete static_cast<Custom *>(old);
    Custom *c = new Custom;
    c->text.assign(text);
    c->alias = alias;
    myCustom.addSymbol(type, c);
}

const OP_OperatorTable::Custom *
OP_OperatorTable::findCustom(const char *type) const
{
    void *v = nullptr;
    if (!type || !myCustom.findSymbol(type, v))
        return nullptr;
    return static_cast<const Custom *>(v);
}

int OP_OperatorTable::addOperator(OP_OperatorType *type)
{
    if (!type || !type->getName().buffer())
        return 0;
    const char *name = type->getName().buffer();
    void *v = nullptr;
    // The first type registered under a name stays; a second is refused, not swapped in.
    if (findSymbol(name, v))
        return 0;
    if (const Custom *c = findCustom(name)) {
        // An alias entry neither relabels nor refuses a real type of the same name.
        if (!c->alias) {
            if (!c->text.buffer() || !*c->text.buffer())
                return 0;
            type->setLabel(c->text.buffer());
        }
    }
    addSymbol(name, type);
    myTypeCount++;
    return 1;
}

OP_OperatorType *OP_OperatorTable::getOperatorType(const char *name) const
{
    void *v = nullptr;
    if (!name || !findSymbol(name, v))
        return nullptr;
    return static_cast<OP_OperatorType *>(v);
}

void OP_OperatorTable::removeOperator(OP_OperatorType *type)
{
    // Compares the pointer as well as the name, so a type that addOperator refused as a duplicate
    // cannot remove the one registered. The type is not deleted.
    if (type && getOperatorType(type->getName().buffer()) == type) {
        deleteSymbol(type->getName().buffer());
        myTypeCount--;
    }
}

OP_Node *OP_OperatorTable::createNode(OP_Network *net, const char *typeName,
                                      const char *name)
{
    return createNode(net, typeName, name, 0);
}

OP_Node *OP_OperatorTable::createNode(OP_Network *net, const char *typeName,
                                      const char *name, int depth)
{
    if (!net || !typeName)
        return nullptr;
    // A registered type wins over an alias of the same name.
    if (OP_OperatorType *type = getOperatorType(typeName)) {
        UT_String unique;
        if (name && *name)
            unique.assign(name);
        else {
            // An unnamed node is named after the type finally reached: if "cube" is an alias of
            // "box", the starting name is "box1", which makeUniqueName then adjusts.
            std::string n = std::string(typeName) + "1";
            unique.assign(n.c_str());
        }
        // The depth test comes first, so a network it refuses costs no node budget.
        if (!OPnetworkDepthAllowed(net) || !OPchargeNodeBudget())
            return nullptr;
        net->makeUniqueName(unique);
        return type->create(net, unique.buffer());
    }
    // An alias chain cannot loop for ever: followed recursively without a
    // bound, an alias naming itself would overrun the stack.
    const Custom *c = findCustom(typeName);
    // Without the alias flag the text is a label, not a type name. Calls at depth 0 to 31 may
    // follow an alias, so at most 32 are followed before the result is null.
    if (c && c->alias && c->text.buffer() && depth < 32)
        return createNode(net, c->text.buffer(), name, depth + 1);
    return nullptr;
}

namespace {
// Carries the caller's state through the void pointer of traverse, since a lambda passed as a
// plain function cannot capture.
struct Collect {
    UT_PtrArray *out;
    int labels;
    int n;
};
} // namespace

// Appends to out without clearing it and returns how many this call added. The entries point into
// the types' own strings, so they must not be freed or used after a type is relabelled or
// destroyed.
int OP_OperatorTable::getNames(UT_PtrArray &out, int labels)
{
    Collect c{&out, labels, 0};
    traverse(
        [](UT_SymbolEntry *e, const char *, void *d) -> int {
            Collect *c = static_cast<Collect *>(d);
            OP_OperatorType *t = static_cast<OP_OperatorType *>(e->value);
            const char *s = c->labels ? t->getLabel().buffer()
                                      : t->getName().buffer();
            c->out->append((void *)s);
            c->n++;
            return 1;
        },
        &c);
    return c.n;
}

int OP_OperatorTable::getTypes(UT_PtrArray &out)
{
    Collect c{&out, 0, 0};
    traverse(
        [](UT_SymbolEntry *e, const char *, void *d) -> int {
            Collect *c = static_cast<Collect *>(d);
            c->out->append(e->value);
            c->n++;
            return 1;
        },
        &c);
    return c.n;
}

void OP_OperatorTable::sortTypes(UT_PtrArray &types, int mode)
{
    std::vector<OP_OperatorType *> v;
    for (unsigned i = 0; i < types.count(); i++)
        v.push_back(static_cast<OP_OperatorType *>(types[i]));
    // Types that compare equal keep their incoming order.
    std::stable_sort(v.begin(), v.end(),
                     [mode](OP_OperatorType *a, OP_OperatorType *b) {
                         return a->compare(*b, mode) < 0;
                     });
    for (unsigned i = 0; i < types.count(); i++)
        types[i] = v[i];
}

void OP_OperatorTable::listTypes(const OP_ListTypesOptions &opts)
{
    if (entries() == 0 || !opts.out)
        return;
    // An empty list means no filter; otherwise the table's name must match one entry, ignoring
    // case.
    if (!opts.tables.empty()) {
        bool found = false;
        for (const std::string &t : opts.tables)
            if (myName.buffer() && strcasecmp(t.c_str(), myName.buffer()) == 0)
                found = true;
        if (!found)
            return;
    }
    UT_PtrArray types;
    getTypes(types);
    for (unsigned i = 0; i < types.count(); i++) {
        OP_OperatorType *t = static_cast<OP_OperatorType *>(types[i]);
        int n = t->getUsageCount();
        // The all option overrides the other two and is on by default, so it must be cleared for
        // them to matter. With only used set, a type counted 3 times is listed and one counted 0
        // times is skipped.
        if (!(opts.all || (n != 0 && opts.used) || (n == 0 && opts.unused)))
            continue;
        *opts.out << (opts.prefix ? opts.prefix : "") << "/"
                  << t->getName().buffer();
        if (opts.withCounts)
            *opts.out << " " << n;
        *opts.out << "\n";
    }
}

// Call before OPcountTypeUsage, which only adds; a second count without it would double the
// numbers.
void OP_OperatorTable::clearUsageCounts()
{
    traverse(
        [](UT_SymbolEntry *e, const char *, void *) -> int {
            static_cast<OP_OperatorType *>(e->value)->setUsageCount(0);
            return 1;
        },
        nullptr);
}

void OPcountTypeUsage(OP_Node *node)
{
    if (!node)
        return;
    OP_Network *parent = node->getParent();
    // A root without a parent is not counted itself, but its children are still visited.
    if (parent && node->getOperator() && parent->getChildOperatorTable())
        node->getOperator()->addUsage();
    for (int i = node->nChildren() - 1; i >= 0; i--)
        OPcountTypeUsage(node->getChild(i));
}
