#pragma once
// Small JPEG, PNG and TIFF images made with their libraries for the decoder
// and map tests.
#include <string>

namespace tvtest {
// Left half red, right half blue.
std::string MakeJpeg(unsigned nWidth, unsigned nHeight, bool bProgressive = false);
// An "image bomb": a small JPEG whose header claims nWidth x nHeight pixels
// (the data that follows holds 16 x 16).
std::string MakeJpegBomb(unsigned nWidth, unsigned nHeight, bool bProgressive);

// PNG and TIFF pictures share one pattern: left half red, right half blue;
// the lower half has green 128 (the upper none), so a picture upside down
// shows. With alpha, the right half is half transparent (alpha 128).
struct STestImage {
    unsigned nWidth = 64;
    unsigned nHeight = 32;
    bool bAlpha = false;
    bool bInterlaced = false;    // PNG
    unsigned nCompression = 1;   // TIFF: COMPRESSION_NONE, _LZW, _ADOBE_DEFLATE...
    unsigned nRowsPerStrip = 0;  // TIFF: 0 the library's default
    unsigned nTile = 0;          // TIFF: tiles of nTile x nTile instead of strips
    bool bBottomUp = false;      // TIFF: the bottom row stored first
};
std::string MakePng(const STestImage& image);
std::string MakeTiff(const STestImage& image);
// The pattern's pixel (premultiplied 0xAARRGGBB) at a point of the picture.
unsigned TestImagePixel(const STestImage& image, unsigned x, unsigned y);
} // namespace tvtest
