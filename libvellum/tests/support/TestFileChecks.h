#ifndef VELLUM_TESTS_SUPPORT_TESTFILECHECKS_H
#define VELLUM_TESTS_SUPPORT_TESTFILECHECKS_H

#include "core/PdfFile.h"

#include <functional>
#include <string>

// Checks that every file implementation over disk must pass, shared by the test double and
// the Java bridge's stdio file.

// Reads up to length bytes at the position; what came.
std::string ReadAt(CPdfFile* file, uint64_t position, size_t length);
uint64_t Position(CPdfFile* file);

// A small document with four bytes of junk before its header.
extern const char kJunkPrefixedDocument[];
// Clones keep the original's document values, and reading through one moves no other.
void ExpectIndependentClones(CPdfFile* file);

// Opens the path with an fopen mode ("rb", "r+b", "w+b" or any other for the invalid case).
typedef std::function<int(const std::string& path, const char* mode, CPdfFile** ppFile)> FileOpener;

// Each runs in a directory of its own that it leaves empty.
void ExpectClonesHaveTheirOwnPositions(const std::string& dir, const FileOpener& open);
void ExpectWritesSeenByClonesAndCloningNeverTruncates(const std::string& dir, const FileOpener& open);
void ExpectReadsPastTheEndAndOpenFailures(const std::string& dir, const FileOpener& open);

#endif
