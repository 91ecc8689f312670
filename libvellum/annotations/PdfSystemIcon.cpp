/*
 * Builds the text of a complete form XObject for one of three built-in icons, and can parse that
 * text into a data handler. PdfSystemIconText picks the drawing, formats the colour into it and
 * wraps it in the object header and trailer. The content has to be finished before the header is
 * written, because the header states its length.
 */
#include "annotations/PdfSystemIcon.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"

#include <locale.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// The six %g are the icon colour twice, once for each rg operator not fixed to white, so the three
// components are passed two times. The literals join with nothing between them, so each piece
// needs its trailing space.
const char kNote[] =
    "q 1 1 1 rg 0 i 1 w 4 M 1 j 0 J []0 d /GS0 gs 1 0 0 1 9 5.0908 cm 7.74 12.616 m -7.74 12.616 l -8.274 12.616 "
    "-8.707 12.184 -8.707 11.649 c -8.707 -3.831 l -8.707 -4.365 -8.274 -4.798 -7.74 -4.798 c 7.74 -4.798 l 8.274 "
    "-4.798 8.707 -4.365 8.707 -3.831 c 8.707 11.649 l 8.707 12.184 8.274 12.616 7.74 12.616 c h f Q 0 G %g %g %g rg "
    "0 i 0.60 w 4 M 1 j 0 J []0 d  %g %g %g rg 0 G 0 i 0.59 w 4 M 1 j 0 J []0 d  1 0 0 1 9 5.0908 cm 0 0 m -0.142 0 "
    "-0.28 0.008 -0.418 0.015 c -2.199 -1.969 -5.555 -2.242 -4.642 -1.42 c -4.024 -0.862 -3.916 0.111 -3.954 0.916 c "
    "-5.658 1.795 -6.772 3.222 -6.772 4.839 c -6.772 7.509 -3.74 9.674 0 9.674 c 3.74 9.674 6.772 7.509 6.772 4.839 c "
    "6.772 2.167 3.74 0 0 0 c 7.74 12.616 m -7.74 12.616 l -8.274 12.616 -8.707 12.184 -8.707 11.649 c -8.707 -3.831 "
    "l -8.707 -4.365 -8.274 -4.798 -7.74 -4.798 c 7.74 -4.798 l 8.274 -4.798 8.707 -4.365 8.707 -3.831 c 8.707 11.649 "
    "l 8.707 12.184 8.274 12.616 7.74 12.616 c b\n";
// Shared by the push pin and the speaker, whose bodies hold no format directives and are appended
// as they are; the note sets its own graphics state.
const char kPrefix[] = " %g %g %g rg 0 G 0 i 0.5 w 4 M 1 j 0 J []0 d ";
const char kPushPin[] = "5 18 m 13 18 l 12 17 l 6 17 l b 6 17 m 12 17 l 12 9 l 6 9 l b 6 9 m 4 7 l 14 7 l 12 9 l b "
                        "8.5 7 m 9 0 l 9.5 7 l b ";
const char kSpeaker[] = "0 6 m 3 6 l 3 12 l 0 12 l b 3 6 m 7 2 l 7 16 l 3 12 l b 9 7 m 9.5 9 9.5 9 9 11 c S "
                        "12 5 m 13.5 8 13.5 10 12 13 c S 16 3 m 18 7 18 11 16 15 c S ";
const char kObject[] = "1 0 obj\n<</Length %d/BBox[ 0.000000 0.000000 18.000000 18.000000]/Matrix[%f %f %f %f %f %f]"
                       "/Resources<</ExtGState<</GS0<</AIS false/BM/Normal/CA 0.600000/Type/ExtGState/ca 0.600000>>>>>>"
                       "/Subtype/Form/Type/XObject>>\nstream\n";
const char kEnd[] = "endstream\nendobj\n";

// printf in the C locale, whatever the process's: a decimal comma would break the content.
int AppendFormat(CPdfAsciiStringBuffer* pText, const char* pFormat, ...)
{
    // Created once on first use and kept for the life of the process. If creation fails, this and
    // later calls return PDF_ERR_NO_MEMORY. uselocale switches only the calling thread, so other
    // threads keep their locale.
    static locale_t s_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!s_c)
        return PDF_ERR_NO_MEMORY;
    const locale_t previous = uselocale(s_c);
    char buffer[2048];
    va_list args;
    va_start(args, pFormat);
    const int n = vsnprintf(buffer, sizeof buffer, pFormat, args);
    va_end(args);
    uselocale(previous);
    // vsnprintf returns the length it needed, without the final null: 2047 characters still fit,
    // 2048 or more were cut and count as a failure.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer)
        return PDF_ERR_NO_MEMORY;
    return pText->Append(buffer, static_cast<unsigned>(n));
}

// Red, green and blue of "ColorRGB" rounded to four places; white without one.
void ReadColor(CPdfDictionary* pParameters, double* pColor)
{
    // All bits set, so a colour that is not found reads as 255, 255, 255.
    int nColor = -1;
    if (pParameters)
        pParameters->GetInteger("ColorRGB", &nColor);
    for (int i = 0; i < 3; ++i) {
        // Shifts of 16, 8 and 0 pick red, green and blue, and the mask drops the top byte. A
        // component of 0x80 gives 128 / 255 = 0.50196, stored as 0.502.
        const unsigned c = (static_cast<unsigned>(nColor) >> (16 - 8 * i)) & 0xFF;
        pColor[i] = floor(c / 255.0 * 10000 + 0.5) / 10000;
    }
}

void ReadMatrix(CPdfDictionary* pParameters, double* pMatrix)
{
    static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
    // Starting from the identity lets an unreadable entry keep its default: an array of just 2 0 0
    // 2 doubles the size and moves nothing.
    memcpy(pMatrix, kIdentity, sizeof kIdentity);
    CPdfArray* pArray = nullptr;
    if (!pParameters || pParameters->GetArray("Matrix", &pArray) != PDF_OK)
        return;
    for (unsigned i = 0; i < 6; ++i) {
        float f = 0;
        if (pArray->GetReal(i, &f) == PDF_OK)
            pMatrix[i] = f;
    }
}

}  // namespace

int PdfSystemIconText(const char* pName, CPdfDictionary* pParameters, CPdfAsciiStringBuffer* pText)
{
    const bool bNote = pName && strcmp(pName, "Note") == 0;
    const char* pBody = !pName ? nullptr : strcmp(pName, "PushPin") == 0 ? kPushPin
                                         : strcmp(pName, "Speaker") == 0 ? kSpeaker : nullptr;
    // A null name ends here too, and pText is left as it was.
    if (!bNote && !pBody) {
        PdfTrace("WARNING: Unsupported system x-object");
        return PDF_ERR_NOT_FOUND;
    }
    double c[3], m[6];
    ReadColor(pParameters, c);
    ReadMatrix(pParameters, m);
    CPdfAsciiStringBuffer content;
    int status = bNote ? AppendFormat(&content, kNote, c[0], c[1], c[2], c[0], c[1], c[2])
                       : AppendFormat(&content, kPrefix, c[0], c[1], c[2]);
    if (status == PDF_OK && pBody)
        status = content.Append(pBody, static_cast<unsigned>(strlen(pBody)));
    // From here on the old text is gone, even when formatting the content has failed.
    pText->Empty();
    if (status == PDF_OK)
        status = AppendFormat(pText, kObject, static_cast<int>(content.Length()), m[0], m[1], m[2], m[3], m[4], m[5]);
    if (status == PDF_OK)
        status = pText->Append(content.Data(), content.Length());
    // The size of kEnd includes its terminating null, which must not enter the object text.
    return status == PDF_OK ? pText->Append(kEnd, static_cast<unsigned>(sizeof kEnd - 1)) : status;
}

int PdfLoadSystemIcon(const char* pName, CPdfDictionary* pParameters, CPdfParser::IDataHandler* pTarget)
{
    CPdfAsciiStringBuffer text;
    int status = PdfSystemIconText(pName, pParameters, &text);
    if (status != PDF_OK)
        return status;
    CPdfParser parser;
    parser.SetDataHandler(pTarget);
    // The text is a local buffer, so the target must have taken what it needs from it by the time
    // Parse returns.
    return parser.Parse(text.Data(), text.Length(), true) == 0 ? parser.GetStatus() : PDF_ERR_INVALID;
}
