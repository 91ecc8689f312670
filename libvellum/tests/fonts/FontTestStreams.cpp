/*
 * Turns font files into the text of PDF stream objects, and has ps2pdf make a PDF with embedded
 * Type 1C fonts. Input that cannot be used gives "", which callers can test before they build a
 * PDF or skip.
 */
#include "FontTestStreams.h"

#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Type1Stream(const std::string& path, bool bLength3)
{
    return Type1ProgramStream(ReadFile(path), bLength3);
}

std::string Type1ProgramStream(const std::string& t1, bool bLength3)
{
    size_t nEexec = t1.find("eexec");
    // The last "cleartomark" is sought, since the trailer ends the program and encrypted bytes lie
    // before it.
    size_t nClear = t1.rfind("cleartomark");
    if (t1.empty() || nEexec == std::string::npos || nClear == std::string::npos)
        return "";
    // Length1 includes "eexec" and its line end: with "eexec" at 100 and one line feed after it,
    // n1 is 106.
    size_t n1 = nEexec + 5;
    while (n1 < t1.size() && (t1[n1] == '\r' || t1[n1] == '\n'))
        ++n1;
    // Walks back over zeros and line breaks to the trailer's start, never past n1, so Length2
    // cannot wrap below zero. The three lengths add up to the file's size.
    size_t nZeros = nClear;
    while (nZeros > n1 && (t1[nZeros - 1] == '0' || t1[nZeros - 1] == '\r' || t1[nZeros - 1] == '\n'))
        --nZeros;
    std::string dict = "<< /Length " + std::to_string(t1.size()) + " /Length1 " + std::to_string(n1) + " /Length2 " +
                       std::to_string(nZeros - n1);
    if (bLength3)
        dict += " /Length3 " + std::to_string(t1.size() - nZeros);
    return dict + " >>\nstream\n" + t1 + "\nendstream";
}

std::string TrueTypeStream(const std::string& path, const std::string& length1)
{
    std::string ttf = ReadFile(path);
    if (ttf.empty())
        return "";
    return "<< /Length " + std::to_string(ttf.size()) + length1 + " >>\nstream\n" + ttf + "\nendstream";
}

std::string GhostscriptType1CPdf()
{
    const std::string ps = TempPath("type1c.ps"), pdf = TempPath("type1c.pdf");
    std::ofstream(ps) << "%!PS\n<< /PageSize [216 108] >> setpagedevice\n"
                         "/NimbusRoman-Regular findfont 36 scalefont setfont 10.08 30.24 moveto (Rag&Q fi) show\n"
                         "/NimbusSans-Bold findfont 24 scalefont setfont 10.08 70 moveto (Wonky AV) show\n"
                         "showpage\n";
    int nExit = -1;
    RunCommand("ps2pdf " + QuoteArgument(ps) + " " + QuoteArgument(pdf) + " 2>&1", &nExit);
    remove(ps.c_str());
    // The PDF stays on disk for the caller to remove. Only the PostScript source is deleted here.
    return nExit == 0 && !ReadFile(pdf).empty() ? pdf : "";
}
