// The view commands of the command language (viewcamera, viewcopy,
// viewdisplay, viewprojection, viewtransform, viewlayout, viewtype,
// viewerstow, vieweroption, viewportformat, viewerformat), installed in
// every root network's command manager in place of the stand-ins by the
// viewer's start-up table.
#pragma once

void OP3DinstallViewCommands();
