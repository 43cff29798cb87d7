// Platform layer: per-thread variables that other files read and write.
#pragma once

// Declares a per-thread variable of a plain type (an integer or a pointer,
// no constructor, a constant initial value) that files other than its own
// use: "extern SYS_THREAD_POD int counter;" in the header and
// "SYS_THREAD_POD int counter = 0;" in one source file.
//
// A C++ thread_local declared for other files is reached there through an
// access function that first runs the variable's initialiser when its file
// has one (a weak symbol that is null when it has none) and returns a
// reference. g++ checks that reference against null in its sanitizer
// builds (-fsanitize=null) with the flags of the addition that forms the
// address, and the linker may turn that addition into a lea, which sets no
// flags: the check then reads the flags of the test of the initialiser
// symbol and reports a store to a null pointer where the address is sound.
// The compiler's own __thread has no initialiser to run, hence no access
// function and no such check; g++ and clang both take it.
#define SYS_THREAD_POD __thread
