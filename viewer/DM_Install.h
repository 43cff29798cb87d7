// Start-up and process-wide state of the viewers.
#pragma once

void DMinstall();
// The construction plane colours read again on next use, the pick buffers
// freed, the workbench picks' outcomes forgotten.
void DMresetState();
