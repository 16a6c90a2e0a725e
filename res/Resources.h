#pragma once
// Resources built into the program.
#include <cstddef>

// The bytes of a built-in JPEG resource: the day maps 363 and 414 (both are
// the built-in day map). False when the program holds no such resource.
bool FindJpgResource(unsigned nId, const unsigned char** ppData, size_t* pnSize);
