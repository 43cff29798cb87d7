// The dialog builders of the parameter and colour gadgets: PARM,
// PARMFIELD, PARMSLIDER, VECTORFIELD, SCROLLER, RGBEDIT, HSVEDIT,
// COLORLIST, COLORPALETTE and RAMPEDIT.
#pragma once

void SIinstallParmGadgets();
