#ifndef VELLUM_TESTS_SUPPORT_TESTCORPUS_H
#define VELLUM_TESTS_SUPPORT_TESTCORPUS_H

#include <string>
#include <vector>

// The real PDF files of other producers under $SHARED_DIR/corpus/pdf-samples, sorted; empty
// when SHARED_DIR is not set.
std::vector<std::string> CorpusPdfPaths();
// A file of the corpus by its path below pdf-samples ("" without SHARED_DIR).
std::string CorpusPath(const std::string& relative);
// Why the corpus cannot be used: SHARED_DIR unset, or its folder missing or without PDF
// files; "" when it can.
std::string CorpusUnavailable();
// The commands of the list that cannot be found, separated by spaces; "" when all can.
std::string MissingTools(const std::vector<std::string>& tools);

// At the start of a test (or of a fixture's SetUp): skips it, saying why, when the corpus is
// missing or a tool it runs is. Tests that fail for any other reason fail.
#define SKIP_WITHOUT_CORPUS()                                                                 \
    do {                                                                                      \
        const std::string corpusReason_ = CorpusUnavailable();                                \
        if (!corpusReason_.empty())                                                           \
            GTEST_SKIP() << corpusReason_;                                                    \
    } while (0)
#define SKIP_WITHOUT_TOOLS(...)                                                               \
    do {                                                                                      \
        const std::string missingTools_ = MissingTools({__VA_ARGS__});                        \
        if (!missingTools_.empty())                                                           \
            GTEST_SKIP() << "not installed: " << missingTools_;                               \
    } while (0)

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Replaces the file's content by the bytes; false when they could not all be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

#endif
