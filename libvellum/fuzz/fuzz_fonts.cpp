// One font of a random subtype and random keys (widths, differences, descriptor, W/W2,
// CIDToGIDMap, glyph procedures) over a program from the host's fonts (DejaVu, a .t1, an
// OpenType CFF face) or from the input, corrupted at places the input picks, shown as a random
// string into a 64x64 device in a random text state. Fonts must fail with a status or draw;
// never crash, hang or allocate without bound.
//
// Input: byte 0 subtype, byte 1 program, byte 2 render mode, byte 3 size, byte 4 corruptions;
// then fields split at zero bytes: extra font entries, descriptor entries, the string shown,
// a second stream's data (CIDToGIDMap or glyph procedure), the input's own program.
#include "FuzzFeed.h"
#include "FuzzFields.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfFont.h"
#include "raster/PdfRasterDevice.h"

#include <fstream>
#include <sstream>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

std::string ReadHostFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The host's programs, read once.
const std::string& HostProgram(int n)
{
    static const std::string programs[] = {
        ReadHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
        ReadHostFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"),
        ReadHostFile("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"),
    };
    return programs[n];
}

std::string Stream(const std::string& data, const std::string& entries)
{
    return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
}

// Object 4: the program stream, with the length keys of its kind.
std::string ProgramObject(int nKind, std::string program, const std::vector<std::string>& fields,
                          unsigned char nCorruptions)
{
    // Corruptions: (position, byte) pairs from the fields' bytes, spread over the program.
    const std::string& noise = fields.size() > 3 ? fields[3] : fields[0];
    for (unsigned i = 0; i < nCorruptions && !program.empty() && !noise.empty(); ++i) {
        size_t at = (static_cast<size_t>(static_cast<unsigned char>(noise[i % noise.size()])) * 2654435761u + i * 40503u) %
                    program.size();
        program[at] = static_cast<char>(program[at] ^ noise[(i + 1) % noise.size()]);
    }
    const std::string n = std::to_string(program.size());
    if (nKind == 1)
        return Stream(program, "/Length1 " + std::to_string(program.size() / 8) + " /Length2 " +
                                   std::to_string(program.size() / 2) + " /Length3 " + n);
    if (nKind == 2)
        return Stream(program, "/Subtype /OpenType");
    return Stream(program, nKind == 0 ? "/Length1 " + n : "");
}

void Show(CPdfDocument* pDocument, CPdfFont* pFont, const std::string& text, int nMode, float fSize)
{
    std::vector<uint32_t> pixels(64 * 64, 0);
    CPdfBitmap bitmap = {pixels.data(), 64, 64};
    CPdfRasterDevice device(&bitmap, nullptr);
    if (device.Begin(CPdfMatrix{1, 0, 0, -1, 0, 64}) != PDF_OK)
        return;
    device.BeginText();
    device.m_pState->SetFontSize(fSize);
    device.m_pState->m_nRenderMode = nMode;
    device.m_TextMatrix = CPdfMatrix{1, 0.2f, -0.1f, 1, 2, 20};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned int nCode = 0, u = 0;
        const unsigned char* next = pFont->ReadCharCode(p, static_cast<unsigned>(end - p), &nCode);
        // Bytes that make no code end the string, as in text showing.
        if (!next)
            break;
        if (next <= p || next > end)
            abort();
        float fAdvanceX = 0, fAdvanceY = 0;
        if (pFont->GetGlyph(nCode, &device, &fAdvanceX, &fAdvanceY) == PDF_OK)
            device.TranslateTextMatrix(pFont->IsHorizontal() ? fAdvanceX : 0, pFont->IsHorizontal() ? 0 : -fAdvanceY);
        CPdfCodePointList sequence;
        pFont->ToUnicode(pDocument, p, static_cast<unsigned>(next - p), &u, &sequence);
        p = next;
    }
    device.EndText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    if (size < 5)
        return 0;
    static const char* const kSubtypes[] = {"/Type1", "/TrueType", "/MMType1", "/Type3", "/Type0", "/Type0"};
    static const char* const kPrograms[] = {"/FontFile2", "/FontFile", "/FontFile3"};
    const int nSubtype = data[0] % 6;
    const int nProgram = data[1] % 5;  // 0-2 host programs, 3 the input's, 4 none
    const int nMode = data[2] % 9;     // 8 is outside the modes
    const float fSize = (static_cast<int>(data[3]) - 64) / 4.0f;
    std::vector<std::string> fields = FuzzFields(data + 5, size - 5);
    fields.resize(5);
    const std::string& extra = fields[0];
    const std::string& descriptorExtra = fields[1];
    const std::string& shown = fields[2];
    const int nKind = nProgram < 3 ? nProgram : data[1] / 5 % 3;
    std::string program = nProgram < 3 ? HostProgram(nProgram) : fields[4];
    std::string descriptor = "<< /Type /FontDescriptor /Flags 32 /FontName /Fuzz " + descriptorExtra;
    if (nProgram != 4)
        descriptor += std::string(" ") + kPrograms[nKind] + " 4 0 R";
    descriptor += " >>";
    std::string font = "<< /Type /Font /Subtype " + std::string(kSubtypes[nSubtype]) + " /BaseFont /Fuzz ";
    if (nSubtype == 3)
        font += "/FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 5 0 R /b (0 0 m 9 9 l "
                "f) >> /FirstChar 32 /LastChar 127 /Widths 7 0 R /Encoding << /Differences [65 /a /b] >> ";
    else if (nSubtype >= 4)
        font += std::string("/Encoding ") + (nSubtype == 4 ? "/Identity-H" : "/Identity-V") +
                " /DescendantFonts [6 0 R] ";
    else
        font += "/FontDescriptor 3 0 R ";
    font += extra + " >>";
    std::string widths = "[";
    for (int i = 32; i <= 127; ++i)
        widths += std::to_string(i * 7 % 1000) + " ";
    widths += "]";
    const std::string descendant = "<< /Type /Font /Subtype " +
                                   std::string(data[4] & 1 ? "/CIDFontType0" : "/CIDFontType2") +
                                   " /BaseFont /Fuzz /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                   "/Supplement 0 >> /FontDescriptor 3 0 R /CIDToGIDMap 5 0 R " +
                                   extra + " >>";
    const std::string pdf = BuildPdf({"<< /Type /Catalog >>", font, descriptor,
                                      ProgramObject(nKind, program, fields, data[4] >> 1), Stream(fields[3], ""),
                                      descendant, widths});
    CTestResourceManager resources;
    STestDocument document = OpenPdfBytes(pdf, &resources);
    if (document.status != PDF_OK)
        return 0;
    CPdfIndirectObject object(document.document.get());
    if (document.document->LoadObject(2, 0, &object) != PDF_OK || !object.GetObject() ||
        object.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
        return 0;
    CPdfFont* pFont = nullptr;
    CPdfDictionary* pResources = CPdfDictionary::Create();
    if (CreateFontFromDictionary(document.document.get(), pResources, static_cast<CPdfDictionary*>(object.GetObject()),
                                 &pFont) == PDF_OK) {
        Show(document.document.get(), pFont, shown.empty() ? std::string("AB") : shown, nMode, fSize);
        pFont->Release();
    }
    if (pResources)
        pResources->Release();
    return 0;
}
