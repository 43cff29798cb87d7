// Reads arbitrary bytes as an index of scripted operator types and makes a
// type of every record. Every input must end in records or nothing, never
// a crash, a hang, an overrun or a huge allocation. The bytes are written
// to a file of the run's scratch folder, the one place an index is read
// from; includes may name that file again.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "op/OP_DialogScript.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string file = [] {
        UTsetEnv("KELVO_PATH", "/nonexistent-kelvo-path");
        const char *dir = UTgetTempDirectory();
        std::string f = std::string(dir ? dir : "/tmp") + "/QELsop";
        UTsetEnv("KV_FUZZ_INDEX", f.c_str());
        return f;
    }();
    {
        std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), (std::streamsize)size);
    }
    OP_ScriptRecordList list;
    OPreadScriptTypeIndex(file.c_str(), list);
    for (const auto &record : list) {
        std::unique_ptr<OP_ScriptOperatorType> type(OPnewScriptOperatorType(
            *record, nullptr, 1, 9999, 0, nullptr));
        volatile int n = type->getMinInputs() + type->getMaxInputs();
        (void)n;
    }
    return 0;
}
