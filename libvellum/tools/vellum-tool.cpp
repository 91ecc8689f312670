// vellum-tool: a command-line driver of the engine for tests, benchmarks and users.
//   vellum-tool info FILE [--password PW]
//   vellum-tool object FILE NUM [GEN] [--password PW]
//   vellum-tool stream FILE NUM [GEN] [--password PW] [--raw]
//   vellum-tool load-all FILE [--password PW]
// Exit status 0 on success, otherwise 1 with the engine's status code and its name on stderr.

#include "AnyObjectReader.h"
#include "TestDiskFile.h"
#include "TestResourceManager.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// A large budget: the tool reads whatever a phone would, and more.
const uint32_t kMemoryBudget = 1u << 30;

int Fail(int status)
{
    fprintf(stderr, "error %d %s\n", status, PdfStatusName(status));
    return 1;
}

int Usage()
{
    fprintf(stderr,
            "usage: vellum-tool info FILE [--password PW]\n"
            "       vellum-tool object FILE NUM [GEN] [--password PW]\n"
            "       vellum-tool stream FILE NUM [GEN] [--password PW] [--raw]\n"
            "       vellum-tool load-all FILE [--password PW]\n");
    return 2;
}

struct SArguments {
    std::string command;
    std::string path;
    int nNumber = 0;
    int nGeneration = 0;
    bool bHasNumber = false;
    bool bRaw = false;
    const char* password = nullptr;
};

bool ParseNumber(const char* text, int* pValue)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 0x7FFFFFFF)
        return false;
    *pValue = static_cast<int>(value);
    return true;
}

bool ParseArguments(int argc, char** argv, SArguments* pArgs)
{
    if (argc < 3)
        return false;
    pArgs->command = argv[1];
    pArgs->path = argv[2];
    int nPositional = 0;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
            pArgs->password = argv[++i];
        } else if (strcmp(argv[i], "--raw") == 0 && pArgs->command == "stream") {
            pArgs->bRaw = true;
        } else if (nPositional == 0 && ParseNumber(argv[i], &pArgs->nNumber)) {
            pArgs->bHasNumber = true;
            ++nPositional;
        } else if (nPositional == 1 && ParseNumber(argv[i], &pArgs->nGeneration)) {
            ++nPositional;
        } else {
            return false;
        }
    }
    bool bNeedsNumber = pArgs->command == "object" || pArgs->command == "stream";
    return bNeedsNumber == pArgs->bHasNumber;
}

struct SCounts {
    unsigned nObjects = 0;
    unsigned nLoaded = 0;
    unsigned nStreams = 0;
    uint64_t nBytes = 0;
    int nFirstError = 0;
};

// Loads every object in use; with bStreams every stream's data is decoded too.
SCounts LoadAll(CPdfDocument& document, bool bStreams)
{
    SCounts counts;
    CAnyObjectReader object(&document);
    CPdfIndirectObject plain(&document);
    const CPdfXRefTable& table = document.GetXRefTable();
    for (const CPdfXRefTable::Node* node = table.First(); node; node = CPdfXRefTable::Next(node)) {
        ++counts.nObjects;
        int nNumber = static_cast<int>(CPdfXRefTable::Number(node));
        int nGeneration = static_cast<int>(CPdfXRefTable::Generation(node));
        int status = bStreams ? document.LoadObject(nNumber, nGeneration, &object)
                              : document.LoadObject(nNumber, nGeneration, &plain);
        if (status == PDF_OK) {
            ++counts.nLoaded;
            if (bStreams && object.IsStream()) {
                ++counts.nStreams;
                counts.nBytes += object.DecodedLength();
            }
        } else if (counts.nFirstError == 0) {
            counts.nFirstError = status;
        }
    }
    return counts;
}

int RunInfo(CPdfDocument& document)
{
    SCounts counts = LoadAll(document, false);
    unsigned nVersion = document.GetVersion().GetValue();
    printf("version: %u.%u\n", nVersion / 100, nVersion % 100);
    printf("objects: %u\n", counts.nObjects);
    printf("loaded: %u\n", counts.nLoaded);
    printf("encrypted: %s\n", document.GetEncryptDictionary() ? "yes" : "no");
    printf("repaired: %s\n", document.IsRepaired() ? "yes" : "no");
    return 0;
}

int RunLoadAll(CPdfDocument& document)
{
    SCounts counts = LoadAll(document, true);
    printf("objects: %u\n", counts.nLoaded);
    printf("streams: %u\n", counts.nStreams);
    printf("bytes: %llu\n", static_cast<unsigned long long>(counts.nBytes));
    return counts.nFirstError ? Fail(counts.nFirstError) : 0;
}

int RunObject(CPdfDocument& document, const SArguments& args)
{
    CAnyObjectReader object(&document);
    int status = document.LoadObject(args.nNumber, args.nGeneration, &object);
    if (status != PDF_OK)
        return Fail(status);
    printf("%s\n", PdfSyntaxText(object.GetObject()).c_str());
    if (object.IsStream())
        printf("decoded length: %llu\n", static_cast<unsigned long long>(object.DecodedLength()));
    return 0;
}

int RunStream(CPdfDocument& document, const SArguments& args)
{
    // The data is written only once it is known to be a stream that loads whole.
    CAnyObjectReader probe(&document);
    int status = document.LoadObject(args.nNumber, args.nGeneration, &probe);
    if (status != PDF_OK)
        return Fail(status);
    if (!probe.IsStream())
        return Fail(PDF_ERR_WRONG_TYPE);
    CAnyObjectReader object(&document, CAnyObjectReader::kCount, stdout);
    object.SetRawData(args.bRaw);
    status = document.LoadObject(args.nNumber, args.nGeneration, &object);
    fflush(stdout);
    return status == PDF_OK ? 0 : Fail(status);
}

}  // namespace

int main(int argc, char** argv)
{
    SArguments args;
    if (!ParseArguments(argc, argv, &args))
        return Usage();
    if (args.command != "info" && args.command != "object" && args.command != "stream" && args.command != "load-all")
        return Usage();
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(args.path.c_str(), "rb", &pFile);
    if (status != PDF_OK)
        return Fail(status);
    int nExit = 0;
    {
        // Passwords are tried as given and in Latin-1, as a phone would try them.
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, kMemoryBudget);
        status = document.Open(pFile, 0);
        if (status == PDF_OK && document.RequiresPassword())
            status = args.password ? document.SetPassword(args.password) : PDF_ERR_ACCESS_DENIED;
        if (status != PDF_OK)
            nExit = Fail(status);
        else if (args.command == "info")
            nExit = RunInfo(document);
        else if (args.command == "object")
            nExit = RunObject(document, args);
        else if (args.command == "stream")
            nExit = RunStream(document, args);
        else
            nExit = RunLoadAll(document);
    }
    pFile->Release();
    return nExit;
}
