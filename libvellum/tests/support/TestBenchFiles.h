#ifndef VELLUM_TESTS_SUPPORT_TESTBENCHFILES_H
#define VELLUM_TESTS_SUPPORT_TESTBENCHFILES_H

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

class CPdfDocument;

// What the benchmarks share: a large PDF built from the corpus, and children whose peak memory
// is measured the same way for the engine and for qpdf.

// Run by hand, a benchmark finds the corpus beside the checkout unless SHARED_DIR names it.
void UseSharedBesideCheckout();

// A steady-clock duration in milliseconds.
double Milliseconds(std::chrono::steady_clock::duration d);

// Runs the shell command (output discarded); its wall time in milliseconds, or NaN when it did
// not exit with 0.
double TimeCommandMs(const std::string& command);

// Single quotes around a path for a shell command.
std::string ShellQuote(const std::string& s);

// A large file built once per variant with qpdf from every page of every clean unencrypted
// corpus file, eight times over, with or without object streams; removed when the program
// ends. Empty when the corpus or qpdf is missing.
const std::string& BigCorpusPdf(bool bObjectStreams);

// A file of nObjects small objects (dictionaries with an array and a string) behind a classic
// cross-reference table, built once per count; removed when the program ends. Empty when it
// cannot be written.
const std::string& ManyObjectsPdf(int nObjects);

// Runs the command line in a child (output discarded); its wall time in seconds, or -1 when it
// could not run or did not exit with 0.
double RunChildSeconds(const std::vector<std::string>& argv);

// Runs the command line in a child (output discarded); its peak resident size in MiB, or -1.
double RunChildPeakMB(const std::vector<std::string>& argv);

// Runs the function in a forked child; its peak resident size in MiB (what the child inherited
// counts as well), or -1 when it could not run or did not return 0.
double ForkPeakMB(int (*pWork)(void*), void* pContext);

// Loads every object of the document's cross-reference table with its decoded stream data;
// how many loaded, with the decoded bytes of the last stream in *pDecoded.
size_t LoadEveryObject(CPdfDocument& document, uint64_t* pDecoded);

#endif
