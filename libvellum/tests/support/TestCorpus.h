#ifndef VELLUM_TESTS_SUPPORT_TESTCORPUS_H
#define VELLUM_TESTS_SUPPORT_TESTCORPUS_H

#include <string>
#include <vector>

// The real PDF files of other producers under $SHARED_DIR/corpus/pdf-samples, sorted; empty
// when SHARED_DIR is not set.
std::vector<std::string> CorpusPdfPaths();

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Replaces the file's content by the bytes; false when they could not all be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

#endif
