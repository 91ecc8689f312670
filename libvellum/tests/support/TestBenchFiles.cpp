/*
 * Builds large PDF inputs for the benchmarks and measures the time and peak memory of work done in
 * child processes. Both file builders cache their paths in statics and register each finished file
 * in one shared list, whose destructor unlinks the files at exit. Command lines given as argument
 * vectors go through a common fork-and-exec helper, and peak memory comes from the resource usage
 * that wait4 reports for that child. Failures come back as values: an empty path, -1 or NaN.
 */
#include "TestBenchFiles.h"

#include "AnyObjectReader.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <map>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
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
// Children here leave through _exit, which skips this object's destructor, so a forked child does
// not delete files the parent still uses.
SBuiltFiles g_built;

// The child's peak resident size in MiB once it has ended, or -1 (also for a failed child).
double WaitPeakMB(pid_t pid)
{
    int status = 0;
    struct rusage usage = {};
    // wait4 reports the usage of this one child, so children that ended earlier do not raise the
    // figure.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // Linux gives ru_maxrss in KiB, so 51200 becomes 50 MiB.
    return usage.ru_maxrss / 1024.0;
}

// Starts the command line with its output discarded; the child's pid, or -1.
pid_t StartChild(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp failed; the non-zero status lets the parent tell this from a
        // successful run.
        _exit(127);
    }
    return pid;
}

// Seconds on the monotonic clock, so that setting the system time does not distort a measured
// interval.
double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

void UseSharedBesideCheckout()
{
    std::string here = __FILE__;
    // A source path /w/repo/libvellum/tests/x.cpp gives /w/repo/../shared; the final 0 keeps a
    // SHARED_DIR that is already set.
    size_t at = here.rfind("/libvellum/");
    if (at != std::string::npos)
        setenv("SHARED_DIR", (here.substr(0, at) + "/../shared").c_str(), 0);
}

std::string ShellQuote(const std::string& s)
{
    return "'" + s + "'";
}

const std::string& BigCorpusPdf(bool bObjectStreams)
{
    // One slot per variant, indexed by the bool. A failed build leaves it empty, so the next call
    // tries again.
    static std::string paths[2];
    std::string& path = paths[bObjectStreams];
    if (!path.empty())
        return path;
    UseSharedBesideCheckout();
    std::string pages;
    for (const std::string& file : CorpusPdfPaths()) {
        // Only files that qpdf reads without complaint and without a password can be merged.
        std::string check = "qpdf --requires-password " + ShellQuote(file) + " >/dev/null 2>&1";
        int rc = system(check.c_str());
        std::string clean = "qpdf --check " + ShellQuote(file) + " >/dev/null 2>&1";
        // qpdf --requires-password exits with 2 for a file that is not encrypted, and --check
        // exits with 0 when it finds neither errors nor warnings.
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
        // Searching for the path with its quotes keeps a path that is merely part of a longer one
        // from matching.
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

const std::string& ManyObjectsPdf(int nObjects)
{
    static std::map<int, std::string> paths;
    // std::map keeps references to its elements valid when other counts are added, so a returned
    // path survives later calls.
    std::string& path = paths[nObjects];
    if (!path.empty())
        return path;
    std::string out = "/tmp/vellum-bench-objects-" + std::to_string(getpid()) + "-" + std::to_string(nObjects) + ".pdf";
    FILE* f = fopen(out.c_str(), "wb");
    if (!f)
        return path;
    // Indexed by object number, so slot 0 stays unused.
    std::vector<long> offsets(static_cast<size_t>(nObjects) + 1, 0);
    fputs("%PDF-1.4\n", f);
    for (int n = 1; n <= nObjects; ++n) {
        offsets[n] = ftell(f);
        if (n == 1)
            fputs("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", f);
        else if (n == 2)
            fputs("2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n", f);
        else
            fprintf(f, "%d 0 obj\n<< /N %d /A [1 2 3] /S (object %d) >>\nendobj\n", n, n, n);
    }
    long xref = ftell(f);
    fprintf(f, "xref\n0 %d\n0000000000 65535 f \n", nObjects + 1);
    // A classic cross-reference entry is exactly 20 bytes, hence the space before the newline.
    // Object 1 follows the 9-byte header line, so its offset is written as 0000000009.
    for (int n = 1; n <= nObjects; ++n)
        fprintf(f, "%010ld 00000 n \n", offsets[n]);
    fprintf(f, "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", nObjects + 1, xref);
    // fclose writes out what is still buffered, so the path is kept only once that has succeeded.
    if (fclose(f) == 0) {
        path = out;
        g_built.paths.push_back(out);
    }
    return path;
}

double RunChildSeconds(const std::vector<std::string>& argv)
{
    double start = Now();
    pid_t pid = StartChild(argv);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Now() - start;
}

double RunChildPeakMB(const std::vector<std::string>& argv)
{
    pid_t pid = StartChild(argv);
    int status = 0;
    struct rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

double ForkPeakMB(int (*pWork)(void*), void* pContext)
{
    pid_t pid = fork();
    // The work runs on the child's copy of memory, so what it writes through pContext to ordinary
    // memory does not reach the parent.
    if (pid == 0)
        _exit(pWork(pContext) == 0 ? 0 : 1);
    return WaitPeakMB(pid);
}

size_t LoadEveryObject(CPdfDocument& document, uint64_t* pDecoded)
{
    // One reader serves every load, which is why the length taken after the loop is not a sum over
    // the objects.
    CAnyObjectReader object(&document);
    size_t nLoaded = 0;
    const CPdfXRefTable& table = document.GetXRefTable();
    for (auto* node = table.First(); node; node = CPdfXRefTable::Next(node))
        nLoaded += document.LoadObject(static_cast<int>(CPdfXRefTable::Number(node)),
                                       static_cast<int>(CPdfXRefTable::Generation(node)), &object) == PDF_OK;
    *pDecoded = object.DecodedLength();
    return nLoaded;
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double TimeCommandMs(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    int exitCode = -1;
    RunCommand(command + " >/dev/null 2>&1", &exitCode);
    return exitCode == 0 ? Milliseconds(std::chrono::steady_clock::now() - start) : NAN;
}
