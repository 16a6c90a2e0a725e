#pragma once
// Small helpers of the GUI tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace guitest {

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace guitest
