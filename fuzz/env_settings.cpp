// Settings read from the environment and the key store: the registry
// defaults (with their %VARIABLE% references), the interrupt threshold and
// the memory pool's settings. The input is split at its first two
// newlines: a value name, the value, and the text given to the numeric
// settings.
#include "sys/SYS_File.h"
#include "sys/SYS_Registry.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"
#include "util/UT_MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void
prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char base[1024];
    if (SYSmakeScratchDir("kvfuzzenv-", base, sizeof(base)) != 0)
        abort();
    UTsetEnv("XDG_CONFIG_HOME", base);
    UTsetEnv("FUZZ_A", "a%FUZZ_B%");
    UTsetEnv("FUZZ_B", "%FUZZ_A%");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    prepare();
    std::string fields[3];
    size_t f = 0;
    for (size_t i = 0; i < size && f < 3; ++i)
    {
        char c = (char)data[i];
        if (c == '\n' && f < 2)
            ++f;
        else if (c != '\0')
            fields[f] += c;
    }

    // A stored default of any name and value.
    std::string name = "FUZZ_" + fields[0];
    if (name.find('/') == std::string::npos && name.size() < 200 &&
        SYSregSetValue(UT_REGISTRY_DEFAULTS_KEY, name.c_str(), SYS_REG_SZ,
                       fields[1].data(), (int)fields[1].size()) == 0)
    {
        UTforgetRegistryDefaults();
        UTloadRegistryDefaults();
        const char *value = UTgetEnv(name.c_str());
        if (value && strlen(value) > 4096)
            __builtin_trap();
        UTunsetEnv(name.c_str());
        SYSregDeleteValue(UT_REGISTRY_DEFAULTS_KEY, name.c_str());
    }

    UTsetEnv("UT_INTERRUPT_THRESH", fields[2].c_str());
    int threshold = UT_Interrupt::readThreshold();
    if (threshold <= 0)
        __builtin_trap();

    UTsetEnv("UT_MAXFREE", fields[2].c_str());
    UTsetEnv("UT_MINSIZE", fields[2].c_str());
    UTsetEnv("UT_PCTEXCESS", fields[2].c_str());
    {
        UT_MemoryPool pool;
        void *a = pool.allocate(50000);
        void *b = pool.allocate(100);
        pool.free(a);
        void *c = pool.allocate(45000);
        c = pool.reallocate(c, 60000);
        pool.free(b);
        pool.free(c);
    }
    UTunsetEnv("UT_MAXFREE");
    UTunsetEnv("UT_MINSIZE");
    UTunsetEnv("UT_PCTEXCESS");
    return 0;
}
