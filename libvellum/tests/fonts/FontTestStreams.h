#ifndef VELLUM_TESTS_FONTS_FONTTESTSTREAMS_H
#define VELLUM_TESTS_FONTS_FONTTESTSTREAMS_H

#include <string>

// The bytes of a file, "" when it cannot be read.
std::string ReadFile(const std::string& path);
// A .t1 file as a /FontFile stream: clear text through "eexec" and its line end, the
// encrypted part up to the trailer of zeros, then the trailer. "" when the file is absent.
std::string Type1Stream(const std::string& path, bool bLength3 = true);
// The same for the bytes of a .t1 program.
std::string Type1ProgramStream(const std::string& t1, bool bLength3 = true);
// A font file as a /FontFile2 stream with the given extra entries (" /Length1 N" or "").
std::string TrueTypeStream(const std::string& path, const std::string& length1);

// A file that ghostscript's ps2pdf makes of a page of text in two URW faces, which it embeds
// as Type 1C subsets, at a new temporary path; "" when ps2pdf is missing or fails.
std::string GhostscriptType1CPdf();

#endif
