// Script events on a small form, driven by the input: each step queues a keystroke with a
// random selection and text, a Validate, Calculate, Format, the form's calculation, a mouse
// event, App/Init or Doc/Open, or makes the fake engine deliver what it holds, once or twice.
// The engine answers each script with random rc, value and change texts, at once, deferred,
// refused or twice. Field values must stay whole, the queue must drain and never grow without
// bound. The raw bytes also go through the three literal readers.
#include "FuzzFeed.h"
#include "FuzzReader.h"
#include "TestFakeJSEngine.h"
#include "TestPdfBuilder.h"
#include "TestUtf16.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "annotations/PdfJSEventQueue.h"
#include "annotations/PdfJSValue.h"
#include "annotations/PdfTextFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

struct SInput : CFuzzReader {
    SInput(const uint8_t* pData, size_t nSize) : CFuzzReader{pData, nSize} {}
    // A short text of units from a small alphabet that covers what needs quoting.
    std::u16string Text()
    {
        static const char16_t kUnits[] = {u'a', u'1', u'"', u'\\', u'\t', u'\n', u'\r', 0x2028, 0, 0xD83D, 0xDE00, u'\''};
        std::u16string out;
        for (unsigned n = Byte() % 6; n; --n)
            out += kUnits[Byte() % (sizeof(kUnits) / sizeof(kUnits[0]))];
        return out;
    }
    // A literal as an engine might report it, valid or not.
    std::u16string Literal()
    {
        static const char16_t* const kLiterals[] = {u"true", u"false", u"0", u"1e0", u"NaN", u"null", u"undefined",
                                                    u"\"x\\q\"", u"\"\\u00e9\\x41\"", u"1e99999"};
        uint8_t pick = Byte() % 12;
        if (pick < 10)
            return kLiterals[pick];
        std::u16string text = u"\"" + Text() + u"\"";
        return pick == 10 ? text : Text();
    }
};

const char kJS[] = "<< /S /JavaScript /JS (event.rc = true) >>";

std::string FormFile()
{
    std::string aa = std::string("/AA << /K ") + kJS + " /V " + kJS + " /C " + kJS + " /F " + kJS + " >>";
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] "
                     "/CO [3 0 R 5 0 R 7 0 R null 8 0 R] >> >>",
                     "<< /Type /Pages /Kids [] /Count 0 >>",
                     "<< /FT /Tx /T (a) /V (abcdef) /MaxLen 12 " + aa + " >>",
                     "<< /FT /Tx /T (b) /V (1) " + aa + " >>",
                     "<< /FT /Ch /Ff 131072 /T (c) /Opt [(x) (y)] /V (x) " + aa + " >>",
                     "<< /FT /Btn /T (d) /V /On >>",
                     "<< /FT /Sig /T (s) >>",
                     "<< /T (g) /Kids [9 0 R] >>",
                     "<< /FT /Tx /T (k) /Parent 8 0 R /V (k) >>"});
}

void ReadLiterals(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i < size && i < 256; ++i)
        text += static_cast<char16_t>(data[i]);
    CPdfStringBuffer out;
    if (ParseJSValue(Utf16View(text), &out) == PDF_OK)
        Check(out.Length() <= text.size());
    double value = 0;
    ParseJSNumber(Utf16View(text), &value);
    IsJSValueTrue(Utf16View(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool bSilent = (FuzzSilenceLog(), true);
    (void)bSilent;
    ReadLiterals(data, size);
    static const std::string file = FormFile();
    STestDocument doc = OpenPdfBytes(file);
    Check(doc.status == PDF_OK && doc.document->LoadForm() == PDF_OK);
    CPdfForm* pForm = doc.document->GetForm();
    Check(pForm->GetChildCount() == 6);
    CTestFakeJSEngine engine;
    engine.bRecord = false;
    SInput in{data, size};
    {
        CPdfJSEventQueue queue(doc.document.get(), &engine);
        for (unsigned nStep = 0; nStep < 64 && !in.Empty(); ++nStep) {
            CTestFakeJSEngine::SAnswer answer;
            static const CTestFakeJSEngine::Mode kModes[] = {CTestFakeJSEngine::kAtOnce, CTestFakeJSEngine::kDeferred,
                                                             CTestFakeJSEngine::kRefuse, CTestFakeJSEngine::kTwice,
                                                             CTestFakeJSEngine::kAtOnceThenFail};
            answer.mode = kModes[in.Byte() % 5];
            answer.nStatus = in.Byte() % 2 ? PDF_ERR_BUSY : PDF_ERR_INVALID;
            answer.bException = in.Byte() % 8 == 0;
            answer.rc = in.Literal();
            answer.value = in.Literal();
            answer.change = in.Text();
            engine.SetAnswer(answer);
            CPdfFormField* pField = pForm->GetChild(in.Byte() % pForm->GetChildCount());
            if (in.Byte() % 4 == 0 && pField->GetChildCount())
                pField = pField->GetChild(0);
            std::u16string text = in.Text();
            std::u16string full = in.Text();
            CPdfStringT<unsigned short> fullView = Utf16View(full);
            int status = PDF_OK;
            switch (in.Byte() % 12) {
            case 0:
            case 1:
                status = queue.FieldKeystroke(pField, static_cast<int8_t>(in.Byte()) / 8, static_cast<int8_t>(in.Byte()) / 8,
                                              Utf16View(text), in.Byte() % 2, in.Byte() % 2 ? &fullView : nullptr);
                break;
            case 2:
                status = queue.FieldValidate(pField);
                break;
            case 3:
                status = queue.FieldCalculate(pField);
                break;
            case 4:
                status = queue.FieldFormat(pField);
                break;
            case 5:
                queue.SetCalculationEnabled(in.Byte() % 4 != 0);
                status = queue.CalculateForm();
                break;
            case 6:
                status = in.Byte() % 2 ? queue.FieldMouseDown(pField, Utf16View(text)) : queue.FieldMouseUp(pField, Utf16View(text));
                break;
            case 7:
                status = in.Byte() % 2 ? queue.AppInit(Utf16View(text)) : queue.DocOpen(Utf16View(text));
                break;
            case 8:
                status = queue.LinkMouseUp(Utf16View(text));
                break;
            case 9:
                engine.DeliverSpurious();
                break;
            default:
                engine.DeliverPending();
                break;
            }
            Check(status <= 0);
            // Follow-ups are bounded: a Validate adds a Format and one event per /CO entry.
            Check(queue.GetCount() < 64 * 8);
        }
        // Drains: every held outcome moves the queue on until nothing waits.
        engine.SetAnswer(CTestFakeJSEngine::SAnswer());
        for (unsigned nGuard = 0; engine.DeliverPending(); ++nGuard)
            Check(nGuard < 64 * 16);
        Check(queue.GetCount() == 0);
    }
    const CPdfStringBuffer& value = static_cast<CPdfTextFormField*>(pForm->GetChild(0))->GetValue();
    Check(value.Length() <= 12 && value.CStr()[value.Length()] == 0);
    return 0;
}
