/*
 * Checks the converters between single-byte encodings and Unicode, first on chosen edge codes and
 * then over whole tables. The chosen codes run as parameterized cases that reach each converter
 * through its GetInstance function. The full WinAnsi and MacRoman tables are compared with
 * Python's codecs, and those tests are skipped when Python does not deliver 256 values. A last
 * test asks for one shared instance from several threads.
 */
#include "fonts/PdfCharsetConvertor.h"

#include "TestPdfBuilder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds the function and not the instance, so building the case list creates no converter; the
// test body makes the call. PrintTo must stay in the same namespace as this type, because
// GoogleTest finds it through the argument's type.
struct SConvertCase {
    const CPdfCharsetConvertor* (*getInstance)();
    unsigned int nCode;
    unsigned int nExpected;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const SConvertCase& c, std::ostream* os)
{
    *os << "code " << c.nCode << " gives " << c.nExpected;
}

class CharsetConvertorCases : public ::testing::TestWithParam<SConvertCase> {};

TEST_P(CharsetConvertorCases, ConvertsOneCode)
{
    const SConvertCase& c = GetParam();
    EXPECT_EQ(c.getInstance()->Convert(c.nCode), c.nExpected) << "code " << c.nCode;
}

// These must have exactly the type of SConvertCase::getInstance. Function pointers do not convert
// between return types, so each GetInstance has to return the base class pointer.
const auto kWin = &CPdfWinANSItoUnicodeConvertor::GetInstance;
const auto kSymbol = &CPdfSymbolToUnicodeConvertor::GetInstance;
const auto kDingbats = &CPdfDingbatsToUincodeConvertor::GetInstance;
const auto kStandard = &CPdfStandardToUnicodeConvertor::GetInstance;
const auto kMac = &CPdfMacRomanToUnicodeConvertor::GetInstance;
const auto kToMac = &CPdfUnicodeToMacRomanConvertor::GetInstance;

// Codes without a table entry mostly pass through unchanged, such as 300 for WinAnsi and 256 for
// MacRoman, but the holes in WinAnsi give 0x2022. The direction into MacRoman differs: 0x00A4 has
// no byte there and gives 0. Byte 219 and 0x20AC are checked in both directions.
INSTANTIATE_TEST_SUITE_P(
    EdgeValues, CharsetConvertorCases,
    ::testing::Values(
        // WinAnsiEncoding: the holes read as a bullet, the rest of Latin-1 stays.
        SConvertCase{kWin, 129, 0x2022}, SConvertCase{kWin, 127, 0x2022}, SConvertCase{kWin, 157, 0x2022},
        SConvertCase{kWin, 128, 0x20AC}, SConvertCase{kWin, 159, 0x0178}, SConvertCase{kWin, 126, 126},
        SConvertCase{kWin, 160, 160}, SConvertCase{kWin, 300, 300},
        // Symbol.
        SConvertCase{kSymbol, 65, 0x0391}, SConvertCase{kSymbol, 97, 0x03B1}, SConvertCase{kSymbol, 48, 48},
        SConvertCase{kSymbol, 127, 127}, SConvertCase{kSymbol, 240, 0x00F0}, SConvertCase{kSymbol, 255, 255},
        SConvertCase{kSymbol, 34, 0x2200}, SConvertCase{kSymbol, 68, 0x0394}, SConvertCase{kSymbol, 87, 0x03A9},
        SConvertCase{kSymbol, 109, 0x03BC}, SConvertCase{kSymbol, 160, 0x20AC}, SConvertCase{kSymbol, 231, 0x239C},
        SConvertCase{kSymbol, 254, 0xF8FE}, SConvertCase{kSymbol, 31, 31},
        // ZapfDingbats.
        SConvertCase{kDingbats, 33, 0x2701}, SConvertCase{kDingbats, 127, 0x007F},
        SConvertCase{kDingbats, 141, 0xF8E4}, SConvertCase{kDingbats, 128, 0xF8D7},
        SConvertCase{kDingbats, 150, 150}, SConvertCase{kDingbats, 160, 160}, SConvertCase{kDingbats, 254, 0x27BE},
        SConvertCase{kDingbats, 107, 0x274B}, SConvertCase{kDingbats, 255, 255}, SConvertCase{kDingbats, 32, 32},
        // StandardEncoding.
        SConvertCase{kStandard, 39, 0x2019}, SConvertCase{kStandard, 65, 65}, SConvertCase{kStandard, 176, 176},
        SConvertCase{kStandard, 251, 0x00DF}, SConvertCase{kStandard, 174, 0xFB01},
        // MacRoman both ways.
        SConvertCase{kMac, 219, 0x20AC}, SConvertCase{kMac, 240, 0xF8FF}, SConvertCase{kMac, 189, 0x03A9},
        SConvertCase{kMac, 198, 0x2206}, SConvertCase{kMac, 127, 127}, SConvertCase{kMac, 256, 256},
        SConvertCase{kToMac, 0x00E9, 142}, SConvertCase{kToMac, 0x20AC, 219}, SConvertCase{kToMac, 0x00A4, 0},
        SConvertCase{kToMac, 0x0041, 0x41}, SConvertCase{kToMac, 0xF8FF, 240}));

// The byte -> code point tables of one of Python's codecs, "-1" where it has no character.
std::vector<long> PythonCodec(const std::string& codec)
{
    // Python prints one number per byte in order, and the -1 lines keep each index equal to its
    // byte. The codec name lands inside single quotes within a double-quoted shell argument, so it
    // must be a plain name without quotes.
    std::string out = RunCommand("/usr/bin/python3 -c \"import sys\n"
                                 "for b in range(256):\n"
                                 "    try: print(ord(bytes([b]).decode('" +
                                 codec + "')))\n    except UnicodeDecodeError: print(-1)\"");
    std::vector<long> values;
    std::istringstream in(out);
    long v;
    // Reading stops at the first text that is not a number, so an error message leaves fewer than
    // 256 values and the callers skip their test.
    while (in >> v)
        values.push_back(v);
    return values;
}

TEST(CharsetConvertorTest, WinAnsiAgreesWithPythonsCp1252ForEveryByte)
{
    std::vector<long> cp1252 = PythonCodec("cp1252");
    if (cp1252.size() != 256)
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    const CPdfCharsetConvertor* p = CPdfWinANSItoUnicodeConvertor::GetInstance();
    // Byte 0x81 has no character in cp1252, so PythonCodec gives -1 and the expected value becomes
    // 0x2022.
    for (unsigned int b = 0; b < 256; ++b) {
        // Python leaves 0x7F as DEL; the encoding has no character there, like the holes.
        unsigned long expected = (cp1252[b] < 0 || b == 127) ? 0x2022 : static_cast<unsigned long>(cp1252[b]);
        EXPECT_EQ(p->Convert(b), expected) << "byte " << b;
    }
}

// Converting back must return the starting byte, for example 219 to 0x20AC and back to 219. This
// works for all bytes only if no two share a code point.
TEST(CharsetConvertorTest, MacRomanAgreesWithPythonsCodecBothWays)
{
    std::vector<long> mac = PythonCodec("mac_roman");
    if (mac.size() != 256)
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    const CPdfCharsetConvertor* to = CPdfMacRomanToUnicodeConvertor::GetInstance();
    const CPdfCharsetConvertor* back = CPdfUnicodeToMacRomanConvertor::GetInstance();
    for (unsigned int b = 0; b < 256; ++b) {
        // Checked before the casts below, which would turn -1 into a huge unsigned code.
        ASSERT_GE(mac[b], 0);
        EXPECT_EQ(to->Convert(b), static_cast<unsigned long>(mac[b])) << "byte " << b;
        EXPECT_EQ(back->Convert(static_cast<unsigned int>(mac[b])), b) << "byte " << b;
    }
}

TEST(CharsetConvertorTest, EachClassHasOneSharedInstanceAlsoWhenThreadsAskFirst)
{
    const CPdfCharsetConvertor* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own element of seen, so no lock is needed. The index is captured
    // by value because the loop changes i while threads run.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = CPdfDingbatsToUincodeConvertor::GetInstance(); });
    // All threads must be joined before seen is read: joining makes their writes visible here, and
    // destroying a thread that is still joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    for (const CPdfCharsetConvertor* p : seen)
        EXPECT_EQ(p, CPdfDingbatsToUincodeConvertor::GetInstance());
    // The two MacRoman directions must be separate objects, so their addresses are compared.
    EXPECT_NE(static_cast<const void*>(CPdfMacRomanToUnicodeConvertor::GetInstance()),
              static_cast<const void*>(CPdfUnicodeToMacRomanConvertor::GetInstance()));
}

}  // namespace
