// Word and number reads of the channel text form, straight from the
// stream's buffer. Each gives what `is >> word` and `is >> value` give on a
// stream in the C locale (the same characters taken, the same value and the
// same stream state), without the per-read setup of the formatted
// extractors, which dominated the loading of long channels.
#pragma once

#include <iosfwd>
#include <string>

// One word separated by white space, as `is >> word`. False (and failbit,
// word unchanged) when the stream has no further word.
bool CHreadWord(std::istream &is, std::string &word);

// One float, as `is >> value`: white space skipped, then the longest
// sign-digits-point-exponent prefix taken and converted. On a failed
// conversion value is 0 (±FLT_MAX when it overflows) and failbit is set;
// when there is nothing left to read, value is unchanged. False when the
// stream has failed.
bool CHreadFloat(std::istream &is, float &value);
