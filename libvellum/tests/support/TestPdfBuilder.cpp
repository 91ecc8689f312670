/*
 * Builds small PDF files as strings, opens them as documents and runs command line tools on files.
 * BuildPdf numbers the object values and hands them to BuildPdfFromObjects, which records offsets
 * while it writes. The qpdf and pdftotext helpers go through RunCommand, and TempPath names the
 * files they exchange. Both ways to open a document end in OpenFile, which settles ownership and
 * status.
 */
#include "TestPdfBuilder.h"

#include "TestBufferFile.h"
#include "TestDiskFile.h"

#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra)
{
    std::vector<std::string> framed;
    for (size_t i = 0; i < objects.size(); ++i)
        framed.push_back(std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj");
    return BuildPdfFromObjects(framed, trailerExtra);
}

std::string BuildPdfFromObjects(const std::vector<std::string>& objects, const std::string& trailerExtra, bool bTable)
{
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (const std::string& o : objects) {
        // Taken before the object is appended, so it is the offset of its first byte; the first
        // object is at 9, after the header line.
        offsets.push_back(out.size());
        out += o + "\n";
    }
    size_t xref = out.size();
    if (bTable) {
        // Entry 0 is the head of the free list, hence one entry more than there are objects.
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t o : offsets) {
            // An entry has to be exactly 20 bytes: 10 + 1 + 5 + 1 + 1 and then a space and a
            // newline.
            snprintf(line, sizeof(line), "%010zu 00000 n \n", o);
            out += line;
        }
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra + ">>\n";
    // Without a table this offset is that of the trailer keyword.
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string RunCommand(const std::string& command, int* pExit)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (pExit)
            *pExit = -1;
        return out;
    }
    char buffer[65536];
    size_t n;
    // The pipe is read to its end before pclose, which waits for the command; a command blocked on
    // a full pipe would not finish.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int status = pclose(pipe);
    if (pExit)
        *pExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string TempPath(const std::string& name)
{
    static std::atomic<unsigned> s_nNext(0);
    const char* dir = getenv("TMPDIR");
    // The process number separates test programs running at once and the atomic counter separates
    // threads. The name comes last to keep its extension. No file is created here.
    return std::string(dir ? dir : "/tmp") + "/vellum-test-" + std::to_string(getpid()) + "-" +
           std::to_string(++s_nNext) + "-" + name;
}

bool ToolsAvailable()
{
    int nQpdf = -1, nPdfToText = -1;
    RunCommand("qpdf --version >/dev/null 2>&1", &nQpdf);
    RunCommand("pdftotext -v >/dev/null 2>&1", &nPdfToText);
    return nQpdf == 0 && nPdfToText == 0;
}

std::string QpdfVariant(const std::string& path, const std::string& options, const std::string& password)
{
    std::string out = TempPath("variant.pdf");
    int nExit = -1;
    RunCommand("qpdf --password='" + password + "' " + options + " '" + path + "' '" + out + "' >/dev/null 2>&1", &nExit);
    // Status 3 means qpdf wrote the file but had warnings. After other failures a partly written
    // file is removed.
    if (nExit != 0 && nExit != 3) {
        unlink(out.c_str());
        return "";
    }
    return out;
}

int QpdfCheck(const std::string& path, const std::string& password, std::string* pOutput)
{
    int nExit = -1;
    std::string out = RunCommand("qpdf --password='" + password + "' --check '" + path + "' 2>&1", &nExit);
    if (pOutput)
        *pOutput = out;
    return nExit;
}

std::string PdfText(const std::string& path, const std::string& password)
{
    std::string upw = password.empty() ? "" : " -upw '" + password + "'";
    return RunCommand("pdftotext -q" + upw + " '" + path + "' - 2>/dev/null");
}

namespace {

STestDocument OpenFile(CPdfFile* pFile, int nFileStatus, IPdfResourceManager* pResources,
                       uint32_t nMemoryBudget = kTestMemoryBudget)
{
    STestDocument d;
    // The result owns the file before it is opened, so a failed open still releases it. In
    // STestDocument the document is declared after the file and so is destroyed first.
    d.file.reset(pFile);
    d.document.reset(new CPdfDocument(pResources, nullptr, nMemoryBudget));
    // Without a file the document exists but stays unopened, and the status is the one the caller
    // passed.
    d.status = pFile ? d.document->Open(pFile, 0) : nFileStatus;
    return d;
}

}  // namespace

STestDocument OpenPdfBytes(const std::string& bytes, IPdfResourceManager* pResources, uint32_t nMemoryBudget)
{
    return OpenFile(CTestBufferFile::Create(bytes), -1000, pResources, nMemoryBudget);
}

STestDocument OpenPdfPath(const std::string& path, IPdfResourceManager* pResources)
{
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(path.c_str(), "rb", &pFile);
    // The status from the disk file counts only when pFile is null.
    return OpenFile(pFile, status, pResources);
}
