/*
 * Collects one indirect object of whatever type and turns parsed values back into PDF text. When
 * stream data begins, the reader marks the object as a stream; each decoded chunk is then counted
 * and, if asked for, kept in memory and written to a file. The text side is independent of that:
 * PdfSyntaxText walks a value recursively and appends to a single string.
 */
#include "AnyObjectReader.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <stdlib.h>
#include <string.h>

void CAnyObjectReader::OnStreamBegin(CPdfParser* pParser)
{
    m_bStream = true;
    CPdfStream::OnStreamBegin(pParser);
}

// The chunk is counted and kept before it is written, so after a write error the length still
// includes the chunk that failed.
int CAnyObjectReader::OnDecodedData(const unsigned char* pData, size_t nLength, bool)
{
    m_nDecoded += nLength;
    if (m_keep == kKeep)
        m_data.append(reinterpret_cast<const char*>(pData), nLength);
    if (m_pSink && nLength && fwrite(pData, 1, nLength, m_pSink) != nLength)
        return PDF_ERR_WRITE;
    return PDF_OK;
}

// Only the per-object results are reset. The keep mode and the sink stay, and the sink is not
// rewound, so a further object's data follows the previous one in the file.
void CAnyObjectReader::OnClear()
{
    CPdfStream::OnClear();
    m_bStream = false;
    m_nDecoded = 0;
    m_data.clear();
}

std::string PdfNameText(const char* name)
{
    std::string out = "/";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        // A space is below 0x21, so "A B" becomes "/A#20B". Escaping '#' itself keeps a literal
        // '#' distinct from the start of an escape.
        if (*p < 0x21 || *p > 0x7E || strchr("#()<>[]{}/%", *p)) {
            char hex[4];
            snprintf(hex, sizeof(hex), "#%02X", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

namespace {

void WriteString(std::string& out, const char* data, unsigned length, bool bHex)
{
    // One byte outside printable ASCII, tab and line ends switches the whole string to hex.
    for (unsigned i = 0; i < length && !bHex; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        bHex = (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c > 0x7E;
    }
    char buffer[4];
    if (bHex) {
        out += '<';
        for (unsigned i = 0; i < length; ++i) {
            snprintf(buffer, sizeof(buffer), "%02x", static_cast<unsigned char>(data[i]));
            out += buffer;
        }
        out += '>';
        return;
    }
    out += '(';
    for (unsigned i = 0; i < length; ++i) {
        char c = data[i];
        // A raw carriage return inside parentheses would be read back as a line feed, hence the
        // escapes for line ends.
        if (c == '(' || c == ')' || c == '\\')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    out += ')';
}

// The shortest text that reads back as the same float.
std::string RealText(float f)
{
    char buffer[32];
    // Nine significant digits identify any float, so the loop ends with an exact text; 16777216
    // needs eight, while 0.5 passes at once because %g drops trailing zeros.
    for (int digits = 6; digits <= 9; ++digits) {
        snprintf(buffer, sizeof(buffer), "%.*g", digits, static_cast<double>(f));
        if (strtof(buffer, nullptr) == f)
            break;
    }
    return buffer;
}

void Write(std::string& out, const CPdfObject* pObject, bool bHex)
{
    if (!pObject) {
        out += "null";
        return;
    }
    if (pObject->GetType() == PDF_TYPE_ARRAY) {
        out += '[';
        for (CPdfArray::Node* node = static_cast<const CPdfArray*>(pObject)->Head(); node; node = node->next) {
            out += ' ';
            Write(out, node->value, bHex);
        }
        out += " ]";
        return;
    }
    if (pObject->GetType() == PDF_TYPE_DICTIONARY) {
        out += "<<";
        for (CPdfDictionary::Entry* e = static_cast<const CPdfDictionary*>(pObject)->First(); e;
             e = CPdfDictionary::Next(e)) {
            out += ' ' + PdfNameText(e->key) + ' ';
            Write(out, e->value, bHex);
        }
        out += " >>";
        return;
    }
    const CPdfSimpleObject* p = static_cast<const CPdfSimpleObject*>(pObject);
    int n = 0, g = 0;
    float f = 0;
    unsigned char b = 0;
    const char* text = nullptr;
    unsigned length = 0;
    switch (p->GetType()) {
    case PDF_TYPE_NAME:
        p->GetName(&text);
        out += PdfNameText(text);
        break;
    case PDF_TYPE_STRING:
        p->GetString(&text, &length);
        WriteString(out, text, length, bHex);
        break;
    case PDF_TYPE_INTEGER:
        p->GetInteger(&n);
        out += std::to_string(n);
        break;
    case PDF_TYPE_REAL:
        p->GetReal(&f);
        out += RealText(f);
        break;
    case PDF_TYPE_BOOLEAN:
        p->GetBoolean(&b);
        out += b ? "true" : "false";
        break;
    // Types without a case above are read as references: object 12, generation 0 gives "12 0 R".
    default:
        p->GetReference(&n, &g);
        out += std::to_string(n) + ' ' + std::to_string(g) + " R";
    }
}

}  // namespace

std::string PdfSyntaxText(const CPdfObject* pObject, bool bHexStrings)
{
    std::string out;
    Write(out, pObject, bHexStrings);
    return out;
}
