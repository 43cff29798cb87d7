// The viewers' pick event record; it is defined with the operators.
#pragma once

#include "op/DM_PickEvent.h"
