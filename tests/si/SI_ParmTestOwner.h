// The owner of a parameter gadget's named values for the tests: the
// program has none (whatever binds gadgets to operator parameters makes
// these values), so the tests play its part: they write values,
// expression texts and state words, and read the requests the gadgets
// write.
#pragma once

#include "si/SI_ParmField.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Vector.h"

#include <memory>
#include <string>
#include <vector>

// A parameter menu of a fixed number of entries; entry 0 enabled turns the
// keyframe-jump button on.
class SI_TestParmMenu : public UI_MenuValue
{
public:
    int entries = 2;
    int jump = 1;
    int getEntryCount() const override { return entries; }
    const char *getEntryLabel(int) const override { return "entry"; }
    int isEntryEnabled(int) const override { return jump; }
};

// The values of one parameter "name" of n components.
struct SI_TestParm
{
    SI_TestParm(UI_SymbolTables &app, const std::string &name, int n,
                bool withEnable = false, bool withMenu = true)
        : val(n, UI_Vector::KIND_FLOAT), expr(n, UI_Vector::KIND_STRING),
          state(n, UI_Vector::KIND_INT)
    {
        app.setValueSymbol((name + ".val").c_str(), &val, 0);
        app.setValueSymbol((name + ".expr").c_str(), &expr, 0);
        app.setValueSymbol((name + ".state").c_str(), &state, 0);
        if (withMenu)
            app.setValueSymbol((name + ".pmenu").c_str(), &menu, 0);
        if (withEnable)
            app.setValueSymbol((name + ".enable").c_str(), &enable, 0);
    }
    // The owner writes a state word and announces it.
    void setState(int i, int word)
    {
        state.getComponent(i)->setValue(word);
        state.getComponent(i)->changed(nullptr);
    }
    void setExpr(int i, const char *text)
    {
        expr.getComponent(i)->setValue(text);
        expr.getComponent(i)->changed(nullptr);
    }
    // The request pair {state, code} a field wrote into component i; an
    // empty vector when the component holds a plain state word.
    std::vector<int> request(int i) const
    {
        UI_Value *c = state.getComponent(i);
        if (c->getType() != UI_Value::INT_ARRAY || c->getCount() != 2)
            return {};
        std::vector<int> out(2);
        c->getValues(out.data(), 2);
        return out;
    }

    UI_Vector val;
    UI_Vector expr;
    UI_Vector state;
    SI_TestParmMenu menu;
    UI_Value enable{1};
};
