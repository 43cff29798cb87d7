// Start-up and process-wide state of the interface widgets.
#pragma once

void SIinstall();
// The transport's shared values and clock state, the shared looks and the
// background hack back to their start.
void SIresetState();
