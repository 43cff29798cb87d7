// The program's resource files (message texts, the colour table) live on
// disk, on the search path or inside the program's archive. Finding them is
// the archive layer's work, which sits above this library: its start-up
// installer sets the pair of functions below, and the core asks through
// them. With nothing installed no resource is found.
#pragma once

#include <istream>

// Opens the resource of that relative name (e.g. "error/Common"), or null.
// token receives what the matching close needs.
typedef std::istream *(*UT_ResourceOpenFunc)(const char *name, void *&token);
typedef void (*UT_ResourceCloseFunc)(std::istream *stream, void *token);

void UTsetResourceSource(UT_ResourceOpenFunc open, UT_ResourceCloseFunc close);
// True once a source is installed.
bool UThasResourceSource();

// Null when no source is installed or the resource is not found.
std::istream *UTopenResource(const char *name, void *&token);
// Closes a stream of UTopenResource (null is ignored).
void UTcloseResource(std::istream *stream, void *token);
