// Setting the machine's network answer around a test (for tests that link
// util/).
#pragma once

#include "util/UT_Env.h"

namespace kvtest {

// The socket factories choose TCP when the machine has a network (its own
// host name resolves) and shared memory when it has none. A test of one
// road sets the answer for its life, so it takes that road whatever the
// machine running it answers; afterwards the machine decides again.
class NetworkAnswer {
public:
    explicit NetworkAnswer(bool available) { set(available); }
    ~NetworkAnswer() { UTsetNetworkAvailable(-1); }
    void set(bool available) { UTsetNetworkAvailable(available ? 1 : 0); }
    NetworkAnswer(const NetworkAnswer &) = delete;
    NetworkAnswer &operator=(const NetworkAnswer &) = delete;
};

} // namespace kvtest
