#pragma once
// Small JPEG images made with libjpeg for the decoder tests.
#include <string>

namespace tvtest {
// Left half red, right half blue.
std::string MakeJpeg(unsigned nWidth, unsigned nHeight, bool bProgressive = false);
// An "image bomb": a small JPEG whose header claims nWidth x nHeight pixels
// (the data that follows holds 16 x 16).
std::string MakeJpegBomb(unsigned nWidth, unsigned nHeight, bool bProgressive);
} // namespace tvtest
