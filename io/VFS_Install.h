// Start-up of the archive layer: it becomes the source of the program's
// resource files (UTsetResourceSource).
#pragma once

void VFSinstall();
