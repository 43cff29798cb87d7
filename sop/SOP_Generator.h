// Steps the geometry generators share: the quarter turn that stands a
// shape built along z on the orientation menu's axis, a primitive type
// looked up in an operator's table, the conversion of an angle parameter
// to radians, and the error of a build that made nothing.
#pragma once

class SOP_Node;
class UT_StopTracker;

// The orientation menu (0 X axis, 1 Y axis, 2 Z axis) as the axis letter
// of a quarter turn for a shape whose own axis is z: 'y' brings z onto x,
// 'x' brings it onto y; Z axis and other values turn nothing (0).
char SOPzAxisTurn(int orient);

// The entry of a primitive-type table for a menu index; an index outside
// the table (set by an expression) takes its nearest end.
unsigned SOPprimitiveType(const unsigned *table, int count, int index);

// An angle parameter in degrees as radians: by 1/180 first, then by pi,
// each step rounded to single precision, so that 360 degrees becomes
// exactly the single-precision full turn.
float SOPdegreesToRadians(float degrees);

// After a build: when it made nothing and no error says why (the builders
// refuse sizes beyond their point bound without a message), a SOP error
// naming what was asked for. stops watches the build's interrupt from
// before the build: a build stopped by the user or by the cook's budget is
// no fault of the parameters and adds nothing (the cook reports the
// interruption, or the budget's message).
void SOPcheckBuilt(const void *made, const char *what, const UT_StopTracker &stops);
