// The expression functions that shape channel segments ("linear()",
// "cubic()", "bezier()", "spline()" ...) and read the segment being
// evaluated, the functions eval, evals, noise, turb, snoise, sturb, param and
// raw, the value type "define" (named constants read as bare identifiers),
// the variable type "localVar" (the variables of the evaluation context, such
// as $F or $IV), the string expander of the expression language, and their
// one-time installation (CHinstallFunctions, defined here).
//
// Every function works on the process-wide current channel manager and its
// evaluation context (the collection being evaluated, its current channel
// and that channel's current segment). Main thread only.
#pragma once

#include <cstdint>

struct EXPR_Context;

class CH_Collection;
class CH_TensionSpline;
class EXPR_Function;
struct EXPR_Type;

// A named constant. Records are static data of whoever registers them; the
// defines table keeps pointers to them and never copies or frees them.
struct CH_Define {
    const char *name;
    float value;
};

// Registers a named constant. A name that is already registered keeps its
// first definition; a different value writes
// "WARNING: Symbol conflict for define <name>" to the standard error stream.
void CHaddDefine(CH_Define *define);
// The registered define of that name, or null.
CH_Define *CHfindDefine(const char *name);

// Installs the standard expression sets (float, string, vector, variable
// types) and the string expander; installing again changes nothing.
void CHinitExpressionLanguage();
// Installs the language, the two types and the curve functions (the
// channel library's start-up table); installing again changes nothing.
void CHinstallFunctions();

// The expression language's string expander: expands $NAME, ${NAME} and
// back-quoted expressions of text through the current manager at its
// evaluation time and context. Returns a malloc'ed copy (never null).
char *CHexpandExpressionString(const char *text);
// The same for an evaluation's context: a channel context's time,
// collection and channel (else the current manager's evaluation state).
char *CHexpandExpressionString(const char *text, const EXPR_Context &ctx);

// The record owned by a "localVar" cell.
struct CH_LocalVarRecord {
    int table;              // 0: the manager's global variables
    int id;                 // the variable's id in its table
    CH_Collection *context; // the collection that found it, or null
    char *name;             // the variable's name (malloc'ed)
};

// The static function table (ended by a descriptor with a null name), and
// the two type records, as registered by CHinstallFunctions.
EXPR_Function *CHgetCurveFunctionTable();
EXPR_Type *CHgetDefineType();
EXPR_Type *CHgetLocalVarType();

// ---------------------------------------------------------------------
// The curve shapes as plain functions of the curve context, so that the
// handlers and any other code compute them the same way.

// The context of one segment evaluation: t is the channel-local time,
// start/end the segment's local start and end, in/out its key values,
// s0/s1 its slopes and a0/a1 its accelerations.
struct CH_CurveContext {
    float t;
    float start;
    float end;
    float in;
    float out;
    float s0;
    float s1;
    float a0;
    float a1;
};

// Ease kinds of CHcurveEase / CHcurveEasePower.
enum { CH_EASE_INOUT = 0, CH_EASE_IN = 1, CH_EASE_OUT = 2 };

float CHcurveLinear(const CH_CurveContext &c);
float CHcurveCubic(const CH_CurveContext &c);
float CHcurveQuintic(const CH_CurveContext &c);
float CHcurveEase(const CH_CurveContext &c, int kind);
float CHcurveEasePower(const CH_CurveContext &c, int kind, float power);
float CHcurveBezier(const CH_CurveContext &c);
// The cubic Hermite curve from v0 to v1 over [start, end] with slopes m0 and
// m1 (value units per second), as cubic() computes it.
float CHcurveHermite(float t, float start, float end, float v0, float v1,
                     float m0, float m1);
// The repeat functions' wrap of q into [s, e).
float CHcurveWrap(float q, float s, float e);

// ---------------------------------------------------------------------
// The spline function's shared state.

// The one spline that spline() fits (created on first use).
CH_TensionSpline *CHgetSplinePoints();
// How many times spline() has fitted its spline since the process started:
// each run of spline segments keeps its fit (on its first segment), reused
// while the run's collected points stay bit-for-bit the same.
unsigned CHgetSplineFitCount();
// Makes every kept fit stale, so that the next spline() evaluation of each
// run fits again.
void CHinvalidateSplineFit();
