#pragma once
// Include in exactly one source file of a program (the file with main): the
// OpenMP threads of that program sleep as soon as a parallel region ends
// instead of spinning for milliseconds. A spinning team takes the cores the
// window's thread, the X server and other programs need, and on a busy
// machine makes every extra thread slower than one.
//
// The OpenMP runtime reads OMP_WAIT_POLICY once, while the shared libraries
// are initialised, before any constructor of the program runs; so the
// setting is made from the program's pre-initialisation array, which the
// loader runs first. A policy the user set in the environment is kept.
#include <cstdlib>

namespace gfx {
namespace {

void SetPassiveWaitPolicy(int, char**, char**)
{
    setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
}

// Only executables have a pre-initialisation array: a shared library must
// not include this header.
[[gnu::section(".preinit_array"), gnu::used]] void (*s_pfnSetPassiveWaitPolicy)(int, char**,
                                                                                char**) = &SetPassiveWaitPolicy;

} // namespace
} // namespace gfx
