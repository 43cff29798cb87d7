// Start-up of the clip library.
#pragma once

// Looks up the packet classes of the binary clip form once, before any
// clip is read.
void CLinstall();
