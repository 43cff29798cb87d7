// The named values and named gadgets of one application: the tables a
// dialog description is read into, and the owner of what the reading made
// for them. The application class derives from it.
#pragma once

#include "ui/UI_Object.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

class UI_Feel;
class UI_Value;

class UI_SymbolTables : public UI_Object
{
public:
    explicit UI_SymbolTables(const char *name = nullptr);
    // Destroys the gadget trees and objects it owns, then its values, the
    // latest first.
    ~UI_SymbolTables() override;
    // The same now: a derived class whose own values the gadgets bind
    // calls it before those values go. The tables are empty afterwards.
    void releaseAll();

    const char *className() const override { return "UI_SymbolTables"; }
    const char *getName() const { return myName.c_str(); }

    // The named value; with create, an empty value is made and kept when
    // the name has none.
    virtual UI_Value *getValueSymbol(const char *name, int create);
    // With warn, "%s: Symbol \"%s\" value stepped on." with the class name
    // when the name had another value.
    virtual void setValueSymbol(const char *name, UI_Value *value, int warn);
    virtual UI_Object *getObjectSymbol(const char *name);
    virtual void setObjectSymbol(const char *name, UI_Object *object,
                                 int warn);
    // Takes the name out of the object table (what it named stays).
    void removeObjectSymbol(const char *name);
    // Appends the name and the value of every named value, in table order;
    // answers how many were appended.
    int listValues(std::vector<std::string> &names,
                   std::vector<UI_Value *> &values) const;

    // Also files the gadget and the value of a name in the UI manager's
    // tables, until these tables go.
    void exportSymbol(const char *name);

    // Reads a dialog description into these tables; 1 on success (and for
    // a null path, which reads nothing), 0 when the file cannot be opened
    // or the description does not parse.
    int readUIFile(const char *path);
    // The same from an open stream; sourceName stands in the messages. 0
    // for a null stream.
    int readUIStream(std::istream *in, const char *sourceName);

    // Ownership of what a dialog made: values, gadget trees (destroyed
    // unless another tree holds them by then) and other objects.
    UI_Value *adoptValue(std::unique_ptr<UI_Value> value);
    void adoptRoot(UI_Feel *root);
    void adoptObject(std::unique_ptr<UI_Object> object);

private:
    std::string myName;
    // Looked up by the caller's text itself (no key string made for a
    // lookup): values are found by name on every frame.
    std::map<std::string, UI_Value *, std::less<>> myValues;
    std::map<std::string, UI_Object *, std::less<>> myObjects;
    std::vector<std::unique_ptr<UI_Value>> myOwnedValues;
    std::vector<std::unique_ptr<UI_Object>> myOwnedObjects;
    std::vector<UI_Feel *> myRoots;
    // Everything these tables ever named, and the names exported.
    std::set<const void *> myNamed;
    std::set<std::string> myExported;
};

// Destroys the parentless feels of a list (each once), leaving those that
// another tree holds by now; empties the list.
void UIdestroyRoots(std::vector<UI_Feel *> &roots);
