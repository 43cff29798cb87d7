// Start-up registration, linked into every program that uses the operator
// library: the node expression functions are installed when the first node
// of the run is constructed, and node creation and renames run the export
// walk of the paste and export code.
#include "op/OP_Commands.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_Paste.h"

namespace {
struct Registration {
    Registration()
    {
        OPsetFirstNodeHook(OPinitExpressionFunctions);
        OPsetExportUpdateHook(OPupdateExports);
    }
} theRegistration;
} // namespace
