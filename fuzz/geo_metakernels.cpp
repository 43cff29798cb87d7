// Kernel list files: any bytes must be read without crashing, and a file
// that includes itself must end. The list keeps its built-in kernels.
#include "geo/GEO_MetaKernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/kv_fuzz_metakernels." +
               std::to_string(getpid());
    }();
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    GEO_MetaKernelList *list = GEO_MetaKernelList::getList();
    list->loadFile(path.c_str());
    if (list->entries() != 4)
        std::abort();
    std::remove(path.c_str());
    return 0;
}
