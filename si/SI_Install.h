// Start-up and process-wide state of the interface widgets.
#pragma once

void SIinstall();
// The transport's shared values and clock state back to their start.
void SIresetState();
