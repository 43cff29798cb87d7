/*
 * Keeps two name tables of plain pointers, one for values and one for objects, apart from the
 * lists that own what a dialog reading made. The parser fills them through this object, passed to
 * it by the read methods. Filing a pointer under a name does not transfer ownership; only the
 * adopt methods do. A separate set remembers each pointer ever filed, so that release can tell
 * which entries in the UI manager still refer to these tables.
 */
#include "ui/UI_SymbolTables.h"

#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <set>

UI_SymbolTables::UI_SymbolTables(const char *name) : myName(name ? name : "")
{
}

UI_SymbolTables::~UI_SymbolTables() { releaseAll(); }

void UI_SymbolTables::releaseAll()
{
    // Names exported to the UI manager go with what they name.
    if (UI_Manager *m = UI_Object::getManager())
        for (const std::string &name : myExported)
        {
            // Another owner may have filed the same name since the export; an entry whose pointer
            // was never named here is left alone.
            if (myNamed.count(m->findObjectSymbol(name.c_str())))
                m->removeObjectSymbol(name.c_str());
            if (myNamed.count(m->findValue(name.c_str(), 0)))
                m->removeValueSymbol(name.c_str());
        }
    // Gadget trees go before the values because gadgets may be bound to them.
    UIdestroyRoots(myRoots);
    myObjects.clear();
    while (!myOwnedObjects.empty())
        myOwnedObjects.pop_back();
    myValues.clear();
    // Latest first: a vector goes before the component values it watches.
    while (!myOwnedValues.empty())
        myOwnedValues.pop_back();
    myExported.clear();
    // With everything cleared, a second call, such as the destructor's after a derived class's
    // own, finds nothing left to do.
    myNamed.clear();
}

UI_Value *UI_SymbolTables::getValueSymbol(const char *name, int create)
{
    if (!name)
        return nullptr;
    auto it = myValues.find(name);
    // A name filed with a null value counts as found, so create does not replace it.
    if (it != myValues.end())
        return it->second;
    if (!create)
        return nullptr;
    UI_Value *v = adoptValue(std::unique_ptr<UI_Value>(new UI_Value()));
    myValues[name] = v;
    myNamed.insert(v);
    return v;
}

void UI_SymbolTables::setValueSymbol(const char *name, UI_Value *value,
                                     int warn)
{
    if (!name)
        return;
    auto it = myValues.find(name);
    // The warning does not stop the replacement, and filing the same pointer again is silent.
    if (warn && it != myValues.end() && it->second != value)
        UI_Manager::errorMessage(nullptr, UI_MESSAGE_WARNING,
                                 "%s: Symbol \"%s\" value stepped on.\n",
                                 className(), name);
    myValues[name] = value;
    myNamed.insert(value);
}

UI_Object *UI_SymbolTables::getObjectSymbol(const char *name)
{
    if (!name)
        return nullptr;
    auto it = myObjects.find(name);
    return it == myObjects.end() ? nullptr : it->second;
}

void UI_SymbolTables::setObjectSymbol(const char *name, UI_Object *object,
                                      int warn)
{
    if (!name)
        return;
    auto it = myObjects.find(name);
    if (warn && it != myObjects.end() && it->second != object)
        UI_Manager::errorMessage(nullptr, UI_MESSAGE_WARNING,
                                 "%s: Symbol \"%s\" object stepped on.\n",
                                 className(), name);
    myObjects[name] = object;
    // Earlier pointers stay in the set: if an exported name is refiled here, the manager may still
    // hold the old one.
    myNamed.insert(object);
}

void UI_SymbolTables::removeObjectSymbol(const char *name)
{
    if (name)
        myObjects.erase(name);
}

int UI_SymbolTables::listValues(std::vector<std::string> &names,
                                std::vector<UI_Value *> &values) const
{
    for (const auto &entry : myValues)
    {
        names.push_back(entry.first);
        values.push_back(entry.second);
    }
    return int(myValues.size());
}

void UI_SymbolTables::exportSymbol(const char *name)
{
    UI_Manager *m = UI_Object::getManager();
    if (!name || !m)
        return;
    UI_Object *o = getObjectSymbol(name);
    // Passing 0 keeps an export from creating an empty value.
    UI_Value *v = getValueSymbol(name, 0);
    if (o)
        m->setObjectSymbol(name, o);
    if (v)
        m->setValueSymbol(name, v);
    if (o || v)
        myExported.insert(name);
}

int UI_SymbolTables::readUIFile(const char *path)
{
    return UIparseFileFor(path, this);
}

int UI_SymbolTables::readUIStream(std::istream *in, const char *sourceName)
{
    return UIparseStreamFor(in, sourceName, this);
}

UI_Value *UI_SymbolTables::adoptValue(std::unique_ptr<UI_Value> value)
{
    // Growing the vector moves only the owning pointers, so addresses handed out earlier stay
    // valid.
    myOwnedValues.push_back(std::move(value));
    return myOwnedValues.back().get();
}

void UI_SymbolTables::adoptRoot(UI_Feel *root)
{
    if (root)
        myRoots.push_back(root);
}

void UI_SymbolTables::adoptObject(std::unique_ptr<UI_Object> object)
{
    myOwnedObjects.push_back(std::move(object));
}

void UIdestroyRoots(std::vector<UI_Feel *> &roots)
{
    // Decide before destroying anything: a destroyed tree takes the roots
    // it holds with it.
    std::vector<UI_Feel *> tops;
    // For a list A, B, A where A is B's parent, only A is kept, once.
    std::set<UI_Feel *> seen;
    for (UI_Feel *f : roots)
        if (f && !f->getParent() && seen.insert(f).second)
            tops.push_back(f);
    roots.clear();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        (*it)->destroy();
}
