#ifndef VELLUM_TESTS_SUPPORT_TESTPDFBUILDER_H
#define VELLUM_TESTS_SUPPORT_TESTPDFBUILDER_H

#include "core/PdfDocument.h"
#include "core/PdfFile.h"

#include <memory>
#include <string>
#include <vector>

// A PDF file whose object n (from 1) has the value objects[n - 1], with a classic table and
// /Root 1 0 R; trailerExtra goes into the trailer as it is.
std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "");
// The same from whole object texts ("n 0 obj ... endobj", the offsets of the table in their
// order); without a table when bTable is false.
std::string BuildPdfFromObjects(const std::vector<std::string>& objects, const std::string& trailerExtra = "",
                                bool bTable = true);

// The standard output of a shell command; *pExit, when given, gets its exit status (-1 when it
// did not exit normally or could not be started).
std::string RunCommand(const std::string& command, int* pExit = nullptr);

// A new path in the temporary folder, unique to this process and this call.
std::string TempPath(const std::string& name);

// Whether qpdf and pdftotext can be run.
bool ToolsAvailable();
// A variant of a file made by qpdf with the options, at a new temporary path; "" when qpdf
// cannot make it (warnings are accepted).
std::string QpdfVariant(const std::string& path, const std::string& options, const std::string& password = std::string());
// qpdf --check's exit status; its output goes to *pOutput when given.
int QpdfCheck(const std::string& path, const std::string& password = std::string(), std::string* pOutput = nullptr);
// The text pdftotext finds.
std::string PdfText(const std::string& path, const std::string& password = std::string());

// A document opened over bytes in memory (or a file on disk).
struct STestDocument {
    struct FileReleaser {
        void operator()(CPdfFile* file) const
        {
            if (file)
                file->Release();
        }
    };
    std::unique_ptr<CPdfFile, FileReleaser> file;
    std::unique_ptr<CPdfDocument> document;
    int status = -999;
};

// The memory budget of the documents tests open.
const uint32_t kTestMemoryBudget = 64u << 20;
STestDocument OpenPdfBytes(const std::string& bytes, IPdfResourceManager* pResources = nullptr,
                           uint32_t nMemoryBudget = kTestMemoryBudget);
STestDocument OpenPdfPath(const std::string& path, IPdfResourceManager* pResources = nullptr);

#endif
