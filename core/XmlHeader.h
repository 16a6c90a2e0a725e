#pragma once
// The block of XML comments at the head of every XML file the program writes:
// a boxed warning not to edit the file, then the file name, the time of
// writing, the computer, the user, the program and the XML library.
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

// Appends the fourteen comment lines to an empty document, before the root
// element is appended.
void AddXmlFileHeader(pugi::xml_document& doc, const std::filesystem::path& path);

// The fourteen comment texts for the given values, each " %-*.*s " padded to
// the width of the longest line (in characters).
std::vector<std::string> MakeXmlFileHeaderLines(const std::string& strFileName, const std::string& strCreated,
                                                const std::string& strComputer, const std::string& strUser,
                                                const std::string& strProgram);
