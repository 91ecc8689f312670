/*
 * Gives the font tests their file paths and raw bytes, and runs Python scripts through the shell
 * where a test needs fontTools to build or read a font. SystemFontPath and FontToolsAvailable
 * report absence with an empty string or false, so a test can ask first and skip itself.
 */
#include "SfntTestFiles.h"

#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::string TestFontPath(const std::string& name)
{
    // The data folder is found beside this source file, through the path the compiler was given
    // for it.
    return (fs::path(__FILE__).parent_path() / "data" / name).string();
}

std::string SystemFontPath(const std::string& relative)
{
    for (const char* root : {"/usr/share/fonts/truetype/", "/usr/share/fonts/opentype/"}) {
        std::string path = root + relative;
        if (fs::exists(path))
            return path;
    }
    return std::string();
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A file that can't be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FontToolsAvailable()
{
    // The probe starts a Python process, so its answer is kept for the rest of the run.
    static const bool bAvailable = [] {
        int nExit = -1;
        RunCommand("/usr/bin/python3 -c 'import fontTools' 2>/dev/null", &nExit);
        return nExit == 0;
    }();
    return bAvailable;
}

std::string RunFontTools(const std::string& script, const std::vector<std::string>& args, int* pExit)
{
    std::string path = WriteTempFile("fonttools.py", script);
    std::string command = "/usr/bin/python3 " + QuoteArgument(path);
    for (const std::string& arg : args)
        command += " " + QuoteArgument(arg);
    // Standard error joins the returned text, so a Python traceback reaches the caller's failure
    // message.
    return RunCommand(command + " 2>&1", pExit);
}
