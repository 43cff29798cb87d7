#include "util/UT_Resource.h"

#include <atomic>
#include <memory>
#include <vector>

namespace {

struct ResourceSource {
    UT_ResourceOpenFunc open;
    UT_ResourceCloseFunc close;
};

// Set at start-up by the archive layer; read from any thread.
std::atomic<const ResourceSource *> theSource{nullptr};

// Every pair of functions installed, one record each, kept for the process
// so that a reader still using an older one stays valid (installs happen on
// the main thread, a handful of pairs per process at most).
std::vector<std::unique_ptr<ResourceSource>> &sourceRecords()
{
    static auto *records = new std::vector<std::unique_ptr<ResourceSource>>;
    return *records;
}

} // namespace

void UTsetResourceSource(UT_ResourceOpenFunc open, UT_ResourceCloseFunc close)
{
    if (!open || !close) {
        theSource.store(nullptr);
        return;
    }
    // Start-up runs again in tests: the same pair takes its record again.
    std::vector<std::unique_ptr<ResourceSource>> &records = sourceRecords();
    for (const std::unique_ptr<ResourceSource> &r : records)
        if (r->open == open && r->close == close) {
            theSource.store(r.get());
            return;
        }
    records.push_back(std::make_unique<ResourceSource>(ResourceSource{open, close}));
    theSource.store(records.back().get());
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
