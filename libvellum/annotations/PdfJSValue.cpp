/*
 * Turns the literals a script engine reports into text, a truth value or a double. ParseJSValue
 * decodes quoted strings with Unescape and ReadHex, which move its index past what they read.
 * IsJSValueTrue sorts out the words that count as false and leaves the rest to ParseJSNumber. The
 * functions share no state, and both parsers reset their output before anything else.
 */
#include "annotations/PdfJSValue.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"

#include <math.h>

namespace {

// An exponent beyond this gives infinity or zero anyway; saturating keeps the counter in range.
const int kMaxExponent = 400;

// nDigits hex digits from pUnits[*pAt] on, before nEnd; -1 when they are not there.
int ReadHex(const unsigned short* pUnits, unsigned nEnd, unsigned* pAt, unsigned nDigits)
{
    // Needs *pAt <= nEnd: the difference is unsigned and would wrap otherwise. *pAt moves only on
    // success.
    if (nEnd - *pAt < nDigits)
        return -1;
    int value = 0;
    for (unsigned i = 0; i < nDigits; ++i) {
        int digit = PdfHexDigit(pUnits[*pAt + i]);
        if (digit < 0)
            return -1;
        // For \x41 the digits 4 and 1 give 4, then 4 << 4 | 1 = 65. Four digits reach at most
        // 0xFFFF, so no valid result is negative.
        value = value << 4 | digit;
    }
    *pAt += nDigits;
    return value;
}

// The unit an escape stands for, reading past it; -1 for an escape engines do not write.
int Unescape(const unsigned short* pUnits, unsigned nEnd, unsigned* pAt)
{
    unsigned short c = pUnits[(*pAt)++];
    switch (c) {
    case '"':
    case '\'':
    case '\\':
    case '/':
        return c;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '0':
        return 0;
    case 'x':
        return ReadHex(pUnits, nEnd, pAt, 2);
    case 'u':
        return ReadHex(pUnits, nEnd, pAt, 4);
    default:
        PdfTrace("UnhandledSymbol: %c\n", c < 0x7F ? static_cast<char>(c) : '?');
        return -1;
    }
}

bool Equals(const CPdfStringT<unsigned short>& text, const char* pAscii)
{
    unsigned i = 0;
    for (; pAscii[i]; ++i)
        if (i >= text.Length() || text[i] != static_cast<unsigned char>(pAscii[i]))
            return false;
    return i == text.Length();
}

bool IsDigit(unsigned short c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int ParseJSValue(const CPdfStringT<unsigned short>& literal, CPdfStringBuffer* pText)
{
    pText->Empty();
    unsigned n = literal.Length();
    const unsigned short* p = literal.Data();
    // The length test keeps a lone quote from serving as both ends; it is copied like any unquoted
    // literal.
    if (n < 2 || p[0] != '"' || p[n - 1] != '"')
        return pText->Append(literal);
    unsigned nEnd = n - 1;
    int status = pText->Reserve(nEnd);
    // Reserved memory holds no terminator yet: "" must still read as an empty text.
    pText->Empty();
    for (unsigned i = 1; i < nEnd && status == PDF_OK;) {
        if (p[i] != '\\') {
            status = pText->AppendChar(p[i++]);
            continue;
        }
        // A backslash right before the closing quote has nothing to escape. The text decoded so
        // far stays in pText.
        if (++i == nEnd)
            return PDF_ERR_INVALID;
        int unit = Unescape(p, nEnd, &i);
        if (unit < 0)
            return PDF_ERR_INVALID;
        status = pText->AppendChar(static_cast<unsigned short>(unit));
    }
    return status;
}

bool IsJSValueTrue(const CPdfStringT<unsigned short>& literal)
{
    // NaN and undefined have to be caught here: ParseJSNumber rejects them, and a rejected literal
    // counts as true below, as Infinity does.
    if (Equals(literal, "null") || Equals(literal, "false") || Equals(literal, "NaN") || Equals(literal, "undefined"))
        return false;
    double value = 0;
    return ParseJSNumber(literal, &value) != PDF_OK || value != 0;
}

int ParseJSNumber(const CPdfStringT<unsigned short>& literal, double* pValue)
{
    *pValue = 0;
    if (Equals(literal, "null") || Equals(literal, "false"))
        return PDF_OK;
    if (Equals(literal, "true")) {
        *pValue = 1;
        return PDF_OK;
    }
    const unsigned short* p = literal.Data();
    unsigned n = literal.Length(), i = 0;
    if (n == 0)
        return PDF_ERR_INVALID;
    bool bNegative = p[0] == '-';
    if (p[0] == '-' || p[0] == '+') {
        if (++i == n)
            return PDF_ERR_INVALID;
    }
    double value = 0;
    for (; i < n && IsDigit(p[i]); ++i)
        value = value * 10 + (p[i] - '0');
    // Digits may be missing on either side of the point: .5 reads as 0.5 and 5. as 5.
    if (i < n && p[i] == '.') {
        double scale = 0.1;
        for (++i; i < n && IsDigit(p[i]); ++i, scale /= 10)
            value += (p[i] - '0') * scale;
    }
    // What is left must be an exponent with a lower-case e; 1E5 or 12px fails and leaves *pValue
    // at 0.
    if (i < n) {
        if (p[i] != 'e' || ++i == n)
            return PDF_ERR_INVALID;
        bool bNegativeExponent = p[i] == '-';
        if (p[i] == '-' || p[i] == '+') {
            if (++i == n)
                return PDF_ERR_INVALID;
        }
        int exponent = 0;
        for (; i < n; ++i) {
            if (!IsDigit(p[i]))
                return PDF_ERR_INVALID;
            if (exponent < kMaxExponent)
                exponent = exponent * 10 + (p[i] - '0');
        }
        if (exponent > kMaxExponent)
            exponent = kMaxExponent;
        // For -12.5e-1 value is 12.5 and power is 10, so 1.25 is stored negated as -1.25.
        double power = pow(10.0, exponent);
        value = bNegativeExponent ? value / power : value * power;
    }
    *pValue = bNegative ? -value : value;
    return PDF_OK;
}
