// Every CMap of poppler-data through the host manager, checked code by code against an
// expansion of its blocks made here: blocks in file order, a later entry over an earlier one.
#include "CMapTestSupport.h"

#include "TestCorpus.h"
#include "TestResourceManager.h"
#include "TestTool.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "fonts/PdfCMap.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Has one folder for each character collection, with the CMap files inside; FindFile and the main
// test both look exactly one level down.
const char kFolder[] = "/usr/share/poppler/cMap";

// One PostScript token. A name is kept without its slash, and a literal string is reduced to a
// fixed word, since no CMap rule here reads its contents.
struct SToken {
    enum Kind { kHex, kName, kNumber, kWord, kOpen, kClose } kind;
    std::string text;  // hex: the bytes
};

std::vector<SToken> Tokenize(const std::string& s)
{
    std::vector<SToken> tokens;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '%') {
            while (i < s.size() && s[i] != '\n' && s[i] != '\r')
                ++i;
        } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
            // The doubled bracket is tested before the single one; otherwise a dictionary's
            // opening would be read as a hex string.
            tokens.push_back({SToken::kWord, "<<"});
            i += 2;
        } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '>') {
            tokens.push_back({SToken::kWord, ">>"});
            i += 2;
        } else if (c == '<') {
            size_t end = s.find('>', i);
            std::string hex;
            // Anything but hex digits is dropped, so <87 fa> and <87fa> give the same two bytes.
            for (size_t k = i + 1; k < end; ++k)
                if (isxdigit(static_cast<unsigned char>(s[k])))
                    hex += s[k];
            tokens.push_back({SToken::kHex, HexBytes(hex)});
            i = end + 1;
        } else if (c == '(') {
            // Parentheses nest inside a string, so the end is where the depth returns to 0. A
            // backslash skips the character after it, which keeps an escaped parenthesis out of
            // the count.
            int depth = 0;
            do {
                if (s[i] == '\\')
                    ++i;
                else if (s[i] == '(')
                    ++depth;
                else if (s[i] == ')')
                    --depth;
                ++i;
            } while (depth > 0 && i < s.size());
            tokens.push_back({SToken::kWord, "(string)"});
        } else if (c == '[' || c == ']') {
            tokens.push_back({c == '[' ? SToken::kOpen : SToken::kClose, std::string(1, c)});
            ++i;
        } else {
            size_t start = i;
            while (i < s.size() && !isspace(static_cast<unsigned char>(s[i])) && !strchr("<>[]()/%", s[i]))
                ++i;
            // The loop above stops at a slash without moving, so a name still begins at start and
            // is read here with its own loop.
            if (c == '/') {
                ++i;
                while (i < s.size() && !isspace(static_cast<unsigned char>(s[i])) && !strchr("<>[]()/%{}", s[i]))
                    ++i;
                tokens.push_back({SToken::kName, s.substr(start + 1, i - start - 1)});
                continue;
            }
            std::string word = s.substr(start, i - start);
            bool bNumber = !word.empty() && (isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-');
            tokens.push_back({bNumber ? SToken::kNumber : SToken::kWord, word});
        }
    }
    return tokens;
}

// Joins the bytes with the first one highest: 87 FA gives 0x87FA. The length is lost, so <00> and
// <0000> both give 0, and callers that need it keep the byte count separately.
uint32_t Code(const std::string& bytes)
{
    uint32_t v = 0;
    for (unsigned char b : bytes)
        v = v << 8 | b;
    return v;
}

struct SValue {
    uint32_t value = 0;
    std::vector<unsigned> sequence;  // several characters
};

// What a CMap file (with the files it uses) says.
struct SExpansion {
    bool bCid = false;
    bool bBf = false;
    bool bUsefont = false;
    bool bMissing = false;
    int nWMode = 0;
    std::vector<CPdfGenericCMap::SCodespace> codespace;
    std::unordered_map<uint32_t, SValue> mapping;
    std::unordered_map<uint32_t, uint32_t> notdef;
};

// Returns the path in the first folder that holds the name, or "" when none does.
std::string FindFile(const std::string& name)
{
    for (const auto& dir : fs::directory_iterator(kFolder))
        if (dir.is_directory() && fs::exists(dir.path() / name))
            return (dir.path() / name).string();
    return "";
}

// UTF-16 units of a bf destination; false when it is not UTF-16 text of at most 512 bytes.
bool Units(const std::string& bytes, std::vector<unsigned>* pUnits)
{
    if (bytes.empty() || bytes.size() % 2 || bytes.size() > 512)
        return false;
    // Each pair of bytes is one unit, high byte first: FB 01 gives 0xFB01.
    for (size_t i = 0; i < bytes.size(); i += 2)
        pUnits->push_back(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
    return true;
}

// Code points of units; false for a lone or reversed surrogate.
bool CodePoints(const std::vector<unsigned>& units, std::vector<unsigned>* pOut)
{
    for (size_t i = 0; i < units.size(); ++i) {
        unsigned u = units[i];
        // A low surrogate seen here has no high one before it, because a proper pair is consumed
        // together below.
        if (u >= 0xDC00 && u <= 0xDFFF)
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            // For D840 DC0B: 0x40 shifted by ten is 0x10000, joined with 0x0B it is 0x1000B, and
            // adding 0x10000 gives U+2000B.
            u = (((u & 0x3FF) << 10) | (units[++i] & 0x3FF)) + 0x10000;
        }
        pOut->push_back(u);
    }
    return true;
}

// A destination that is not UTF-16 text is skipped; one character steps by code point, several
// step their last unit; a value that steps out of Unicode is no mapping.
void SetBf(SExpansion* e, uint32_t code, const std::string& dest, uint32_t step)
{
    std::vector<unsigned> units, cps;
    // An unreadable destination leaves any earlier mapping of the code in place, unlike the erase
    // at the end.
    if (!Units(dest, &units) || !CodePoints(units, &cps))
        return;
    bool bOk = true;
    SValue v;
    if (cps.size() == 1) {
        // A surrogate pair counts as one character here, so stepping carries across its halves:
        // D840 DFFF is U+203FF, and one step gives U+20400.
        v.value = cps[0] + step;
        bOk = v.value <= 0x10FFFF;
    } else {
        // For several characters 0066 0069 with step 2 becomes 0066 006B. The last unit doesn't
        // carry, and decoding again refuses a step that breaks a surrogate pair.
        units.back() += step;
        std::vector<unsigned> stepped;
        bOk = units.back() <= 0xFFFF && CodePoints(units, &stepped);
        // CheckCode compares this number directly with what ReadCode returns, so it must equal
        // CPdfGenericCMap::kSeveralCharacters.
        v = {0xFFFFFF, stepped};
    }
    if (bOk)
        e->mapping[code] = v;
    else
        e->mapping.erase(code);
}

void Expand(const std::string& path, SExpansion* e, int depth)
{
    // The tokens are walked once, and each block overwrites what came before. A usecmap is
    // expanded on the spot, so the blocks after it win over the used file. The block loops read on
    // to the closing word, which relies on well-formed files.
    std::vector<SToken> t = Tokenize(ReadWholeFile(path));
    for (size_t i = 0; i < t.size(); ++i) {
        // Only plain words count as operators. Other tokens give an empty string, which matches
        // none of the operator names.
        const std::string& w = t[i].kind == SToken::kWord ? t[i].text : std::string();
        if (w == "usecmap" && i > 0) {
            // The name stands before the operator. The depth limit ends a chain of files that use
            // one another in a circle.
            std::string used = FindFile(t[i - 1].text);
            if (used.empty() || depth > 8)
                e->bMissing = true;
            else
                Expand(used, e, depth + 1);
        } else if (w == "usefont") {
            e->bUsefont = true;
        } else if (t[i].kind == SToken::kName && t[i].text == "WMode" && depth == 0 && i + 1 < t.size()) {
            // Only the outermost file decides the writing mode, so a vertical map keeps its own
            // mode when it uses a horizontal one.
            e->nWMode = atoi(t[i + 1].text.c_str());
        } else if (w == "begincodespacerange") {
            for (i += 1; t[i].text != "endcodespacerange"; i += 2)
                e->codespace.push_back({Code(t[i].text), Code(t[i + 1].text), static_cast<unsigned>(t[i].text.size())});
        } else if (w == "begincidrange" || w == "beginnotdefrange") {
            bool bNotdef = w == "beginnotdefrange";
            e->bCid = true;
            for (i += 1; t[i].kind != SToken::kWord; i += 3) {
                uint32_t first = Code(t[i].text), last = Code(t[i + 1].text);
                uint32_t cid = static_cast<uint32_t>(atol(t[i + 2].text.c_str()));
                // The 64-bit counter lets a range end at FFFFFFFF; a 32-bit one would wrap to 0
                // and never finish.
                for (uint64_t c = first; c <= last; ++c) {
                    // A notdef range gives all its codes the same CID, while a CID range counts
                    // up: <20> <22> 1 gives 1, 2 and 3.
                    if (bNotdef)
                        e->notdef[static_cast<uint32_t>(c)] = cid;
                    else
                        e->mapping[static_cast<uint32_t>(c)] = {static_cast<uint32_t>(cid + (c - first)), {}};
                }
            }
        } else if (w == "begincidchar") {
            e->bCid = true;
            for (i += 1; t[i].kind != SToken::kWord; i += 2)
                e->mapping[Code(t[i].text)] = {static_cast<uint32_t>(atol(t[i + 1].text.c_str())), {}};
        } else if (w == "beginbfchar") {
            e->bBf = true;
            for (i += 1; t[i].kind != SToken::kWord; i += 2)
                SetBf(e, Code(t[i].text), t[i + 1].text, 0);
        } else if (w == "beginbfrange") {
            e->bBf = true;
            for (i += 1; t[i].kind != SToken::kWord;) {
                uint32_t first = Code(t[i].text), last = Code(t[i + 1].text);
                if (t[i + 2].kind == SToken::kOpen) {
                    size_t k = i + 3;
                    // An array has one destination for each code, and its length, not the range's
                    // last code, ends the loop.
                    for (uint32_t c = first; t[k].kind != SToken::kClose; ++k, ++c)
                        SetBf(e, c, t[k].text, 0);
                    i = k + 1;
                } else {
                    for (uint64_t c = first; c <= last; ++c)
                        SetBf(e, static_cast<uint32_t>(c), t[i + 2].text, static_cast<uint32_t>(c - first));
                    i += 3;
                }
            }
        }
    }
}

// The code length ReadCode must take for these bytes: the first prefix in a codespace range.
unsigned CodespaceLength(const SExpansion& e, const unsigned char* bytes, unsigned n)
{
    uint32_t v = 0;
    for (unsigned k = 1; k <= n; ++k) {
        // The value grows by one byte a round and is compared only with ranges of that length, so
        // the shortest matching code wins. No match at any length gives 0.
        v = v << 8 | bytes[k - 1];
        for (const auto& cs : e.codespace)
            if (cs.nBytes == k && cs.first <= v && v <= cs.last)
                return k;
    }
    return 0;
}

std::string CodeBytes(uint32_t code, unsigned n)
{
    std::string s;
    for (unsigned i = n; i-- > 0;)
        s.push_back(static_cast<char>(code >> (8 * i)));
    return s;
}

// Checks one code; returns false after the first mismatch (one message per CMap is enough).
bool CheckCode(const std::string& name, const CPdfGenericCMap& cmap, const SExpansion& e, uint32_t code,
               unsigned nBytes)
{
    unsigned char bytes[4];
    for (unsigned i = 0; i < nBytes; ++i)
        bytes[i] = static_cast<unsigned char>(code >> (8 * (nBytes - 1 - i)));
    if (CodespaceLength(e, bytes, nBytes) != nBytes)
        return true;  // a shorter code of the codespace: checked on its own
    // Preset so that a ReadCode that leaves the value alone is caught as a mismatch.
    unsigned int value = 0xDEADBEEF;
    // Shared by millions of calls to save setting it up each time, so it must be emptied before
    // each one.
    static CPdfCodePointList list;
    list.Clear();
    const unsigned char* next = cmap.ReadCode(bytes, nBytes, &value, &list);
    // A code in no block is expected to read as 0. A real mapping is looked up first, and a notdef
    // range counts only without one.
    long long expected = 0;
    const std::vector<unsigned>* pSequence = nullptr;
    auto m = e.mapping.find(code);
    if (m != e.mapping.end()) {
        expected = m->second.value;
        pSequence = &m->second.sequence;
    } else {
        auto n = e.notdef.find(code);
        if (n != e.notdef.end())
            expected = n->second;
    }
    std::vector<unsigned> sequence;
    if (value == CPdfGenericCMap::kSeveralCharacters)
        sequence.assign(list.Data(), list.Data() + list.Size());
    bool bOk = next == bytes + nBytes && value == expected &&
               (pSequence ? sequence == *pSequence : sequence.empty());
    EXPECT_TRUE(bOk) << name << " code " << std::hex << code << ": read " << (next ? next - bytes : -1)
                     << " bytes, value " << value << ", expected " << expected;
    return bOk;
}

TEST(SystemCMapTest, EveryPopplerDataCMapMatchesItsBlocks)
{
    if (!fs::is_directory(kFolder))
        GTEST_SKIP() << "poppler-data is not installed";
    CTestResourceManager resources;
    // The fixed seed makes the sampled codes repeat, so a failure can be reproduced.
    std::mt19937 random(5);
    unsigned nLoaded = 0, nRefused = 0, nCodes = 0;
    for (const auto& dir : fs::directory_iterator(kFolder)) {
        if (!dir.is_directory())
            continue;
        for (const auto& file : fs::directory_iterator(dir.path())) {
            std::string name = file.path().filename().string();
            SExpansion e;
            Expand(file.path().string(), &e, 0);
            // A map with only bf blocks is loaded as a to-Unicode map, and all others as CID maps.
            CPdfGenericCMap cmap(e.bBf && !e.bCid);
            int status = 0;
            {
                // The document serves the load alone; the map is read after the document is gone.
                CPdfDocument document(&resources, nullptr, 0);
                status = resources.LoadSystemCMap(&document, name.c_str(), &cmap);
            }
            if (e.bUsefont) {
                EXPECT_EQ(status, PDF_ERR_NOT_FOUND) << name;  // usefont is not a CMap operator
                ++nRefused;
                continue;
            }
            if (e.bBf && e.bCid) {
                EXPECT_EQ(status, PDF_ERR_INVALID) << name;  // both kinds of mapping in one map
                ++nRefused;
                continue;
            }
            // Tested after the two refusals, since an incomplete expansion matters only when the
            // map is going to be compared.
            ASSERT_FALSE(e.bMissing) << name;
            ASSERT_EQ(status, 0) << name;
            ++nLoaded;
            EXPECT_EQ(cmap.GetWMode(), cmap.IsToUnicode() ? 0 : e.nWMode) << name;
            unsigned nSpaces = 0;
            cmap.GetCodespaceRanges(&nSpaces);
            EXPECT_EQ(nSpaces, e.codespace.size()) << name;
            bool bOk = true;
            for (const auto& cs : e.codespace) {
                // One and two bytes allow at most 65536 codes, so each is tried. Longer ranges can
                // hold far too many, and 2000 random codes stand for them.
                if (cs.nBytes <= 2) {
                    for (uint64_t c = cs.first; c <= cs.last && bOk; ++c, ++nCodes)
                        bOk = CheckCode(name, cmap, e, static_cast<uint32_t>(c), cs.nBytes);
                } else {
                    for (int k = 0; k < 2000 && bOk; ++k, ++nCodes)
                        bOk = CheckCode(name, cmap, e, cs.first + random() % (cs.last - cs.first + 1), cs.nBytes);
                }
            }
            // Random codes may miss the mapped ones, so mapped codes of more than two bytes are
            // also checked one by one.
            for (const auto& m : e.mapping) {
                if (!bOk)
                    break;
                unsigned nBytes = 1;
                while (nBytes < 4 && (m.first >> (8 * nBytes)))
                    ++nBytes;
                if (nBytes > 2) {
                    // Counting non-zero bytes loses leading zeros: 0x00020000 counts as three. The
                    // codespace range that contains the code restores its true length, four.
                    for (const auto& cs : e.codespace)
                        if (cs.first <= m.first && m.first <= cs.last && cs.nBytes >= nBytes)
                            nBytes = cs.nBytes;
                    bOk = CheckCode(name, cmap, e, m.first, nBytes);
                    ++nCodes;
                }
            }
        }
    }
    // These floors catch a run that passes because it found or compared too little.
    EXPECT_GE(nLoaded, 200u);
    EXPECT_GT(nCodes, 5000000u);
    printf("%u CMaps loaded, %u refused, %u codes compared\n", nLoaded, nRefused, nCodes);
}

// The vertical CMaps whose V ranges cover part of an H range they use.
TEST(SystemCMapTest, VerticalCMapsOverTheirHorizontalOnesLoad)
{
    if (!fs::is_directory(kFolder))
        GTEST_SKIP() << "poppler-data is not installed";
    CTestResourceManager resources;
    for (const char* name : {"90pv-RKSJ-V", "NWP-V", "UniJISPro-UTF8-V"}) {
        CPdfGenericCMap cmap(false);
        CPdfDocument document(&resources, nullptr, 0);
        EXPECT_EQ(resources.LoadSystemCMap(&document, name, &cmap), 0) << name;
        EXPECT_EQ(cmap.GetWMode(), 1) << name;
    }
    CPdfGenericCMap cmap(false);
    CPdfDocument document(&resources, nullptr, 0);
    ASSERT_EQ(resources.LoadSystemCMap(&document, "90pv-RKSJ-V", &cmap), 0);
    // V's <87fa> <87fc> over H's <87fb> <87fc>: the V values.
    SExpansion e;
    Expand(FindFile("90pv-RKSJ-V"), &e, 0);
    for (uint32_t c = 0x87FA; c <= 0x87FC; ++c) {
        // Checked first because the lookup below would otherwise create an entry with value 0 and
        // compare against that.
        ASSERT_TRUE(e.mapping.count(c));
        EXPECT_EQ(ReadOne(cmap, CodeBytes(c, 2)).value, e.mapping[c].value);
    }
}

// The tool prints the same ranges the map holds.
TEST(SystemCMapTest, ToolPrintsTheMap)
{
    if (!fs::is_directory(kFolder))
        GTEST_SKIP() << "poppler-data is not installed";
    SToolRun run = RunVellumTool("system-cmap UniJIS-UCS2-V");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream out(run.out);
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "wmode 1");
    std::getline(out, line);
    EXPECT_EQ(line, "codespace 2 0000 D7FF");
    SExpansion e;
    Expand(FindFile("UniJIS-UCS2-V"), &e, 0);
    unsigned nCodes = 0;
    while (std::getline(out, line)) {
        char kind[16], first[16], last[16];
        unsigned cid = 0;
        // Lines without all four fields, such as other headings, are passed over. The width 15
        // leaves room for the terminator in each buffer.
        if (sscanf(line.c_str(), "%15s %15s %15s %u", kind, first, last, &cid) != 4)
            continue;
        bool bNotdef = strcmp(kind, "notdef") == 0;
        ASSERT_TRUE(bNotdef || strcmp(kind, "cid") == 0) << line;
        // The CID counts up along a cid range and stays fixed along a notdef one, matching Expand.
        for (uint32_t c = strtoul(first, nullptr, 16), l = strtoul(last, nullptr, 16); c <= l; ++c) {
            if (bNotdef) {
                ASSERT_EQ(e.notdef[c], cid) << line;
            } else {
                ASSERT_EQ(e.mapping[c].value, cid++) << line;
                ++nCodes;
            }
        }
    }
    // The loop checks only what the tool printed; the count catches mappings that it left out.
    EXPECT_EQ(nCodes, e.mapping.size());

    SToolRun unicode = RunVellumTool("system-cmap Adobe-Japan1-UCS2 --unicode");
    ASSERT_EQ(unicode.exitCode, 0) << unicode.err;
    EXPECT_NE(unicode.out.find("\nunicode 003D 003D U+00A5\n"), std::string::npos);

    // Without the switch the same file is loaded as a CID map and refused, yet the lines read
    // before the error are still printed.
    SToolRun broken = RunVellumTool("system-cmap Adobe-Japan1-UCS2");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, "vellum-tool: cmap: PDF_ERR_INVALID\n");
    EXPECT_EQ(broken.out.rfind("wmode 0\ncodespace 2 0000 FFFF\n", 0), 0u);

    // A name that climbs out of its folder is refused, even where it would lead to an existing
    // CMap.
    SToolRun missing = RunVellumTool("system-cmap ../Adobe-Japan1/UniJIS-UCS2-H");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "vellum-tool: cmap: PDF_ERR_INVALID\n");
}

}  // namespace
