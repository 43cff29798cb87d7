// The QEL set-up the fuzz targets share: messages silenced, and one surface
// context for the whole run holding every op group of the library and the
// geometry ops.
#pragma once

#include "qel/QEL_DataSegment.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_Types.h"

inline void fuzzQelQuiet(const char *) {}

inline QEL_GeoContext *fuzzQelLibraryContext()
{
    static QEL_GeoContext *ctx = [] {
        QELsetErrorHandler(fuzzQelQuiet);
        QELsetWarningHandler(fuzzQelQuiet);
        QELsetVaryingSize(256);
        QELinstallLibrary();
        auto *c = new QEL_GeoContext("Sop");
        c->addOpGroups(QEL_GROUP_ALL);
        QELaddGeoOps(*c, 1);
        return c;
    }();
    return ctx;
}
