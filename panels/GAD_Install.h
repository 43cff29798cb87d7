// Start-up and process-wide state of the control panels.
#pragma once

void GADinstall();
// The control panels' process-wide state back to its start.
void GADresetState();
