// Saving and restoring environment variables around a test (for tests
// that link util/).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "util/UT_Env.h"

namespace kvtest {

// Keeps the values of some environment variables from construction and
// puts them back (set, or unset when they were unset) on destruction, so a
// test may point HOME and the like at its scratch folder.
class SavedEnv {
public:
    explicit SavedEnv(std::initializer_list<const char *> names)
    {
        for (const char *name : names) {
            const char *v = UTgetEnv(name);
            mySaved.push_back({name, v != nullptr, v ? v : ""});
        }
    }
    ~SavedEnv()
    {
        for (const Saved &s : mySaved) {
            if (s.wasSet)
                UTsetEnv(s.name.c_str(), s.value.c_str());
            else
                UTunsetEnv(s.name.c_str());
        }
    }
    SavedEnv(const SavedEnv &) = delete;
    SavedEnv &operator=(const SavedEnv &) = delete;

private:
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> mySaved;
};

} // namespace kvtest
