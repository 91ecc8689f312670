// Bytes become text-builder calls (strings with NaN, infinite and huge matrices, characters up
// to and past U+10FFFF, flushes, source ranges), then every query of the store, hit tests,
// cursor moves and a layout analysis at random offsets and points. No crash, no unbounded
// work, and every offset answered lies inside the text.
#include "FuzzFeed.h"
#include "FuzzReader.h"

#include "fonts/PdfLayoutAnalysis.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Positions on a page.
const SFuzzNumbers kPageNumbers = {
    2.5f, {0, 1, -1, 0.5f, 10, 1e30f, -1e30f, NAN, INFINITY, -INFINITY, 3.4e38f, 1e-30f, 0.2f, 2, 12, -0.0f}};

// abort() ends the process in builds with NDEBUG too, where an assert would vanish.
void Check(bool ok)
{
    if (!ok)
        abort();
}

// Each round spends one byte to pick a builder call, and the round limit bounds the work for long
// inputs. The builder lives only inside this function, so the final flush must come before it
// goes.
void Build(CPdfText& text, CFuzzReader& in)
{
    CPdfTextBuilder builder(&text);
    for (int nOps = 0; !in.Empty() && nOps < 600; ++nOps) {
        switch (in.Byte() % 8) {
        case 0: {
            CPdfMatrix m = in.Matrix();
            // Read into a local first: the order in which call arguments are evaluated is
            // unspecified, and the same input must replay the same way with every compiler.
            float size = in.Float();
            builder.AddGlyph(m, size, in.Float());
            break;
        }
        case 1: {
            // Continue where the run ends, as kerned strings do.
            float gap = in.Float() * 0.01f;
            builder.AddGlyph(CPdfMatrix{1, 0, 0, 1, gap, 0}, 10, 2);
            break;
        }
        case 2:
        case 3:
        case 4: {
            static const unsigned kUnits[] = {' ', '\t', '\n', '\r', 'a', 'B', '1', 0x2022, 0xE9, 0x1F600, 0x10000,
                                              0x110000, 0xFFFFFF, 0xD800, 0, 0x10FFFF};
            uint8_t b = in.Byte();
            // Bytes below 128 pick from the table by their low four bits, the rest give plain
            // letters: 9 gives U+1F600, 130 gives 'a' because 130 % 26 is 0.
            unsigned cp = b < 128 ? kUnits[b % 16] : 'a' + b % 26;
            builder.AddChar(cp, in.Float());
            break;
        }
        case 5:
            builder.FlushRun();
            break;
        case 6: {
            CPdfVariableTextLineTable table;
            unsigned n = in.Byte() % 12;
            for (unsigned i = 0; i < n; ++i) {
                uint8_t b = in.Byte();
                // The first value is a byte taken as it is or times 4000, so up to 1020000. The
                // values follow no order and may repeat; i / 2 gives neighbouring entries the same
                // second value.
                table.Append(CPdfVariableTextLine{static_cast<unsigned>(in.Byte()) * (b & 1 ? 1 : 4000), i / 2,
                                                  static_cast<float>(i), static_cast<unsigned char>(b & 2), static_cast<unsigned char>(b & 4)});
            }
            builder.SetSourceRanges(table);
            break;
        }
        default:
            // Long runs for one input byte. The search pattern in Query has a 'w' too, so searches
            // can match here.
            for (int i = 0; i < 40; ++i)
                builder.AddChar('w', 1);
            break;
        }
    }
    builder.FlushRun();
}

// Always makes 200 calls and does not stop at the end of the input, so the reader must go on
// answering after its last byte.
void Query(CPdfText& text, CFuzzReader& in)
{
    unsigned nLength = text.GetLength();
    for (int nOps = 0; nOps < 200; ++nOps) {
        // About half the offsets are any word; the others stay near the text. With a length of 5
        // they run from 0 to 6, so the end and one past it are tried.
        unsigned offset = in.Byte() & 1 ? in.Word() : (nLength ? in.Word() % (nLength + 2) : 0);
        unsigned a = 0, b = 0;
        switch (in.Byte() % 10) {
        case 0:
            // A word is a start and a length: it begins at or before the offset, is not empty and
            // ends inside the text.
            if (text.GetWord(offset, &a, &b))
                Check(a <= offset && a + b <= nLength && b > 0);
            break;
        case 1:
            // A border may be the end of the text itself, hence <= here, while a match of IndexOf
            // must start before the end.
            if (text.GetNextWordBorder(offset, in.Byte() & 1, &a))
                Check(a <= nLength);
            break;
        case 2: {
            // The length passed below is 0 to 3, so the empty pattern is searched for too.
            unsigned short pattern[3] = {static_cast<unsigned short>('a' + in.Byte() % 3), 'w', ' '};
            unsigned at = offset;
            if (text.IndexOf(CPdfStringT<unsigned short>(pattern, in.Byte() % 4), &at))
                Check(at >= offset && at < nLength);
            break;
        }
        case 3: {
            unsigned short buffer[64];
            Check(text.ExtractText(offset, in.Byte() % 65, buffer) <= 64);
            break;
        }
        case 4: {
            // Negative lines are wanted: -1 stays -1 for the first two calls and becomes
            // 4294967295 where the line is passed as unsigned.
            int line = static_cast<int>(in.Word()) - 100;
            CPdfQuadrilateral q;
            text.GetLineStart(line);
            Check(text.GetLineEnd(line) <= nLength);
            text.GetLineQuadrilateral(static_cast<unsigned>(line), &q);
            text.GetLineRange(static_cast<unsigned>(line));
            Check(text.GetLineIndex(offset) < static_cast<int>(text.GetLineCount()));
            break;
        }
        case 5: {
            float x = in.Float();
            CPdfPoint p = {x, in.Float()};
            if (text.GetOffset(p, in.Byte() & 1, &a, &b))
                Check(a <= nLength && b <= text.GetLineCount());
            break;
        }
        case 6: {
            float x = in.Float();
            if (text.GetTextOffset(x, in.Float(), in.Byte() & 1, &a))
                Check(a <= nLength);
            break;
        }
        case 7:
            text.SetCursor(offset, in.Byte() & 1);
            Check(text.GetQuadrilateralCount() <= text.GetLineCount());
            break;
        case 8:
            text.AnalyzeLayout(in.Matrix());
            break;
        default:
            // Nothing adds text after Build, so once cleared the text stays empty for the
            // remaining calls. The length is read again because the checks above compare with it.
            if (in.Byte() % 8 == 0)
                text.Clear();
            nLength = text.GetLength();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    CFuzzReader in = {data, size, &kPageNumbers};
    CPdfText text;
    Build(text, in);
    Query(text, in);
    // One more analysis of whatever the queries left, with y turned over: 0 goes to 1000 and 1000
    // to 0.
    text.AnalyzeLayout(CPdfMatrix{1, 0, 0, -1, 0, 1000});
    return 0;
}
