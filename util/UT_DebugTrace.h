// Tracing hooks called by operator and format registration. They do
// nothing; they mark where a tracing build would record what registers.
#pragma once

void UTdebugTrace(const void *object, const char *label, int a, int b);
void UTdebugNote(const char *label, const void *object, int a);

// The label of the code unit currently registering operators, functions or
// formats. Nothing sets it, so it is null; callers then record "Internal"
// or their own default.
const char *UTgetRegistrationSource();
