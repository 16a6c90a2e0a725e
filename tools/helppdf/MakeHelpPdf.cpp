// make_help_pdf <help text> <PDF>: writes the PDF of one help text (see
// HelpPdf.h). The build's "help_pdfs" target runs it for every text in
// tools/help and puts the PDFs into data/, from where they are shipped.
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/helppdf/HelpPdf.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_help_pdf <help text> <PDF>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "make_help_pdf: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string strError;
    const int nPages = helppdf::WriteHelpPdf(ss.str(), argv[2], &strError);
    if (nPages == 0) {
        std::cerr << "make_help_pdf: " << strError << "\n";
        return 1;
    }
    std::cout << argv[2] << ": " << nPages << (nPages == 1 ? " page\n" : " pages\n");
    return 0;
}
