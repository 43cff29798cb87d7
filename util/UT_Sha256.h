// The SHA-256 digest of a byte stream: fed in pieces of any size, read out
// once as 32 bytes or as 64 lower-case hexadecimal digits. Install records
// use it to tell a file the install wrote from any other of the same name.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>

class UT_Sha256
{
public:
    enum { DIGEST_BYTES = 32, BLOCK_BYTES = 64 };

    UT_Sha256();

    // Adds size bytes to the stream.
    void update(const void *data, size_t size);

    // Ends the stream and writes its digest; the object starts a new
    // stream afterwards.
    void finish(unsigned char digest[DIGEST_BYTES]);

    // Ends the stream and returns its digest as hexadecimal text.
    std::string finishHex();

private:
    void block(const unsigned char *p);

    uint32_t myState[8];
    unsigned char myBuffer[BLOCK_BYTES];
    size_t myFill;
    uint64_t myLength; // bytes fed so far
};

// The hexadecimal digest of one block of bytes.
std::string UTsha256Hex(const void *data, size_t size);
