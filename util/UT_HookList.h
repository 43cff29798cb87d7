// What start-up left in each hook, for the program's empty-hook check.
// A module that offers hooks lists every one of them (XXlistHooks): filled
// by a real installer, holding an inert stand-in that a later part of the
// program replaces, or empty, which is a fault of start-up.
#pragma once

#include <string>
#include <vector>

enum class UT_HookFill {
    Empty,     // nobody installed anything
    Inert,     // a stand-in that does what no hook did, until the part
               // named in inertUntil fills it
    Installed  // the real hook
};

struct UT_HookState {
    std::string name;  // the hook's setter, e.g. "OBJsetClipAccess"
    UT_HookFill fill = UT_HookFill::Empty;
    std::string inertUntil;
};

class UT_HookList {
public:
    // set: the hook holds something; inert: what it holds is the stand-in.
    void add(const char *name, bool set, bool inert = false,
             const char *inertUntil = "")
    {
        UT_HookState s;
        s.name = name;
        s.fill = !set ? UT_HookFill::Empty
                      : (inert ? UT_HookFill::Inert : UT_HookFill::Installed);
        if (s.fill == UT_HookFill::Inert)
            s.inertUntil = inertUntil ? inertUntil : "";
        myHooks.push_back(std::move(s));
    }
    const std::vector<UT_HookState> &hooks() const { return myHooks; }

private:
    std::vector<UT_HookState> myHooks;
};

// One module's part in the program's start-up, handed to app/ as one
// constant table: install fills the hooks the module serves for others and
// puts its stand-ins into the hooks it offers; listHooks names the hooks
// it offers and what fills them; reset puts its process-wide state back as
// start-up leaves it. Start-up runs the tables in layer order (and resets
// in the reverse order); any entry may be null.
struct UT_ModuleHooks {
    const char *module;
    void (*install)();
    void (*listHooks)(UT_HookList &list);
    void (*reset)();
};
