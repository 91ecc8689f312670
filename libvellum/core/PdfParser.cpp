/*
 * Turns a byte stream, arriving in chunks of any size, into token events for PDF and PostScript
 * syntax. Parse hands the bytes to raw-data passing, to comment skipping or to Step, which picks
 * the routine for the token kind that is open. Progress (kind, escape sub-state, depths, collected
 * bytes) lives in members, so a chunk may end between any two bytes. Syntax errors and receiver
 * requests both go through Stop, whose flag ends the loop. A call with bLast set also flushes a
 * name, number or keyword that no further byte ended, after which the parser takes no more input.
 */
#include "core/PdfParser.h"

#include "core/PdfErrors.h"
#include "core/PdfString.h"

#include <float.h>
#include <stdint.h>
#include <stdlib.h>
#include <initializer_list>
#include <string.h>

namespace {

enum : unsigned char { kRegularByte = 0, kWhite = 1, kDelimiter = 2 };

// One class per byte value, looked up by the scanning loops. Its constructor fills it during
// static initialisation, so parsing has to start after that.
struct CByteClasses {
    unsigned char c[256];
    CByteClasses()
    {
        memset(c, kRegularByte, sizeof c);
        for (unsigned char w : {0, 9, 10, 12, 13, 32})
            c[w] = kWhite;
        for (const char* d = "%()/<>[]{}"; *d; ++d)
            c[static_cast<unsigned char>(*d)] = kDelimiter;
    }
};
const CByteClasses kClasses;

inline bool IsRegular(unsigned char c) { return kClasses.c[c] == kRegularByte; }
inline bool IsWhite(unsigned char c) { return kClasses.c[c] == kWhite; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Escape sub-states of literal strings (names use 1 and 2 for the two digits after "#").
enum : int { kEscNone = 0, kEscBackslash = 1, kEscOctal1 = 2, kEscOctal2 = 3, kEscAfterCR = 5, kEscAfterLF = 6 };

// Shared by every parser without a receiver; it holds no state, so sharing needs no care.
CPdfIgnoredEvents g_dropEvents;

// Beyond this many units a double holds no further decimal digit.
const double kSignificantLimit = 1e17;

// Into the float range; NaN (infinite digits over an infinite divisor) becomes 0.
float ClampReal(double d)
{
    // Only NaN differs from itself. It would fail both range tests below and reach the receiver.
    if (d != d)
        return 0;
    // Infinity is caught here too. Clamping comes before the cast because converting a double
    // outside the float range is undefined.
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(d);
}

}  // namespace

CPdfParser::CPdfParser() : m_pHandler(&g_dropEvents) {}

CPdfParser::~CPdfParser()
{
    free(m_pToken);
}

// The receiver is not owned and has to outlive its use here. The pointer is never null, so events
// are sent without a check. A change made inside an event applies from the next event on.
void CPdfParser::SetDataHandler(IDataHandler* pHandler)
{
    m_pHandler = pHandler ? pHandler : &g_dropEvents;
}

// A later non-zero status replaces an earlier one, while 0 stops without clearing it.
void CPdfParser::Stop(int nStatus)
{
    m_bStopped = true;
    if (nStatus != 0)
        m_nStatus = nStatus;
}

int CPdfParser::Parse(const void* pData, size_t nLength, bool bLast)
{
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    const unsigned char* end = p + nLength;
    while (p < end && !m_bStopped) {
        // Checked before each step because an event can request raw data. After a keyword or name
        // the byte that ended it is still unread, so that byte is the first one passed raw.
        if (m_nRawCount) {
            p = PassRawData(p, end);
        } else if (m_bComment) {
            // The line end that ends a comment is then read as an ordinary byte.
            while (p < end && *p != '\r' && *p != '\n')
                ++p;
            if (p < end)
                m_bComment = false;
        } else {
            p = Step(p, end);
        }
    }
    // Set only after the loop, so inside an event GetConsumed still tells of the previous call. A
    // byte that merely ended a keyword or name is not counted if that event stopped the parse.
    m_nConsumed = static_cast<size_t>(p - static_cast<const unsigned char*>(pData));
    if (m_bStopped)
        return 0;
    if (!bLast)
        return 1;
    Finish();
    m_bStopped = true;
    return 0;
}

const unsigned char* CPdfParser::PassRawData(const unsigned char* p, const unsigned char* end)
{
    size_t nLeft = static_cast<size_t>(end - p);
    if (nLeft < m_nRawCount) {
        // With 10 bytes wanted and 4 left in the chunk, the receiver gets 4 with bLast 0, and 6
        // with bLast 1 once the next chunk holds them.
        m_nRawCount -= static_cast<unsigned>(nLeft);
        m_pHandler->OnData(this, p, static_cast<unsigned>(nLeft), 0);
        return end;
    }
    unsigned n = m_nRawCount;
    // Cleared before the call, so that OnData can itself request another raw run without having it
    // overwritten.
    m_nRawCount = 0;
    m_pHandler->OnData(this, p, n, 1);
    return p + n;
}

void CPdfParser::Finish()
{
    // What can still be completed is delivered; anything left open is a syntax error.
    if (m_nRawCount) {
        Stop(PDF_ERR_INVALID);
        return;
    }
    // A number, keyword or name is normally ended by the byte after it; at the end of input there
    // is none, so it is delivered here.
    if (m_nKind == kRegular)
        DeliverRegular();
    else if (m_nKind == kName)
        DeliverName();
    // Keeps the status a receiver or a failed name has set; the check below would replace it.
    if (m_bStopped)
        return;
    if (m_nKind != kNone || m_nArrayDepth || m_nDictDepth || m_nProcDepth)
        Stop(PDF_ERR_INVALID);
}

bool CPdfParser::Grow()
{
    // The extra 16 bytes match the slack Reserve demands beyond the current length.
    if (m_nCapacity >= kMaxTokenLength + 16) {
        Stop(PDF_ERR_INVALID);
        return false;
    }
    // Steps of 256 bytes; a token past 64 KiB (long strings, hostile input) grows by half
    // its size instead, so that its copies stay linear in its length.
    unsigned nCapacity = m_nCapacity + (m_nCapacity < 65536 ? 256 : m_nCapacity / 2);
    if (nCapacity > kMaxTokenLength + 16)
        nCapacity = kMaxTokenLength + 16;
    // The result goes to a local first: when realloc fails, the old block stays in m_pToken for
    // the destructor to free.
    char* p = static_cast<char*>(realloc(m_pToken, nCapacity));
    if (!p) {
        Stop(PDF_ERR_NO_MEMORY);
        return false;
    }
    m_pToken = p;
    m_nCapacity = nCapacity;
    return true;
}

bool CPdfParser::Open(int* pDepth)
{
    // The three depths share one limit, tested before counting: 256 levels may be open, and the
    // next opening stops the parse.
    if (m_nArrayDepth + m_nDictDepth + m_nProcDepth >= static_cast<int>(kMaxNesting)) {
        Stop(PDF_ERR_INVALID);
        return false;
    }
    ++*pDepth;
    return true;
}

const unsigned char* CPdfParser::Step(const unsigned char* p, const unsigned char* end)
{
    switch (m_nKind) {
    case kNone:
        return StepNone(p, end);
    case kRegular:
        return StepRegular(p, end);
    case kLiteral:
        return StepLiteral(p, end);
    case kName:
        return StepName(p, end);
    case kLess:
    case kHex:
        return StepHex(p, end);
    case kGreater:
        // The second ">" has to follow directly, though it may be the first byte of the next
        // chunk. A lone ">" or one with no open dictionary stops the parse.
        if (*p == '>' && m_nDictDepth > 0) {
            m_nKind = kNone;
            --m_nDictDepth;
            m_pHandler->OnDictionaryEnd(this);
        } else {
            Stop(PDF_ERR_INVALID);
        }
        return p + 1;
    }
    return p + 1;
}

const unsigned char* CPdfParser::StepNone(const unsigned char* p, const unsigned char* end)
{
    while (p < end && IsWhite(*p))
        ++p;
    if (p == end)
        return p;
    unsigned char c = *p++;
    // The buffer is emptied when a token starts, not when one is delivered; its capacity is kept
    // for reuse.
    m_nLength = 0;
    m_nEscape = kEscNone;
    switch (c) {
    case '%':
        m_bComment = true;
        break;
    case '[':
        if (Open(&m_nArrayDepth))
            m_pHandler->OnArrayBegin(this);
        break;
    case ']':
        if (m_nArrayDepth == 0) {
            Stop(PDF_ERR_INVALID);
        } else {
            --m_nArrayDepth;
            m_pHandler->OnArrayEnd(this);
        }
        break;
    case '{':
        if (Open(&m_nProcDepth))
            m_pHandler->OnProcedureBegin(this);
        break;
    case '}':
        if (m_nProcDepth == 0) {
            Stop(PDF_ERR_INVALID);
        } else {
            --m_nProcDepth;
            m_pHandler->OnProcedureEnd(this);
        }
        break;
    case '(':
        m_nKind = kLiteral;
        // The opening parenthesis is not counted, so depth 0 means the next unescaped ")" closes
        // the string.
        m_nParenDepth = 0;
        break;
    case '/':
        m_nKind = kName;
        break;
    // One "<" can open a dictionary or a hex string; StepHex decides on the next byte.
    case '<':
        m_nKind = kLess;
        m_nEscape = 0;
        break;
    case '>':
        m_nKind = kGreater;
        break;
    default:
        // Regular bytes, and a stray ")" that starts a keyword.
        m_nKind = kRegular;
        // The rest of the token is read at once. If the chunk ends first, the kind stays kRegular
        // and the next chunk continues it.
        if (Append(c))
            return StepRegular(p, end);
        break;
    }
    return p;
}

const unsigned char* CPdfParser::StepRegular(const unsigned char* p, const unsigned char* end)
{
    while (p < end && IsRegular(*p)) {
        if (!Append(*p))
            return p;
        ++p;
    }
    // The byte that ends the token is read again on its own.
    if (p < end)
        DeliverRegular();
    return p;
}

void CPdfParser::DeliverRegular()
{
    m_nKind = kNone;
    // There is room for the terminator because Append reserves 16 bytes before it stores one. A
    // zero byte counts as white space, so the token holds none and the string comparisons below
    // see all of it.
    m_pToken[m_nLength] = 0;
    const char* t = m_pToken;
    unsigned n = m_nLength;
    unsigned i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool bNegative = t[0] == '-';

    // A sign alone has no digits and falls through to the keyword event.
    if (i < n) {
        uint64_t u = 0;  // stops growing once past the 32-bit range
        unsigned j = i;
        while (j < n && IsDigit(t[j])) {
            int digit = t[j++] - '0';
            if (u <= UINT32_MAX)
                u = u * 10 + static_cast<unsigned>(digit);
        }
        if (j == n) {
            // The negative side reaches one further: "-2147483648" is an integer, "2147483648" a
            // wide real. Negating in 64 bits keeps that lowest value from overflowing.
            if (u <= (bNegative ? 2147483648u : 2147483647u)) {
                m_pHandler->OnInteger(this, static_cast<int>(bNegative ? -static_cast<int64_t>(u) : static_cast<int64_t>(u)));
                return;
            }
            // As other readers take it: a real of its value, within the range of reals. strtod
            // rounds the digits once (no decimal point, so no locale applies).
            double value = strtod(t + i, nullptr);
            // Very long digit runs give infinity; the cap also keeps the float conversion in the
            // default OnWideReal within range.
            value = value < FLT_MAX ? value : FLT_MAX;
            m_pHandler->OnWideReal(this, bNegative ? -value : value);
            return;
        }
        // Accumulated in double and rounded once, so that written reals ("%f") read back
        // as the same float.
        double value = 0, divisor = 1;
        bool bDot = false, bEndedEarly = false;
        // For "-12.50" the digits give value 1250 and divisor 100, so 12.5 is delivered negated as
        // -12.5.
        for (j = i; j < n && !bEndedEarly; ++j) {
            char c = t[j];
            if (IsDigit(c)) {
                // Past the precision of a double a fractional digit cannot change the value;
                // taking it would only run both numbers to infinity.
                if (bDot && value >= kSignificantLimit)
                    continue;
                // Digits before the dot are taken even past the limit, since each one scales the
                // value tenfold.
                value = value * 10 + (c - '0');
                if (bDot)
                    divisor *= 10;
            } else if (c == '.' && !bDot) {
                bDot = true;
                // When the dot is the last character, this reads the terminator.
                if (t[j + 1] == '-') {
                    // "4.-7" reads as 5: the digits so far plus one, the rest ignored.
                    value += 1;
                    bEndedEarly = true;
                }
            } else {
                // Leaves j short of n, so tokens such as "1.2.3" or "12ab" become keywords.
                break;
            }
        }
        if (j == n || bEndedEarly) {
            float real = ClampReal(value / divisor);
            m_pHandler->OnReal(this, bNegative ? -real : real);
            return;
        }
    }
    if (t[0] == 't' && strcmp(t, "true") == 0)
        m_pHandler->OnBoolean(this, 1);
    else if (t[0] == 'f' && strcmp(t, "false") == 0)
        m_pHandler->OnBoolean(this, 0);
    else if (t[0] == 'n' && strcmp(t, "null") == 0)
        m_pHandler->OnNull(this);
    else
        m_pHandler->OnKeyword(this, t);
}

void CPdfParser::DeliverName()
{
    m_nKind = kNone;
    if (m_nEscape != kEscNone) {
        Stop(PDF_ERR_INVALID);  // "#" without its two digits
        return;
    }
    // An empty name has appended nothing, so the buffer may not exist yet and the terminator needs
    // its own reservation.
    if (!Reserve())
        return;
    m_pToken[m_nLength] = 0;
    m_pHandler->OnName(this, m_pToken);
}

const unsigned char* CPdfParser::StepName(const unsigned char* p, const unsigned char* end)
{
    for (; p < end && !m_bStopped; ++p) {
        unsigned char c = *p;
        if (m_nEscape != kEscNone) {
            int d = PdfHexDigit(c);
            if (d < 0) {
                Stop(PDF_ERR_INVALID);
                return p + 1;
            }
            // In "A#42" the digits give 4, then 4 * 16 + 2 = 66, and the name becomes "AB". The
            // decoded byte is not classified, so "#20" puts a space into the name without ending
            // it.
            m_nEscapeValue = m_nEscapeValue * 16 + d;
            if (++m_nEscape == 3) {
                m_nEscape = kEscNone;
                Append(static_cast<unsigned char>(m_nEscapeValue));
            }
        } else if (!IsRegular(c)) {
            DeliverName();
            return p;
        } else if (c == '#') {
            m_nEscape = 1;
            m_nEscapeValue = 0;
        } else {
            Append(c);
        }
    }
    return p;
}

const unsigned char* CPdfParser::StepHex(const unsigned char* p, const unsigned char* end)
{
    // The kind is still kLess only for the byte right after "<"; from then on "<" is an error
    // within the hex string.
    if (m_nKind == kLess && *p == '<') {
        m_nKind = kNone;
        if (Open(&m_nDictDepth))
            m_pHandler->OnDictionaryBegin(this);
        return p + 1;
    }
    m_nKind = kHex;
    for (; p < end && !m_bStopped; ++p) {
        unsigned char c = *p;
        int d = PdfHexDigit(c);
        if (d >= 0) {
            // Here m_nEscape only tells whether a high digit is waiting in m_nEscapeValue. "<4A7>"
            // yields the bytes 0x4A and 0x70.
            if (m_nEscape) {
                m_nEscape = 0;
                Append(static_cast<unsigned char>(m_nEscapeValue << 4 | d));
            } else {
                m_nEscape = 1;
                m_nEscapeValue = d;
            }
        } else if (c == '>') {
            // A final half byte counts with a low half of 0.
            m_nKind = kNone;
            if (m_nEscape && !Append(static_cast<unsigned char>(m_nEscapeValue << 4)))
                return p + 1;
            m_pHandler->OnString(this, m_pToken ? m_pToken : "", m_nLength);
            return p + 1;
        } else if (c == '%') {
            // The kind stays kHex, so the digits go on after the comment's line end, with a
            // waiting high digit kept.
            m_bComment = true;
            return p + 1;
        } else if (c == 0 || !IsWhite(c)) {
            // White space between digits is skipped, except for the zero byte, which is refused
            // here.
            Stop(PDF_ERR_INVALID);
            return p + 1;
        }
    }
    return p;
}

const unsigned char* CPdfParser::StepLiteral(const unsigned char* p, const unsigned char* end)
{
    while (p < end && m_nKind == kLiteral && !m_bStopped) {
        unsigned char c = *p;
        // Ordinary bytes are copied here; escapes and parentheses take the slower path.
        if (m_nEscape == kEscNone && c != '\\' && c != '(' && c != ')') {
            if (!Append(c))
                return p;
            ++p;
        } else {
            p = StepLiteralSpecial(p);
        }
    }
    return p;
}

const unsigned char* CPdfParser::StepLiteralSpecial(const unsigned char* p)
{
    unsigned char c = *p;
    switch (m_nEscape) {
    case kEscBackslash: {
        static const char kFrom[] = "nrtbf()\\";
        static const char kTo[] = "\n\r\t\b\f()\\";
        m_nEscape = kEscNone;
        if (c >= '0' && c <= '7') {
            m_nEscape = kEscOctal1;
            m_nEscapeValue = c - '0';
        } else if (c == '\r') {
            m_nEscape = kEscAfterCR;
        } else if (c == '\n') {
            m_nEscape = kEscAfterLF;
        } else {
            // An unknown escape loses its backslash and keeps its byte: "\q" gives "q". Zero is
            // excluded because strchr would match the terminator.
            const char* f = c ? strchr(kFrom, c) : nullptr;
            Append(f ? static_cast<unsigned char>(kTo[f - kFrom]) : c);
        }
        return p + 1;
    }
    case kEscOctal1:
    case kEscOctal2:
        if (c >= '0' && c <= '7') {
            m_nEscapeValue = m_nEscapeValue * 8 + (c - '0');
            // The old state is compared, so the third digit completes the byte: "\101" runs 1, 8,
            // 65 and appends "A". Larger values keep their low 8 bits.
            if (m_nEscape++ == kEscOctal2) {
                m_nEscape = kEscNone;
                Append(static_cast<unsigned char>(m_nEscapeValue & 0xFF));
            }
            return p + 1;
        }
        // Fewer than three digits also make a byte: "\53x" appends 43, a plus sign, and then "x".
        m_nEscape = kEscNone;
        Append(static_cast<unsigned char>(m_nEscapeValue & 0xFF));
        return p;  // the byte that ended the escape is read normally
    case kEscAfterCR:
    case kEscAfterLF: {
        // An escaped line end takes the line end of the other kind after it along.
        unsigned char other = m_nEscape == kEscAfterCR ? '\n' : '\r';
        m_nEscape = kEscNone;
        // Backslash, CR, LF together add nothing to the string; after backslash and CR, a
        // different byte is left to be read again.
        return c == other ? p + 1 : p;
    }
    default:
        break;
    }
    if (c == '\\') {
        m_nEscape = kEscBackslash;
    } else if (c == ')' && m_nParenDepth == 0) {
        m_nKind = kNone;
        // The data has no terminator and may contain zero bytes, so the length is what counts. The
        // buffer is still null if "()" comes before any token has stored a byte.
        m_pHandler->OnString(this, m_pToken ? m_pToken : "", m_nLength);
    } else {
        // Balanced inner parentheses belong to the string: "(a(b)c)" delivers "a(b)c". Each is
        // stored, so the token limit bounds this depth as well.
        if (c == '(')
            ++m_nParenDepth;
        else if (c == ')')
            --m_nParenDepth;
        Append(c);
    }
    return p + 1;
}
