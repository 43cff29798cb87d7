// Start-up registration: the node expression functions are installed when
// the first node of the run is constructed.
#include "op/OP_Commands.h"
#include "op/OP_Node.h"

namespace {
struct Registration {
    Registration() { OPsetFirstNodeHook(OPinitExpressionFunctions); }
} theRegistration;
} // namespace
