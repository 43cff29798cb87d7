// Converts its argument, read as a float, to an int and prints the result.
// The sanitized build must stop here when the value does not fit an int
// (build_FloatCastTrapTest): the check that a conversion a synth's numbers
// can reach is reported and not passed over.
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    volatile float value = argc > 1 ? std::strtof(argv[1], nullptr) : 0.0f;
    const int converted = static_cast<int>(value);
    std::printf("converted to %d\n", converted);
    return 0;
}
