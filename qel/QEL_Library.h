// The registration functions of the built-in op groups. QELinstall enters
// them in the group table that QEL_Context::addOpGroups walks.
#pragma once

class QEL_Context;

void QELaddArithmeticOps(QEL_Context &ctx);
void QELaddLogicOps(QEL_Context &ctx);
void QELaddMathOps(QEL_Context &ctx);

// Enters every built-in group in the group table.
void QELinstallLibrary();
