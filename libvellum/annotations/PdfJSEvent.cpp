/*
 * Assembles the complete script text for one event in a single growing buffer. BuildScript writes
 * the head of the event object, lets the virtual WriteTarget add properties in the middle, then
 * closes the object and appends the action script. The append helpers return a status, and each
 * later step runs only while it is still PDF_OK, so the first failure is what the caller gets and
 * the text stays incomplete.
 */
#include "annotations/PdfJSEvent.h"

#include "core/PdfErrors.h"

#include <string.h>

void CPdfJSEvent::OnException(const CPdfStringT<unsigned short>&)
{
}

void CPdfJSEvent::OnResult(const CPdfStringT<unsigned short>&)
{
}

int CPdfJSEvent::WriteTarget()
{
    return PDF_OK;
}

int CPdfJSEvent::BuildScript(const char* pType, const char* pName, const CPdfStringT<unsigned short>& actionScript,
                             bool bSync)
{
    CPdfAsciiStringBuffer head;
    int status = head.AppendFormat("event= {\n\tget type(){return \"%s\"},\n\tget name(){return \"%s\";},\n", pType, pName);
    if (status == PDF_OK)
        status = AppendAscii(head.CStr(), head.Length());
    if (status == PDF_OK)
        status = WriteTarget();
    // rc starts as true, so a script that leaves event.rc alone counts as accepting the event.
    if (status == PDF_OK)
        status = AppendAscii("\trc: true,\n};\n");
    // One step for the action script: the buffer would otherwise grow a few units at a time.
    if (status == PDF_OK)
        status = m_script.Reserve(m_script.Length() + actionScript.Length() + 32);
    if (status == PDF_OK)
        status = m_script.Append(actionScript);
    // The leading semicolon and line break end an action script that lacks its own, or whose last
    // line is a comment. These 17 units fit in the 32 reserved above.
    if (status == PDF_OK && bSync)
        status = AppendAscii(";\nQDEventSync();\n");
    return status;
}

int CPdfJSEvent::AppendAscii(const char* pText, unsigned nLength)
{
    unsigned nPlain = 0;
    // The cast matters where char is signed: byte 0x80 would compare as -128 and pass as plain
    // text.
    while (nPlain < nLength && static_cast<unsigned char>(pText[nPlain]) <= 126)
        ++nPlain;
    // Reserving moves the memory without updating the text until the next append.
    int status = nPlain ? m_script.Reserve(m_script.Length() + nPlain + 1) : PDF_OK;
    for (unsigned i = 0; i < nPlain && status == PDF_OK; ++i)
        status = m_script.AppendChar(static_cast<unsigned short>(pText[i]));
    if (status == PDF_OK && nPlain < nLength)
        status = PDF_ERR_WRONG_TYPE;
    return status;
}

int CPdfJSEvent::AppendAscii(const char* pText)
{
    return AppendAscii(pText, static_cast<unsigned>(strlen(pText)));
}

const char* CPdfJSEvent::EscapeOf(unsigned short c)
{
    switch (c) {
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    // Line terminators inside a string literal would end the script's line.
    case 0x2028:
        return "\\u2028";
    case 0x2029:
        return "\\u2029";
    default:
        return nullptr;
    }
}

int CPdfJSEvent::AppendQuoted(const CPdfStringT<unsigned short>& text)
{
    // Covers the text and its two quotes; escapes need more, since one unit becomes two, or six
    // for 0x2028 and 0x2029.
    int status = m_script.Reserve(m_script.Length() + text.Length() + 3);
    if (status == PDF_OK)
        status = m_script.AppendChar('"');
    for (unsigned i = 0; i < text.Length() && status == PDF_OK; ++i) {
        const char* pEscape = EscapeOf(text[i]);
        status = pEscape ? AppendAscii(pEscape) : m_script.AppendChar(text[i]);
    }
    return status == PDF_OK ? m_script.AppendChar('"') : status;
}

int CPdfJSEvent::AppendQuotedAscii(const char* pText, unsigned nLength)
{
    int status = AppendAscii("\"");
    unsigned nRun = 0;
    for (unsigned i = 0; i < nLength && status == PDF_OK; ++i) {
        const char* pEscape = EscapeOf(static_cast<unsigned char>(pText[i]));
        if (!pEscape)
            continue;
        // Copies the plain run before the escaped byte in one piece. For a"b the run "a" is
        // flushed at index 1, the escaped quote follows, nRun becomes 2, and the tail "b" is added
        // after the loop.
        status = AppendAscii(pText + nRun, i - nRun);
        if (status == PDF_OK)
            status = AppendAscii(pEscape);
        nRun = i + 1;
    }
    if (status == PDF_OK)
        status = AppendAscii(pText + nRun, nLength - nRun);
    return status == PDF_OK ? AppendAscii("\"") : status;
}
