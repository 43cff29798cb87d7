// Start-up of the QEL runtime: the varying size, the project's qelinfo and
// dsoinfo listings.
#pragma once

struct UT_ModuleHooks;

class UT_HookList;

void QELinstall();
void QELlistHooks(UT_HookList &list);
// Back to the start-up state: handlers, budgets, the mask stack.
void QELresetState();
// Registers a family's context for the qelinfo listing (family letter 's',
// 'p', 'c' or 'h'); a null context removes it.
class QEL_Context;
void QELregisterFamilyContext(char family, QEL_Context *ctx);
// Registers the function that makes a family's context on first use (and
// registers it as above): qelinfo lists the family's context even before a
// program of the family has been loaded. A null function removes it.
void QELregisterFamilyContextMaker(char family, QEL_Context *(*make)());

// The module's table for the program's start-up.
extern const UT_ModuleHooks QELmoduleHooks;
