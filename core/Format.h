#pragma once
// printf into a std::string (any length); defined with the string helpers.
#include <cstdarg>
#include <string>

std::string FormatV(const char* pszFormat, va_list args) __attribute__((format(printf, 1, 0)));
std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
