// Installs the archive as the source of the program's resource files at
// start-up. This file is linked into every program that uses the archive
// layer (not only when something references it), so message texts and
// colour names are found wherever the layer is present.
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "util/UT_Resource.h"

namespace {

std::istream *openResource(const char *name, void *&token)
{
    VFS_Archive *archive = vfsGetArchive(1);
    if (!archive)
        return nullptr;
    VFS_Entry *entry = nullptr;
    std::istream *is = archive->openStream(name, &entry, VFS_TYPE_RESOURCE, 0);
    token = entry;
    return is;
}

void closeResource(std::istream *stream, void *token)
{
    if (VFS_Archive *archive = vfsGetArchive(1))
        archive->closeStream(stream, static_cast<VFS_Entry *>(token));
}

struct Installer {
    Installer() { UTsetResourceSource(openResource, closeResource); }
} theInstaller;

} // namespace
