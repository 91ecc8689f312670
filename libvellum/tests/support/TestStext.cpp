/*
 * Runs mutool on one page and reads its XML by scanning for angle brackets instead of using a
 * parser. Elements are taken in output order, and two running values, the line count and the
 * latest font size, are stamped on the characters that follow. The helpers extract one attribute
 * from an element's text and turn a character's text into a code point. A character element
 * without a needed attribute ends the scan with *pOk false, and the characters gathered so far are
 * still returned.
 */
#include "TestStext.h"

#include "TestBenchFiles.h"
#include "TestPdfBuilder.h"

#include <stdlib.h>
#include <string.h>

namespace {

// The value of name="..." in an element, unescaped; false when it is absent.
bool Attribute(const std::string& element, const char* name, std::string* pValue)
{
    // The leading space stops a short name from matching the end of a longer one, as "x" would in
    // bbox="...".
    std::string key = std::string(" ") + name + "=\"";
    size_t at = element.find(key);
    if (at == std::string::npos)
        return false;
    at += key.size();
    size_t end = element.find('"', at);
    if (end == std::string::npos)
        return false;
    std::string raw = element.substr(at, end - at), value;
    static const struct {
        const char* entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    // Decoded text is not scanned again, so "&amp;lt;" gives "&lt;". Numeric references pass
    // through unchanged for FirstCodePoint to read.
    for (size_t i = 0; i < raw.size();) {
        bool bDone = false;
        for (const auto& e : kEntities) {
            if (raw.compare(i, strlen(e.entity), e.entity) == 0) {
                value += e.c;
                i += strlen(e.entity);
                bDone = true;
                break;
            }
        }
        if (!bDone)
            value += raw[i++];
    }
    *pValue = value;
    return true;
}

// A character as mutool writes it: UTF-8, or a numeric reference for the unprintable ones.
char32_t FirstCodePoint(const std::string& utf8)
{
    // strtoul stops at the semicolon: "&#x1f;" gives 31.
    if (utf8.compare(0, 3, "&#x") == 0)
        return static_cast<char32_t>(strtoul(utf8.c_str() + 3, nullptr, 16));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
    if (utf8.empty())
        return 0;
    if (p[0] < 0x80 || utf8.size() < 2)
        return p[0];
    // Two-byte form: C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
    if (p[0] < 0xE0)
        return (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    if (p[0] < 0xF0 || utf8.size() < 4)
        return utf8.size() < 3 ? 0xFFFD : (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
}

}  // namespace

std::vector<SStextChar> MutoolStextChars(const std::string& path, int page, bool* pOk)
{
    int nExit = -1;
    std::string xml = RunCommand("mutool draw -q -F stext -o - " + ShellQuote(path) + " " + std::to_string(page) +
                                     " 2>/dev/null",
                                 &nExit);
    std::vector<SStextChar> chars;
    *pOk = nExit == 0 && xml.find("<page") != std::string::npos;
    float fSize = 0;
    // Starts below zero so that the first line element makes it 0.
    int nLine = -1;
    for (size_t at = xml.find('<'); *pOk && at != std::string::npos; at = xml.find('<', at + 1)) {
        size_t end = xml.find('>', at);
        if (end == std::string::npos)
            break;
        std::string element = xml.substr(at, end - at + 1);
        std::string value;
        if (element.compare(0, 6, "<line ") == 0) {
            ++nLine;
        } else if (element.compare(0, 6, "<font ") == 0 && Attribute(element, "size", &value)) {
            fSize = strtof(value.c_str(), nullptr);
        } else if (element.compare(0, 6, "<char ") == 0) {
            SStextChar c = {};
            std::string quad, x, y;
            if (!Attribute(element, "quad", &quad) || !Attribute(element, "x", &x) || !Attribute(element, "y", &y) ||
                !Attribute(element, "c", &value)) {
                *pOk = false;
                break;
            }
            // strtof skips leading blanks and moves p past each number, so eight calls walk the
            // list. When numbers run out, p stays put and the remaining values are 0.
            char* p = &quad[0];
            for (float& v : c.quad)
                v = strtof(p, &p);
            c.x = strtof(x.c_str(), nullptr);
            c.y = strtof(y.c_str(), nullptr);
            c.c = FirstCodePoint(value);
            c.size = fSize;
            c.line = nLine;
            chars.push_back(c);
        }
    }
    return chars;
}
