/*
 * Ignores trace calls and gives null as the registration source.
 */
#include "util/UT_DebugTrace.h"

void UTdebugTrace(const void *, const char *, int, int) {}

void UTdebugNote(const char *, const void *, int) {}

const char *UTgetRegistrationSource() { return nullptr; }
