/*
 * Runs a small PDF content stream directly on a raster device and renders the same script through
 * other programs, so the two images can be compared. The constructor parses the text once into
 * operator codes with operands; Run then replays them, and Pdf wraps the unchanged text in a
 * one-page document for the peers. Scripts that select fonts also open that document themselves,
 * to have real font resources. Images end up as RGB over white, whether rendered here or read from
 * a PPM file, and CompareRasters counts their differences.
 */
#include "RasterScript.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfParser.h"
#include "fonts/PdfFontCache.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfBlend.h"

#include <algorithm>
#include <math.h>
#include <stdlib.h>
#include <sstream>
#include <ctype.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// Collects operators with their number and name operands.
class COperatorCollector : public CPdfIgnoredEvents {
public:
    // The operands seen since the previous operator. Array brackets are ignored, so the numbers of
    // an array join the flat list; of several names or strings the last one stays.
    struct SOp {
        std::string name;
        std::vector<float> numbers;
        std::string operand;
        std::string text;
    };
    std::vector<SOp> ops;

    void OnKeyword(CPdfParser*, const char* pKeyword) override
    {
        // Operands come before their operator in a content stream, so the keyword completes the
        // entry and a blank one is started for the next.
        m_current.name = pKeyword;
        ops.push_back(m_current);
        m_current = SOp();
    }
    void OnName(CPdfParser*, const char* pName) override { m_current.operand = pName; }
    void OnInteger(CPdfParser*, int nValue) override { m_current.numbers.push_back(static_cast<float>(nValue)); }
    void OnReal(CPdfParser*, float fValue) override { m_current.numbers.push_back(fValue); }
    void OnString(CPdfParser*, const char* pData, unsigned nLength) override { m_current.text.assign(pData, nLength); }

private:
    SOp m_current;
};

// ExtGState alphas as the content operators store them.
uint8_t AlphaByte(float v)
{
    if (v < 0)
        return 0;
    if (v > 1)
        return 255;
    // The product is cut, not rounded: 0.5 gives 127.
    return static_cast<uint8_t>(v * 255);
}

// The number after key in a dictionary text, or NaN.
float DictionaryNumber(const std::string& dictionary, const std::string& key)
{
    std::istringstream in(dictionary);
    std::string word;
    // Words are split at blanks only and compared whole, so "/ca" and "/CA" stay apart and a key
    // has to be set off by blanks.
    while (in >> word)
        if (word == key) {
            float v = NAN;
            in >> v;
            return v;
        }
    return NAN;
}

// The name after key in a dictionary text (without its slash), or empty.
std::string DictionaryName(const std::string& dictionary, const std::string& key)
{
    std::istringstream in(dictionary);
    std::string word;
    // The second read takes the word behind the key. "/BM /Multiply >>" gives "Multiply"; a value
    // without a slash does not count as a name.
    while (in >> word)
        if (word == key && in >> word && word.size() > 1 && word[0] == '/')
            return word.substr(1);
    return std::string();
}

// The order carries meaning. The codes index kOperators, everything from kBeginText on goes to
// RunText, the six colour codes are split by arithmetic, and the codes from kFillStroke to
// kCloseFillStrokeEvenOdd are the strokes that fill first. A new operator needs its place in both
// lists.
enum {
    kSave, kRestore, kConcat, kLineWidth, kMoveTo, kLineTo, kCurveTo, kCurveFromCurrent, kCurveToEnd, kClose,
    kRectangle, kEndPath, kFill, kFillAlias, kFillEvenOdd, kExtGState,
    kFillGray, kFillRGB, kFillCMYK, kStrokeGray, kStrokeRGB, kStrokeCMYK, kClipNonZero, kClipEvenOdd,
    kStroke, kCloseStroke, kFillStroke, kFillStrokeEvenOdd, kCloseFillStroke, kCloseFillStrokeEvenOdd,
    kDash, kLineCap, kLineJoin, kMiterLimit,
    kBeginText, kEndText, kFont, kShow, kRenderMode, kMoveText, kTextMatrix,
};
// operands is the least count of numbers, not an exact one. Names and strings are not counted, so
// "Tf" needs 1 (the size) and "gs" none.
struct SOperatorInfo {
    const char* name;
    size_t operands;
};
// In the order of the codes above.
const SOperatorInfo kOperators[] = {
    {"q", 0},  {"Q", 0},  {"cm", 6}, {"w", 1}, {"m", 2}, {"l", 2}, {"c", 6}, {"v", 4},  {"y", 4},  {"h", 0},  {"re", 4},
    {"n", 0},  {"f", 0},  {"F", 0},  {"f*", 0}, {"gs", 0}, {"g", 1}, {"rg", 3}, {"k", 4}, {"G", 1}, {"RG", 3}, {"K", 4},
    {"W", 0},  {"W*", 0}, {"S", 0}, {"s", 0}, {"B", 0}, {"B*", 0}, {"b", 0}, {"b*", 0}, {"d", 1}, {"J", 1},
    {"j", 1},  {"M", 1},  {"BT", 0}, {"ET", 0}, {"Tf", 1}, {"Tj", 0}, {"Tr", 1}, {"Td", 2}, {"Tm", 6},
};

int OperatorCode(const std::string& name)
{
    for (size_t i = 0; i < sizeof kOperators / sizeof kOperators[0]; ++i)
        if (name == kOperators[i].name)
            return static_cast<int>(i);
    // An unknown operator is kept with this code and fails only when it is run.
    return -1;
}

}  // namespace

// The members depend on those above them: the document is opened with the resource manager, and
// the page is built on the document. Destruction goes the other way round, so that order has to
// stay.
struct CRasterScript::SFonts {
    CTestResourceManager resources;
    STestDocument document;
    CPdfIndirectObject page;
    CPdfDictionary* pResources = nullptr;
    CPdfFontCache cache;

    explicit SFonts(const std::string& pdf) : document(OpenPdfBytes(pdf, &resources)), page(document.document.get())
    {
        CPdfDictionary* pPage = nullptr;
        // Object 3 is the page in the file that Pdf builds. If any step fails, pResources stays
        // null, which the script's constructor turns into an error status.
        if (document.status == PDF_OK && document.document->LoadObject(3, 0, &page) == PDF_OK && page.GetObject() &&
            page.GetObject()->GetType() == PDF_TYPE_DICTIONARY)
            pPage = static_cast<CPdfDictionary*>(page.GetObject());
        if (pPage)
            pPage->GetDictionary("Resources", &pResources);
    }
};

CRasterScript::CRasterScript(const std::string& text) : m_text(text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // These definitions are PDF comments, which content parsing passes over, so they are read
        // from the text line by line beforehand.
        if (line.compare(0, 6, "% gs /") != 0)
            continue;
        SExtGState state;
        // In "% gs /G0 << /ca 0.5 >>" the name starts at 6 and the blank is found at 8, giving
        // "G0" and the rest as dictionary. With no blank, substr clamps the length to the end of
        // the line.
        size_t nameEnd = line.find(' ', 6);
        state.name = line.substr(6, nameEnd - 6);
        state.dictionary = nameEnd == std::string::npos ? "<< >>" : line.substr(nameEnd + 1);
        state.ca = DictionaryNumber(state.dictionary, "/ca");
        state.CA = DictionaryNumber(state.dictionary, "/CA");
        state.blendMode = DictionaryName(state.dictionary, "/BM");
        m_extGStates.push_back(state);
    }
    COperatorCollector collector;
    CPdfParser parser;
    parser.SetDataHandler(&collector);
    parser.Parse(text.data(), text.size(), false);
    // A closing blank delimits a last operator that ends the text without a newline.
    parser.Parse(" ", 1, true);
    m_nStatus = parser.GetStatus();
    for (const auto& op : collector.ops) {
        m_ops.push_back(SOperator{OperatorCode(op.name), op.numbers, op.operand, op.text});
        // Each font name is listed once, in order of first use, since the names become keys of one
        // resource dictionary.
        if (m_ops.back().code == kFont &&
            std::find(m_fontNames.begin(), m_fontNames.end(), op.operand) == m_fontNames.end())
            m_fontNames.push_back(op.operand);
    }
    // Pdf reads the text, the graphics states and the font names, so this has to come after all of
    // them are filled. The page size does not matter here, because only the resources are used.
    if (m_nStatus == PDF_OK && !m_fontNames.empty()) {
        m_pFonts = std::make_shared<SFonts>(Pdf(612, 792));
        // An opening error is passed on as it is; a document that opened but gave no resources
        // counts as invalid.
        if (!m_pFonts->pResources)
            m_nStatus = m_pFonts->document.status != PDF_OK ? m_pFonts->document.status : PDF_ERR_INVALID;
    }
}

int CRasterScript::Run(CPdfRasterDevice* pDevice) const
{
    // The first failing operator ends the run, and what was drawn before it stays on the bitmap.
    for (const SOperator& op : m_ops) {
        int status = RunOne(pDevice, op);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CRasterScript::RunOne(CPdfRasterDevice* d, const SOperator& op) const
{
    // This has to come before the table lookup below, which would otherwise be indexed with -1.
    if (op.code < 0)
        return PDF_ERR_UNSUPPORTED;
    const std::vector<float>& v = op.numbers;
    // The fixed indexes v[0] to v[5] further down rely on this check. Surplus numbers are let
    // through, which the dash operator needs.
    if (v.size() < kOperators[op.code].operands)
        return PDF_ERR_INVALID;
    if (op.code >= kBeginText)
        return RunText(d, op);
    CPdfGraphicsState* s = d->m_pState;
    switch (op.code) {
    case kSave:
        return d->SaveState();
    case kRestore:
        return d->RestoreState();
    case kConcat:
        s->Concat(CPdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]});
        return PDF_OK;
    case kLineWidth:
        return s->SetLineWidth(v[0]);
    case kMoveTo:
        return d->MoveTo(v[0], v[1]);
    case kLineTo:
        return d->LineTo(v[0], v[1]);
    case kCurveTo:
        return d->CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    case kCurveFromCurrent:
    case kCurveToEnd: {
        float x, y;
        // Both short curve forms leave out one control point: "v" uses the current point as the
        // first, "y" repeats the end point as the second. Without a current point the device's
        // status is returned.
        int status = d->GetCurrentPoint(&x, &y);
        if (status != PDF_OK)
            return status;
        if (op.code == kCurveFromCurrent)
            return d->CurveTo(x, y, v[0], v[1], v[2], v[3]);
        return d->CurveTo(v[0], v[1], v[2], v[3], v[2], v[3]);
    }
    case kClose:
        return d->ClosePath();
    case kRectangle: {
        // "10 20 30 40 re" visits (10,20), (40,20), (40,60) and (10,60) and then closes. A
        // negative width or height just reverses the direction.
        int status = d->MoveTo(v[0], v[1]);
        if (status == PDF_OK)
            status = d->LineTo(v[0] + v[2], v[1]);
        if (status == PDF_OK)
            status = d->LineTo(v[0] + v[2], v[1] + v[3]);
        if (status == PDF_OK)
            status = d->LineTo(v[0], v[1] + v[3]);
        return status == PDF_OK ? d->ClosePath() : status;
    }
    case kEndPath: {
        // The clip is applied while the path still exists; the path is then dropped even if that
        // failed.
        int status = d->ApplyPendingClip();
        d->NewPath();
        return status;
    }
    case kFill:
    case kFillAlias:
    case kFillEvenOdd: {
        // The argument is 1 for the non-zero rule and 0 for even-odd. A pending clip takes effect
        // only after painting, so it does not cut the fill it arrives with.
        int status = d->Fill(op.code == kFillEvenOdd ? 0 : 1);
        if (status == PDF_OK)
            status = d->ApplyPendingClip();
        d->NewPath();
        return status;
    }
    case kStroke:
    case kCloseStroke:
    case kFillStroke:
    case kFillStrokeEvenOdd:
    case kCloseFillStroke:
    case kCloseFillStrokeEvenOdd: {
        const bool bClose = op.code == kCloseStroke || op.code == kCloseFillStroke || op.code == kCloseFillStrokeEvenOdd;
        int status = bClose ? d->ClosePath() : PDF_OK;
        // The enum order makes this true for the four fill-and-stroke codes only. Filling goes
        // first so that the stroke lies on top of it.
        if (status == PDF_OK && op.code >= kFillStroke)
            status = d->Fill(op.code == kFillStrokeEvenOdd || op.code == kCloseFillStrokeEvenOdd ? 0 : 1);
        if (status == PDF_OK)
            status = d->Stroke();
        if (status == PDF_OK)
            status = d->ApplyPendingClip();
        d->NewPath();
        return status;
    }
    // "[3 2] 1 d" arrives as 3, 2, 1, which means two lengths and phase 1; "[] 0 d" leaves a count
    // of 0. The minimum of one operand keeps v.back() valid.
    case kDash:
        // The numbers of the array, then the phase.
        return s->SetDash(v.data(), static_cast<int>(v.size() - 1), v.back());
    case kLineCap:
        s->m_nLineCap = static_cast<int>(v[0]);
        return PDF_OK;
    case kLineJoin:
        s->m_nLineJoin = static_cast<int>(v[0]);
        return PDF_OK;
    case kMiterLimit:
        return s->SetMiterLimit(v[0]);
    case kClipNonZero:
        // The clip is only noted here, 2 for non-zero and 1 for even-odd, and waits for the next
        // painting or "n" operator.
        d->m_nPendingClip |= 2;
        return PDF_OK;
    case kClipEvenOdd:
        d->m_nPendingClip |= 1;
        return PDF_OK;
    case kExtGState:
        for (const SExtGState& state : m_extGStates) {
            // The first definition with the name wins, and a name without one is an error.
            if (state.name != op.operand)
                continue;
            // NaN stands for a missing key, so an explicit 0 still sets the alpha while an absent
            // key leaves the state as it was.
            if (!isnan(state.ca))
                s->m_nFillAlpha = AlphaByte(state.ca);
            if (!isnan(state.CA))
                s->m_nStrokeAlpha = AlphaByte(state.CA);
            if (!state.blendMode.empty())
                s->SetBlendMode(state.blendMode.c_str());
            return PDF_OK;
        }
        return PDF_ERR_INVALID;
    default: {
        // The colour operators: fill ones first, then the stroke ones, gray, RGB, CMYK.
        const int family = (op.code - kFillGray) % 3;
        // For "K" the code lies 5 after kFillGray, so family is 5 % 3 = 2, DeviceCMYK, and bFill
        // is false.
        const bool bFill = op.code < kStrokeGray;
        static const char* const kSpaces[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
        int status = bFill ? s->SetFillColorSpaceByName(kSpaces[family]) : s->SetStrokeColorSpaceByName(kSpaces[family]);
        // The space is fetched after it was set by name, so the components go into the new one. A
        // failed change skips the loop. The operand count equals the number of components: 1, 3 or
        // 4.
        CPdfColorSpace* pSpace = bFill ? s->GetFillColorSpace() : s->GetStrokeColorSpace();
        for (size_t c = 0; c < kOperators[op.code].operands && status == PDF_OK; ++c)
            status = pSpace->SetComponent(static_cast<int>(c), v[c]);
        return status;
    }
    }
}

int CRasterScript::RunText(CPdfRasterDevice* d, const SOperator& op) const
{
    const std::vector<float>& v = op.numbers;
    CPdfGraphicsState* s = d->m_pState;
    switch (op.code) {
    case kBeginText:
        return d->BeginText();
    case kEndText:
        return d->EndText();
    case kFont:
        // Fonts are missing when the script did not parse, since the constructor then never loads
        // them.
        if (!m_pFonts)
            return PDF_ERR_INVALID;
        s->SetFontSize(v[0]);
        return s->SetFont(m_pFonts->document.document.get(), &m_pFonts->cache, m_pFonts->pResources,
                          op.operand.c_str());
    case kShow:
        // A script that shows text without choosing a font passes a null document. The length goes
        // along, so zero bytes in the string survive.
        return d->ShowText(m_pFonts ? m_pFonts->document.document.get() : nullptr,
                           reinterpret_cast<const unsigned char*>(op.text.data()), static_cast<unsigned>(op.text.size()));
    case kRenderMode:
        s->m_nRenderMode = static_cast<int>(v[0]);
        return PDF_OK;
    case kMoveText: {
        // From the start of the line, which the text matrix then becomes.
        CPdfMatrix& m = d->m_TextLineMatrix;
        // With a line matrix of 12 0 0 12 100 700, "2 -1 Td" moves e to 124 and f to 688. m is a
        // reference, so the line start itself moves and the next "Td" counts from there.
        m.e += v[0] * m.a + v[1] * m.c;
        m.f += v[0] * m.b + v[1] * m.d;
        d->m_TextMatrix = m;
        return PDF_OK;
    }
    default:
        // Both matrices are set, so a later "Td" starts from this position.
        d->m_TextMatrix = d->m_TextLineMatrix = CPdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        return PDF_OK;
    }
}

std::string CRasterScript::FontResources() const
{
    std::string fonts;
    // The resource name doubles as the base font, so a script picks a font by its real name, as in
    // "/Helvetica 12 Tf".
    for (const std::string& name : m_fontNames)
        fonts += "/" + name + " << /Type /Font /Subtype /Type1 /BaseFont /" + name + " >> ";
    return fonts;
}

std::string CRasterScript::ExtGStates() const
{
    std::string states;
    // The dictionary is copied as written, so peers also see keys that Run does not read.
    for (const SExtGState& state : m_extGStates)
        states += "/" + state.name + " " + state.dictionary + " ";
    return states;
}

std::string CRasterScript::Pdf(int nWidthPt, int nHeightPt) const
{
    const std::string states = ExtGStates();
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(nWidthPt) + " " +
                       std::to_string(nHeightPt) + "] /Resources << /ExtGState << " + states +
                       ">> /Font << " + FontResources() + ">> >> /Contents 4 0 R >>";
    // The position in this list has to match the references: 2 is the page tree, 3 the page, 4 the
    // content. Length counts the script alone, without the newline before "endstream".
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                     "<< /Length " + std::to_string(m_text.size()) + " >>\nstream\n" + m_text + "\nendstream"});
}

SRgbImage RenderRasterScript(const CRasterScript& script, int nWidthPt, int nHeightPt, int nDpi, int* pStatus)
{
    return RenderOnDevice(nWidthPt, nHeightPt, nDpi, [&](CPdfRasterDevice* pDevice) { return script.Run(pDevice); },
                          pStatus);
}

SRgbImage RenderOnDevice(int nWidthPt, int nHeightPt, int nDpi, const std::function<int(CPdfRasterDevice*)>& draw,
                         int* pStatus)
{
    // Integer division cuts the size: 100 pt at 100 dpi gives 138 pixels.
    const int width = nWidthPt * nDpi / 72, height = nHeightPt * nDpi / 72;
    const float s = nDpi / 72.0f;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    CPdfBitmap bitmap = {pixels.data(), width, height};
    CPdfRasterDevice device(&bitmap, nullptr);
    // PDF space has y going up, the bitmap has it going down. At 144 dpi and 100 pt height, s is
    // 2, so y = 100 lands on row 0 and y = 0 on 200.
    int status = device.Begin(CPdfMatrix{s, 0, 0, -s, 0, nHeightPt * s});
    if (status == PDF_OK)
        status = device.BeginContent();
    if (status == PDF_OK) {
        status = draw(&device);
        // Content that was begun is ended even when drawing failed; the status of draw is the one
        // reported.
        device.EndContent();
    }
    *pStatus = status;
    return status == PDF_OK ? OverWhite(pixels, width, height) : SRgbImage();
}

SRgbImage CropImage(const SRgbImage& image, int x, int y, int w, int h)
{
    SRgbImage part;
    part.width = w;
    part.height = h;
    // The rectangle has to lie inside the image, as nothing is clipped. The second pointer is one
    // past the last pixel of the row.
    for (int row = y; row < y + h; ++row)
        part.rgb.insert(part.rgb.end(), image.At(x, row), image.At(x + w, row));
    return part;
}

SRgbImage OverWhite(const std::vector<uint32_t>& pixels, int nWidth, int nHeight)
{
    SRgbImage image;
    image.width = nWidth;
    image.height = nHeight;
    image.rgb.reserve(pixels.size() * 3);
    for (uint32_t p : pixels) {
        // Alpha is the top byte, followed by red, green and blue, so the shifts 16, 8, 0 emit RGB
        // order. The backdrop is 255 in every channel.
        int a = static_cast<int>(p >> 24);
        for (int shift : {16, 8, 0})
            image.rgb.push_back(static_cast<uint8_t>(PdfBlendNormal((p >> shift) & 0xFF, a, 255, 0, 255)));
    }
    return image;
}

SRgbImage RenderPdfPage(const std::string& pdf, int nDpi, int* pStatus)
{
    STestDocument doc = OpenPdfBytes(pdf);
    *pStatus = doc.status;
    if (doc.status != PDF_OK)
        return SRgbImage();
    CPdfPage* pPage = new CPdfPage();
    float w = 0, h = 0;
    int status = pPage->Open(doc.document.get(), 0);
    if (status == PDF_OK)
        status = pPage->GetContentSize(&w, &h);
    // The size is rounded here: 100 pt at 100 dpi gives 139, where RenderOnDevice gives 138. If
    // the page did not open, both sides stay 0.
    const int width = static_cast<int>(w * nDpi / 72 + 0.5f), height = static_cast<int>(h * nDpi / 72 + 0.5f);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    CPdfBitmap bitmap = {pixels.data(), width, height};
    CPdfMatrix m;
    if (status == PDF_OK)
        status = pPage->MakeTransformMappingContentToRect(&m, 0, 0, static_cast<float>(width), static_cast<float>(height));
    if (status == PDF_OK)
        status = pPage->LoadContent(m, &bitmap, nullptr, 5);
    // The page is released on success and failure alike, while the document it was opened from
    // still exists.
    pPage->Release();
    *pStatus = status;
    return status == PDF_OK ? OverWhite(pixels, width, height) : SRgbImage();
}

bool MutoolAvailable()
{
    int exitCode = -1;
    RunCommand("mutool -v >/dev/null 2>&1", &exitCode);
    return exitCode == 0;
}

namespace {

// The page rendered by a peer command that writes a PPM file; command gets the PDF path and
// answers the command line and the PPM path it writes.
template <class TCommand>
SRgbImage RenderWithPeer(const CRasterScript& script, int nWidthPt, int nHeightPt, int* pExit, TCommand command)
{
    std::string pdf = TempPath("raster.pdf"), ppm;
    SRgbImage image;
    // If the PDF cannot be written, no command runs and *pExit keeps the caller's value.
    if (!WriteWholeFile(pdf, script.Pdf(nWidthPt, nHeightPt)))
        return image;
    int exitCode = -1;
    // Building the command line also fills in ppm, which the reading and deleting below depend on.
    RunCommand(command(pdf, &ppm) + " 2>&1", &exitCode);
    if (pExit)
        *pExit = exitCode;
    if (exitCode == 0)
        image = ReadPpm(ReadWholeFile(ppm));
    unlink(pdf.c_str());
    unlink(ppm.c_str());
    return image;
}

}  // namespace

SRgbImage RenderWithMutool(const CRasterScript& script, int nWidthPt, int nHeightPt, int nDpi, int* pExit)
{
    return RenderWithPeer(script, nWidthPt, nHeightPt, pExit, [nDpi](const std::string& pdf, std::string* pPpm) {
        *pPpm = TempPath("raster.ppm");
        return "mutool draw -q -r " + std::to_string(nDpi) + " -A 8 -N -o '" + *pPpm + "' '" + pdf + "' 1";
    });
}

bool PdftoppmAvailable()
{
    int exitCode = -1;
    RunCommand("pdftoppm -v >/dev/null 2>&1", &exitCode);
    return exitCode == 0;
}

SRgbImage RenderWithPdftoppm(const CRasterScript& script, int nWidthPt, int nHeightPt, int nDpi, int* pExit)
{
    return RenderWithPeer(script, nWidthPt, nHeightPt, pExit, [nDpi](const std::string& pdf, std::string* pPpm) {
        // pdftoppm takes a base name and adds ".ppm" itself; -singlefile keeps it from adding a
        // page number, so the path is known beforehand.
        const std::string base = TempPath("raster-poppler");
        *pPpm = base + ".ppm";
        return "pdftoppm -r " + std::to_string(nDpi) + " -singlefile '" + pdf + "' '" + base + "'";
    });
}

SRgbImage ReadPpm(const std::string& bytes)
{
    SRgbImage image;
    // The header's four fields, each after blanks and "#" comment lines.
    int fields[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (int& field : fields) {
        while (at < bytes.size() && (isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            // A comment is skipped up to its newline, which the step below then passes. One that
            // never ends gives an empty image.
            if (bytes[at] == '#')
                at = bytes.find('\n', at);
            if (at == std::string::npos)
                return image;
            ++at;
        }
        if (&field == &fields[0]) {
            if (bytes.compare(at, 2, "P6") != 0)
                return image;
            at += 2;
            field = 6;
            continue;
        }
        size_t start = at;
        // Nine digits at most keep the value below 1000000000, so it fits an int.
        while (at < bytes.size() && isdigit(static_cast<unsigned char>(bytes[at])) && at - start < 9)
            field = field * 10 + (bytes[at++] - '0');
        if (at == start)
            return image;
    }
    const int width = fields[1], height = fields[2];
    // A maximum of 255 means one byte per sample, the only layout read here.
    if (fields[3] != 255 || width <= 0 || height <= 0)
        return image;
    // Exactly one blank separates the header from the pixels. Skipping more could swallow pixel
    // bytes that happen to look like blanks.
    size_t start = at + 1;
    // The cast comes first so that the product is not computed in int.
    size_t size = static_cast<size_t>(width) * height * 3;
    if (bytes.size() < start + size)
        return image;
    image.width = width;
    image.height = height;
    image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return image;
}

SRasterComparison CompareRasters(const SRgbImage& ours, const SRgbImage& peer, int nInterior)
{
    SRasterComparison c;
    // The peer sets the size, so ours has to be at least as wide and high.
    for (int y = 0; y < peer.height; ++y)
        for (int x = 0; x < peer.width; ++x) {
            const uint8_t* p = peer.At(x, y);
            const uint8_t* o = ours.At(x, y);
            // A pixel is interior if its 3 by 3 neighbourhood in the peer image has one colour;
            // otherwise it is an edge, where anti-aliasing may differ. Neighbours beyond the
            // border are clamped to it, so a flat corner counts as interior.
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx) {
                    int nx = std::min(std::max(x + dx, 0), peer.width - 1);
                    int ny = std::min(std::max(y + dy, 0), peer.height - 1);
                    const uint8_t* n = peer.At(nx, ny);
                    uniform = n[0] == p[0] && n[1] == p[1] && n[2] == p[2];
                }
            int diff = 0;
            for (int ch = 0; ch < 3; ++ch) {
                // The largest channel difference counts: (200,10,10) against (255,10,0) gives 55.
                // Ink is the distance from white, here 545 against 500.
                diff = std::max(diff, abs(o[ch] - p[ch]));
                c.inkOurs += 255 - o[ch];
                c.inkPeer += 255 - p[ch];
            }
            c.differing += diff != 0;
            if (uniform) {
                ++c.interior;
                c.interiorOff += diff > nInterior;
            } else {
                ++c.edge;
                // The limits are nested, so a difference of 100 is counted over 32 and over 64 but
                // not over 128.
                c.edgeOver32 += diff > 32;
                c.edgeOver64 += diff > 64;
                c.edgeOver128 += diff > 128;
            }
        }
    return c;
}
