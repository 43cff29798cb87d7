// Feeds arbitrary bytes through a named pipe and a loopback TCP connection
// and reads them back with UT_NamedPipe and UT_NetSocket in pieces whose
// sizes come from the data; every byte must come out once, in order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "util/UT_NamedPipe.h"
#include "util/UT_NetSocket.h"

namespace {

struct Endpoints {
    int serverWord = -1, clientWord = -1;
    UT_NamedPipe pipeServer{&serverWord}, pipeClient{&clientWord};
    std::unique_ptr<UT_NetSocket> listener, client, accepted;
    bool ok = false;
    Endpoints()
    {
        std::string name = "kv-fuzz-" + std::to_string(long(getpid()));
        if (!pipeServer.openServer(name.c_str()) ||
            !pipeClient.openClient(name.c_str()))
            return;
        listener.reset(new UT_NetSocket(0, 1, 1));
        client.reset(new UT_NetSocket("127.0.0.1", listener->getPort(), 1, -1, 0));
        if (client->connect() != 0)
            return;
        int status;
        accepted.reset(listener->accept(1, &status));
        ok = accepted != nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Endpoints e;
    if (!e.ok || size < 1)
        return 0;
    size_t payload = size / 2 < 4096 ? size / 2 : 4096;
    const uint8_t *sizes = data + payload;
    size_t nSizes = size - payload;

    // Pipe: written whole, read in pieces.
    if (e.pipeServer.write(data, int(payload)) != int(payload) && payload)
        __builtin_trap();
    std::string got;
    char buf[256];
    for (size_t i = 0; got.size() < payload && i < nSizes + payload; i++) {
        int want = 1 + sizes[i % (nSizes ? nSizes : 1)] % 255;
        int n = e.pipeClient.read(buf, want);
        if (n < 0 || n > want)
            __builtin_trap();
        got.append(buf, size_t(n));
    }
    if (got != std::string(reinterpret_cast<const char *>(data), payload))
        __builtin_trap();

    // TCP: written whole, read in pieces of exactly the asked size.
    int written = 0;
    if (payload && (e.client->write(data, int(payload), &written) != 0 ||
                    written != int(payload)))
        __builtin_trap();
    got.clear();
    for (size_t i = 0; got.size() < payload; i++) {
        int want = 1 + sizes[i % (nSizes ? nSizes : 1)] % 255;
        if (size_t(want) > payload - got.size())
            want = int(payload - got.size());
        int n = 0;
        if (e.accepted->read(buf, want, &n) != 0 || n != want)
            __builtin_trap();
        got.append(buf, size_t(n));
    }
    if (got != std::string(reinterpret_cast<const char *>(data), payload))
        __builtin_trap();
    return 0;
}
