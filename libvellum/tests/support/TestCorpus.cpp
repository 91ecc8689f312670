/*
 * Locates the PDF corpus under SHARED_DIR and offers small helpers for files and shell tools. The
 * environment is read again on each call, so a change to SHARED_DIR takes effect at the next
 * lookup.
 */
#include "TestCorpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace {

const char* SharedDir()
{
    const char* shared = getenv("SHARED_DIR");
    return shared && *shared ? shared : nullptr;
}

std::filesystem::path CorpusRoot()
{
    // Callers check SharedDir() first, because a path cannot be built from null.
    return std::filesystem::path(SharedDir()) / "corpus" / "pdf-samples";
}

}  // namespace

std::vector<std::string> CorpusPdfPaths()
{
    std::vector<std::string> paths;
    if (!SharedDir())
        return paths;
    std::filesystem::path root = CorpusRoot();
    std::error_code error;
    // With the error code, a missing folder ends the loop at once and gives an empty list instead
    // of an exception.
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".pdf")
            paths.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string CorpusPath(const std::string& relative)
{
    return SharedDir() ? (CorpusRoot() / relative).string() : std::string();
}

std::string CorpusUnavailable()
{
    if (!SharedDir())
        return "SHARED_DIR is not set: no corpus";
    if (!std::filesystem::is_directory(CorpusRoot()))
        return "no corpus folder " + CorpusRoot().string();
    if (CorpusPdfPaths().empty())
        return "no PDF file in the corpus folder " + CorpusRoot().string();
    return std::string();
}

std::string MissingTools(const std::vector<std::string>& tools)
{
    // The names are joined by spaces, as in "qpdf mutool"; an empty result means that all were
    // found.
    std::string missing;
    for (const std::string& tool : tools) {
        std::string command = "command -v '" + tool + "' >/dev/null 2>&1";
        if (system(command.c_str()) != 0)
            missing += (missing.empty() ? "" : " ") + tool;
    }
    return missing;
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also catches late write errors.
    out.close();
    return !out.fail();
}
