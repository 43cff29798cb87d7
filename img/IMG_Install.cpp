#include "img/IMG_Install.h"

#include "img/IMG_Format.h"
#include "img/IMG_RasterIO.h"
#include "util/UT_HookList.h"

void IMGinstall()
{
    IMGinstallFormats();
    if (!dynamic_cast<IMG_InertRasterSource *>(IMGgetInstalledRasterSource()))
        IMGsetRasterSource(new IMG_InertRasterSource);
}

void IMGlistHooks(UT_HookList &list)
{
    IMG_RasterSource *source = IMGgetInstalledRasterSource();
    list.add("IMGsetRasterSource", source != nullptr,
             dynamic_cast<IMG_InertRasterSource *>(source) != nullptr,
             "the composite family serves images by name");
}
