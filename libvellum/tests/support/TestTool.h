#ifndef VELLUM_TESTS_SUPPORT_TESTTOOL_H
#define VELLUM_TESTS_SUPPORT_TESTTOOL_H

#include <string>

// One run of vellum-tool, which is built beside the test executables.
struct SToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string VellumToolPath();
// args is shell text: quote paths with QuoteArgument.
SToolRun RunVellumTool(const std::string& args);
// A single-quoted shell word holding the text exactly.
std::string QuoteArgument(const std::string& text);
// Writes bytes to a new file at a temporary path (TempPath) and returns the path.
std::string WriteTempFile(const std::string& name, const std::string& bytes);

// The page count pdfinfo reports for the file, or -1.
int PdfInfoPageCount(const std::string& path);

#endif
