/*
 * Asks for the current root network anew on each call, keeping no pointer.
 */
#include "app/AP_Project.h"

#include "op/OP_RootNetwork.h"

OP_RootNetwork *APproject() { return OPgetRootNetwork(); }
