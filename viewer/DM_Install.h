// Start-up of the viewers.
#pragma once

void DMinstall();
