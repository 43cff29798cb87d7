#include "util/UT_Resource.h"

#include <atomic>

namespace {

struct ResourceSource {
    UT_ResourceOpenFunc open;
    UT_ResourceCloseFunc close;
};

// Set once at start-up by the archive layer; read from any thread.
std::atomic<const ResourceSource *> theSource{nullptr};

} // namespace

void UTsetResourceSource(UT_ResourceOpenFunc open, UT_ResourceCloseFunc close)
{
    // Sources are installed a handful of times per process at most; the old
    // record is kept alive so that a reader still using it stays valid.
    theSource.store((open && close) ? new ResourceSource{open, close} : nullptr);
}

bool UThasResourceSource() { return theSource.load() != nullptr; }

std::istream *UTopenResource(const char *name, void *&token)
{
    token = nullptr;
    const ResourceSource *src = theSource.load();
    return (src && name) ? src->open(name, token) : nullptr;
}

void UTcloseResource(std::istream *stream, void *token)
{
    const ResourceSource *src = theSource.load();
    if (stream && src)
        src->close(stream, token);
}
