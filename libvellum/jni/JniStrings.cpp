/*
 * Converts text between engine bytes or UTF-16 units and Java strings. On the way to Java, bytes
 * are decoded to UTF-16 and passed to NewString, or go to NewStringUTF once IsModifiedUtf8 has
 * accepted them. On the way back, CJavaStringChars borrows a string's units and CJavaStringUtf8
 * encodes them through Utf16ToUtf8 into a buffer of its own, wiped at its end.
 */
#include "jni/JniStrings.h"

#include "core/PdfErrors.h"
#include "filters/PdfWipe.h"
#include "fonts/PdfDocEncoding.h"

#include <unicode/ustring.h>

#include <memory>
#include <new>

jstring NewJavaString(JNIEnv* env, const unsigned short* text)
{
    if (!text)
        return nullptr;
    jsize length = 0;
    while (text[length])
        ++length;
    return env->NewString(reinterpret_cast<const jchar*>(text), length);
}

jstring NewJavaStringWidened(JNIEnv* env, const char* bytes, size_t length)
{
    // A jsize is a signed 32-bit count, so a greater length would not survive the cast below.
    if (!bytes || length > 0x7FFFFFFF)
        return nullptr;
    CPdfVector<jchar, 64> units;
    if (WidenBytes(reinterpret_cast<const unsigned char*>(bytes), length, units) != PDF_OK)
        return nullptr;
    return env->NewString(units.Data(), static_cast<jsize>(units.Size()));
}

jstring NewJavaStringUTF(JNIEnv* env, const char* text)
{
    if (!text)
        return nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t length = 0;
    while (bytes[length])
        ++length;
    // NewStringUTF takes nothing but modified UTF-8 (checked JNI aborts on other bytes).
    if (IsModifiedUtf8(bytes, length))
        return env->NewStringUTF(text);
    return NewJavaStringWidened(env, text, length);
}

// Walks lead bytes and checks that each is followed by its trail bytes. A zero byte and the
// four-byte forms of standard UTF-8 are refused, since modified UTF-8 writes those characters as
// C0 80 and as two three-byte surrogates.
bool IsModifiedUtf8(const unsigned char* bytes, size_t length)
{
    size_t i = 0;
    while (i < length) {
        unsigned char lead = bytes[i];
        size_t trail;
        if (lead >= 0x01 && lead <= 0x7F)
            trail = 0;
        else if (lead >= 0xC0 && lead <= 0xDF)
            trail = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            trail = 2;
        else
            return false;
        // Since i is below length, the subtraction cannot wrap. With length 5 and a lead E2 at i =
        // 4, no bytes are left where two are needed, so the text is refused before any read past
        // the end.
        if (length - i - 1 < trail)
            return false;
        for (size_t k = 1; k <= trail; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += trail + 1;
    }
    return true;
}

int WidenBytes(const unsigned char* bytes, size_t length, CPdfVector<jchar, 64>& out)
{
    out.Clear();
    // The vector counts in unsigned, and a larger size_t would be cut short by the cast.
    if (length > 0xFFFFFFF0u)
        return PDF_ERR_NO_MEMORY;
    int status = out.Reserve(static_cast<unsigned>(length));
    for (size_t i = 0; i < length && status == PDF_OK; ++i)
        status = out.Append(static_cast<jchar>(bytes[i]));
    return status;
}

int DecodePdfText(const unsigned char* bytes, size_t length, CPdfVector<jchar, 64>& out)
{
    out.Clear();
    // The length test comes first, so a one-byte text is never read at index 1.
    const bool bUtf16 = length > 1 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    // FE FF 00 41 00 gives (5 - 2) / 2 = 1 unit, 0x0041.
    const size_t units = bUtf16 ? (length - 2) / 2 : length;
    if (units > 0xFFFFFFF0u)
        return PDF_ERR_NO_MEMORY;
    int status = out.Reserve(static_cast<unsigned>(units));
    for (size_t i = 0; i < units && status == PDF_OK; ++i)
        status = out.Append(bUtf16 ? static_cast<jchar>(bytes[2 + 2 * i] << 8 | bytes[3 + 2 * i])
                                   : static_cast<jchar>(PdfDocEncodingToUnicode(nullptr, bytes[i])));
    return status;
}

jstring NewJavaStringFromPdfText(JNIEnv* env, const unsigned char* bytes, size_t length)
{
    if (!bytes || length > 0x7FFFFFFF)
        return nullptr;
    CPdfVector<jchar, 64> units;
    if (DecodePdfText(bytes, length, units) != PDF_OK)
        return nullptr;
    // An empty vector holds no storage.
    static const jchar kEmpty = 0;
    return env->NewString(units.Size() ? units.Data() : &kEmpty, static_cast<jsize>(units.Size()));
}

namespace {

bool IsHighSurrogate(unsigned u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(unsigned u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The lead byte carries the top bits and the number of bytes, each later byte six bits more:
// U+20AC becomes E2 82 AC.
int AppendCodePoint(unsigned c, CPdfByteVector& out)
{
    unsigned char bytes[4];
    unsigned n;
    if (c < 0x80) {
        bytes[0] = static_cast<unsigned char>(c);
        n = 1;
    } else if (c < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        n = 4;
    }
    return out.Append(bytes, n);
}

}  // namespace

// On failure the output keeps what was encoded so far, without a terminator, so callers must look
// at the status before the bytes.
int Utf16ToUtf8(const jchar* units, size_t length, CPdfByteVector& out)
{
    out.Clear();
    int status = PDF_OK;
    for (size_t i = 0; i < length && status == PDF_OK; ++i) {
        unsigned u = units[i];
        // A file name or key cannot hold a zero or half a character.
        if (u == 0 || IsLowSurrogate(u))
            return PDF_ERR_INVALID;
        if (IsHighSurrogate(u)) {
            if (i + 1 >= length || !IsLowSurrogate(units[i + 1]))
                return PDF_ERR_INVALID;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the increment consumes the
            // low half, which the loop would otherwise refuse as a lone surrogate.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        status = AppendCodePoint(u, out);
    }
    return status == PDF_OK ? out.Append(0) : status;
}

CJavaStringChars::CJavaStringChars(JNIEnv* env, jstring string) : m_pEnv(env), m_string(string)
{
    if (!string)
        return;
    m_pChars = env->GetStringChars(string, nullptr);
    // The length is set only with the characters, so null data goes with length 0.
    if (m_pChars)
        m_nLength = static_cast<unsigned>(env->GetStringLength(string));
}

CJavaStringChars::~CJavaStringChars()
{
    if (m_pChars)
        m_pEnv->ReleaseStringChars(m_string, m_pChars);
}

CJavaStringUtf8::CJavaStringUtf8(JNIEnv* env, jstring string)
{
    CJavaStringChars chars(env, string);
    if (!chars.Data()) {
        // The view is null in two cases, and only the string itself tells a missing argument from
        // characters that could not be had.
        m_nStatus = string ? PDF_ERR_NO_MEMORY : PDF_ERR_INVALID;
        return;
    }
    // Room for the longest encoding first: growing would leave copies of a password behind.
    m_nStatus = m_bytes.Reserve(chars.Length() * 3 + 1);
    // Three bytes a unit are enough, because a surrogate pair takes four bytes for two units; the
    // one extra byte is the terminator.
    if (m_nStatus == PDF_OK)
        m_nStatus = Utf16ToUtf8(chars.Data(), chars.Length(), m_bytes);
}

CJavaStringUtf8::~CJavaStringUtf8()
{
    PdfWipe(m_bytes.Data(), m_bytes.Size());
}

jstring NewJavaStringFromUtf8(JNIEnv* env, const char* text)
{
    if (!text)
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    int32_t nUnits = 0;
    u_strFromUTF8(nullptr, 0, &nUnits, text, -1, &error);
    // The measuring call has no buffer, so overflow is its normal result for non-empty text. Other
    // failures mean text that is not UTF-8.
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
        return NewJavaStringUTF(env, text);
    std::unique_ptr<UChar[]> units(new (std::nothrow) UChar[static_cast<size_t>(nUnits) + 1]);
    if (!units)
        return nullptr;
    // ICU functions return at once when the code passed in is already a failure, so the expected
    // overflow must be reset.
    error = U_ZERO_ERROR;
    u_strFromUTF8(units.get(), nUnits + 1, nullptr, text, -1, &error);
    if (U_FAILURE(error))
        return NewJavaStringUTF(env, text);
    return env->NewString(reinterpret_cast<const jchar*>(units.get()), nUnits);
}
