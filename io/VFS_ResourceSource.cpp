// The archive as the source of the program's resource files (message
// texts, colour names), installed by the archive layer's start-up.
#include "io/VFS_Install.h"
#include "util/UT_HookList.h"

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

} // namespace

void VFSinstall()
{
    UTsetResourceSource(openResource, closeResource);
}

const UT_ModuleHooks VFSmoduleHooks = {"io", VFSinstall, nullptr, nullptr};
