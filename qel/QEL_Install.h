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

// The module's table for the program's start-up.
extern const UT_ModuleHooks QELmoduleHooks;
