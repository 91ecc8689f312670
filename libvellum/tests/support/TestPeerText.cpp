/*
 * Makes text comparable through ICU and splits the pdffonts table into words.
 */
#include "TestPeerText.h"

#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <sstream>

std::string Nfkc(const std::string& utf8)
{
    // ICU calls do nothing when handed a failed status, so it must start as U_ZERO_ERROR.
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* pNfkc = icu::Normalizer2::getNFKCInstance(error);
    if (U_FAILURE(error))
        return "(not normalised)";
    icu::UnicodeString normal = pNfkc->normalize(icu::UnicodeString::fromUTF8(utf8), error);
    std::string out;
    return U_SUCCESS(error) ? normal.toUTF8String(out) : "(not normalised)";
}

std::string WithoutBidiControls(const std::string& utf8)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8), kept;
    // Goes by UTF-16 units. The dropped controls are single units and no surrogate falls in the
    // ranges tested, so characters stored as pairs stay whole.
    for (int32_t i = 0; i < text.length(); ++i) {
        char16_t c = text.charAt(i);
        if (c != 0x200E && c != 0x200F && !(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069))
            kept.append(c);
    }
    std::string out;
    return kept.toUTF8String(out);
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string w; split >> w;)
        words.push_back(w);
    return words;
}

std::vector<std::vector<std::string>> PdffontsRows(const std::string& path)
{
    std::istringstream fonts(RunCommand("pdffonts " + QuoteArgument(path)));
    std::vector<std::vector<std::string>> rows;
    int nLine = 0;
    for (std::string line; std::getline(fonts, line); ++nLine)
        if (nLine >= 2 && !line.empty())
            rows.push_back(Words(line));
    return rows;
}
