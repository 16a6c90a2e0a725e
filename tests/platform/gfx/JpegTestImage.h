#pragma once
// Small JPEG images made with libjpeg for the decoder tests.
#include <string>

namespace tvtest {
// Left half red, right half blue.
std::string MakeJpeg(unsigned nWidth, unsigned nHeight);
}
