// Shared by the image reader targets: reads every line of an opened file
// in its own layout and translated to byte RGBA, bottom line first.
#pragma once

#include <cstdint>
#include <vector>

#include "img/IMG_File.h"

inline void imgFuzzReadAll(IMG_File *file)
{
    if (!file)
        return;
    const IMG_Stat &stat = file->getStat();
    std::vector<uint8_t> line(size_t(stat.width) *
                              IMGbytesPerPixel(stat.type, stat.model));
    for (int y = 0; y < stat.height; y++)
        if (!file->readLine(y, line.data()))
            break;
    file->close();
    delete file;
}
