/*
 * Fills the movie module's hook table, leaving one slot of it null.
 */
#include "mov/MV_Install.h"

#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "util/UT_HookList.h"

const UT_ModuleHooks MVmoduleHooks = {"mov", MVinitMovieLibrary, nullptr,
                                      MVresetModule};
