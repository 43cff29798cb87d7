// Keyed hashing of names that outside content chooses.
//
// A table whose keys a synth picks (point strings, track names, node names)
// must not hash with a function an attacker can compute ahead of time, or
// crafted names all land in one chain and every add walks it. SipHash with
// a key drawn once per process from the platform keeps the chains short
// whatever the names. Hash values made this way differ from run to run:
// they must never be written out or decide an order that is saved or shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SipHash-2-4 and SipHash-1-3 of the len bytes at data under the key
// (k0, k1): the key's 16 bytes read as two little-endian words.
uint64_t UTsipHash24(uint64_t k0, uint64_t k1, const void *data, size_t len);
uint64_t UTsipHash13(uint64_t k0, uint64_t k1, const void *data, size_t len);

// The process's hash key: drawn from the platform on first use, then fixed
// for the life of the process.
const uint64_t *UTprocessHashKey();

// SipHash-1-3 of s under the process key: the hash of the string tables
// that outside content fills.
uint64_t UTkeyedStringHash(std::string_view s);

// The same folded to 32 bits, for tables that keep a 32-bit hash per slot.
inline uint32_t UTkeyedStringHash32(std::string_view s)
{
    const uint64_t h = UTkeyedStringHash(s);
    return uint32_t(h ^ (h >> 32));
}

// The hasher of std::unordered_map / std::unordered_set keyed by strings that
// outside content chooses. Iterating such a container visits its keys in an
// order that changes from run to run: use it only where that order never
// reaches a file, a menu or a cook's output.
struct UT_KeyedStringHasher {
    size_t operator()(std::string_view s) const { return size_t(UTkeyedStringHash(s)); }
    size_t operator()(const std::string &s) const { return size_t(UTkeyedStringHash(s)); }
};
