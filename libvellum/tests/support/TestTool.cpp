/*
 * Runs the vellum-tool program and pdfinfo through the shell for tests and hands back what they
 * print, with the exit code for vellum-tool. Paths added to a command here go through
 * QuoteArgument first.
 */
#include "TestTool.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

std::string VellumToolPath()
{
    char self[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    self[n > 0 ? n : 0] = 0;
    std::string dir(self);
    return dir.substr(0, dir.rfind('/')) + "/vellum-tool";
}

std::string QuoteArgument(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

SToolRun RunVellumTool(const std::string& args)
{
    SToolRun run;
    std::string err = TempPath("tool-stderr");
    run.out = RunCommand(QuoteArgument(VellumToolPath()) + " " + args + " 2>" + QuoteArgument(err), &run.exitCode);
    run.err = ReadWholeFile(err);
    unlink(err.c_str());
    return run;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes)
{
    std::string path = TempPath(name);
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

int PdfInfoPageCount(const std::string& path)
{
    int nExit = -1;
    std::string info = RunCommand("pdfinfo " + QuoteArgument(path) + " 2>/dev/null", &nExit);
    size_t at = info.find("\nPages:");
    if (nExit != 0 || at == std::string::npos)
        return -1;
    // The match is seven characters long and the eighth skips the first blank; atoi passes over
    // the others.
    return atoi(info.c_str() + at + 8);
}
