#ifndef VELLUM_TESTS_SUPPORT_TESTPEERTEXT_H
#define VELLUM_TESTS_SUPPORT_TESTPEERTEXT_H

#include <string>
#include <vector>

// Texts as peers give them back, made comparable with what was written.

// NFKC: presentation forms (shaped Arabic, ligatures) become the letters they show.
std::string Nfkc(const std::string& utf8);
// Without the directional marks and embeddings that pdftotext puts around right-to-left text.
std::string WithoutBidiControls(const std::string& utf8);
// The whitespace-separated words of a line.
std::vector<std::string> Words(const std::string& line);
// pdffonts' table of the file, one row of words per font (the two heading lines left out); the
// last eight words of a row are type (two words), encoding, emb, sub, uni, object, generation.
std::vector<std::vector<std::string>> PdffontsRows(const std::string& path);

#endif
