// Start-up of the command language: its expression functions and
// variable types. (Each command manager installs the builtin commands
// into its command set when it is made.)
#pragma once

void CMDinstall();
