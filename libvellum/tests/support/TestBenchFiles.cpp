#include "TestBenchFiles.h"

#include "AnyObjectReader.h"
#include "TestCorpus.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kCopies = 8;

// Removes the built files when the program ends.
struct SBuiltFiles {
    std::vector<std::string> paths;
    ~SBuiltFiles()
    {
        for (const std::string& p : paths)
            unlink(p.c_str());
    }
};
SBuiltFiles g_built;

// The child's peak resident size in MiB once it has ended, or -1 (also for a failed child).
double WaitPeakMB(pid_t pid)
{
    int status = 0;
    struct rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

std::string ShellQuote(const std::string& s)
{
    return "'" + s + "'";
}

const std::string& BigCorpusPdf(bool bObjectStreams)
{
    static std::string paths[2];
    std::string& path = paths[bObjectStreams];
    if (!path.empty())
        return path;
    std::string pages;
    for (const std::string& file : CorpusPdfPaths()) {
        // Only files that qpdf reads without complaint and without a password can be merged.
        std::string check = "qpdf --requires-password " + ShellQuote(file) + " >/dev/null 2>&1";
        int rc = system(check.c_str());
        std::string clean = "qpdf --check " + ShellQuote(file) + " >/dev/null 2>&1";
        if (WIFEXITED(rc) && WEXITSTATUS(rc) == 2 && system(clean.c_str()) == 0)
            pages += " " + ShellQuote(file);
    }
    if (pages.empty())
        return path;
    // qpdf merges pages of one path only once: each round takes copies under new names.
    std::string all;
    std::string dir = "/tmp/vellum-bench-pages-" + std::to_string(getpid());
    for (int i = 0; i < kCopies; ++i) {
        std::string copy = dir + "/" + std::to_string(i);
        std::string cmd = "mkdir -p " + copy + " && cp" + pages + " " + copy + "/";
        if (system(cmd.c_str()) != 0)
            return path;
        for (const std::string& file : CorpusPdfPaths())
            if (pages.find(ShellQuote(file)) != std::string::npos)
                all += " " + ShellQuote(copy + "/" + file.substr(file.rfind('/') + 1));
    }
    std::string out = "/tmp/vellum-bench-big-" + std::to_string(getpid()) + (bObjectStreams ? "-objstm" : "") + ".pdf";
    std::string cmd = "qpdf --empty --warning-exit-0 " + std::string(bObjectStreams ? "--object-streams=generate " : "") +
                      "--pages" + all + " -- " + ShellQuote(out) + " >/dev/null 2>&1";
    if (system(cmd.c_str()) == 0) {
        path = out;
        g_built.paths.push_back(out);
    }
    std::string clean = "rm -rf " + dir;
    if (system(clean.c_str()) != 0)
        path.clear();
    return path;
}

double RunChildPeakMB(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

double ForkPeakMB(int (*pWork)(void*), void* pContext)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(pWork(pContext) == 0 ? 0 : 1);
    return WaitPeakMB(pid);
}

size_t LoadEveryObject(CPdfDocument& document, uint64_t* pDecoded)
{
    CAnyObjectReader object(&document);
    size_t nLoaded = 0;
    const CPdfXRefTable& table = document.GetXRefTable();
    for (auto* node = table.First(); node; node = CPdfXRefTable::Next(node))
        nLoaded += document.LoadObject(static_cast<int>(CPdfXRefTable::Number(node)),
                                       static_cast<int>(CPdfXRefTable::Generation(node)), &object) == PDF_OK;
    *pDecoded = object.DecodedLength();
    return nLoaded;
}
