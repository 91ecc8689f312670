#ifndef VELLUM_TESTS_FONTS_SFNTTESTFILES_H
#define VELLUM_TESTS_FONTS_SFNTTESTFILES_H

#include <stdint.h>
#include <string>
#include <vector>

// A committed test font of tests/fonts/data.
std::string TestFontPath(const std::string& name);
// A font of the Debian font packages ("dejavu/DejaVuSans.ttf" below /usr/share/fonts/truetype,
// or an opentype path), or "" when it is not installed.
std::string SystemFontPath(const std::string& relative);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Whether Debian's python has fontTools.
bool FontToolsAvailable();
// The standard output of a fontTools script run with the arguments (each passed as one word);
// *pExit gets its exit status.
std::string RunFontTools(const std::string& script, const std::vector<std::string>& args, int* pExit);

#endif
