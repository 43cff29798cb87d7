// The view commands of the command language (viewcamera, viewcopy,
// viewdisplay, viewprojection, viewtransform, viewlayout, viewtype,
// viewerstow, vieweroption, viewportformat, viewerformat), installed in the
// root network's command manager in place of the stand-ins once, when the
// first viewer pane is made.
#pragma once

void OP3DinstallViewCommands();
