// The stored forms of clips: the keyword text form's tokenizer and
// run-length data, and the settings record that channel operators save
// beside a kept clip.
#pragma once

#include <iosfwd>
#include <string>

// The next whitespace-separated token of is into buffer (at most size - 1
// characters; a longer word goes on as the next token). A '#' that starts
// a token starts a comment to the end of the line. Returns buffer, empty
// at the end of the input.
char *CLreadToken(std::istream &is, char *buffer, int size);

// Reads n samples in the run-length form ("@N value" stands for N copies
// of value). Returns 1 when all n were filled, 0 when the input ended or a
// run reached past n (nothing is written past out[n-1]).
int CLloadRunLengthData(std::istream &is, int n, float *out);

// The settings record a channel operator saves with its kept clip.
class CL_ClipOptions
{
public:
    CL_ClipOptions();
    CL_ClipOptions(const CL_ClipOptions &) = default;
    CL_ClipOptions &operator=(const CL_ClipOptions &) = default;

    // Returns 0, or -1 for an unknown version or a damaged stream.
    int load(std::istream &is, int binary);

    int myFlag1;
    int myFlag2;
    float myValue1;
    float myValue2;
    float myTolerance;
    std::string myPattern;
    std::string myText; // not stored
};
