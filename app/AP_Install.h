// The program's start-up wiring: every module's installer in layer order,
// the families plugged into each other, then the check that no hook was
// left empty. The player's start-up and the shared test fixture call it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "util/UT_HookList.h"

class OP_OperatorTable;

struct AP_InstallReport {
    // Every hook of every module, in layer order.
    std::vector<UT_HookState> hooks;

    // The setters of the hooks nobody filled: each is a fault of start-up.
    std::vector<std::string> empty() const;
    // One line per hook holding its inert stand-in:
    // "<setter>: inert until <what fills it>".
    std::vector<std::string> inert() const;
    bool ok() const { return empty().empty(); }
};

// Installs every module, has every operator family fill its table (once
// per process: a second call adds no type) and checks the hooks; safe to
// call again (the hooks go back to their start-up values).
AP_InstallReport APinstallModules();
// The check alone: what every hook holds now.
AP_InstallReport APcheckHooks();
// Writes one line per hook left empty ("start-up left <setter> empty") and,
// with inert set, one per hook holding its stand-in; the number of empty
// hooks.
int APwriteHookReport(const AP_InstallReport &report, std::ostream &os,
                      bool inert);

// The surface family's installer that start-up plugs into the object
// family: the family's one table, the player's own types among its rows.
void APinstallSurfaceFamily(OP_OperatorTable *table);

// Puts each module's process-wide state back as start-up leaves it: no
// root network or current manager, no pending error. Tests call it
// between cases.
void APresetModules();
