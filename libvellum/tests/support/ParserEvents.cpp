/*
 * Records parser callbacks as short text items and drives a parser over input cut at chosen
 * places. ParseInChunks joins the items and the final status into one string, so two ways of
 * cutting the same input can be compared with a plain string comparison.
 */
#include "ParserEvents.h"

#include <stdio.h>

std::string Printable(const char* p, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        // The backslash is escaped as well, so a literal "\x41" in the input cannot be mistaken
        // for an escaped byte; it shows as "\x5Cx41".
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void CEventLog::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    events.push_back(std::string("K:") + pKeyword);
    // The request is made inside the callback, before the parser goes on to the bytes behind the
    // keyword. A rawCount of 0 turns this off.
    if (rawCount && rawAfterKeyword == pKeyword)
        pParser->SetRawDataMode(rawCount);
}

void CEventLog::OnName(CPdfParser*, const char* pName)
{
    events.push_back("N:" + Printable(pName, std::string(pName).size()));
}

void CEventLog::OnInteger(CPdfParser*, int nValue)
{
    events.push_back("I:" + std::to_string(nValue));
}

void CEventLog::OnReal(CPdfParser*, float fValue)
{
    char text[64];
    snprintf(text, sizeof text, "F:%g", static_cast<double>(fValue));
    events.push_back(text);
}

void CEventLog::OnWideReal(CPdfParser*, double dValue)
{
    char text[64];
    // Seventeen significant digits tell any two different doubles apart, so 0.1 shows as
    // 0.10000000000000001.
    snprintf(text, sizeof text, "W:%.17g", dValue);
    events.push_back(text);
}

void CEventLog::OnBoolean(CPdfParser*, int bValue)
{
    events.push_back(bValue ? "true" : "false");
}

void CEventLog::OnNull(CPdfParser*)
{
    events.push_back("null");
}

void CEventLog::OnString(CPdfParser*, const char* pData, unsigned nLength)
{
    events.push_back("S:(" + Printable(pData, nLength) + ")");
}

void CEventLog::OnArrayBegin(CPdfParser*)
{
    events.push_back("[");
}

void CEventLog::OnArrayEnd(CPdfParser*)
{
    events.push_back("]");
}

void CEventLog::OnDictionaryBegin(CPdfParser*)
{
    events.push_back("<<");
}

void CEventLog::OnDictionaryEnd(CPdfParser*)
{
    events.push_back(">>");
}

void CEventLog::OnData(CPdfParser*, const unsigned char* pData, unsigned nLength, int bLast)
{
    std::string bytes = Printable(reinterpret_cast<const char*>(pData), nLength);
    // A trailing '~' marks a run that is still open: "ab" gives "D:ab~", and a last piece "c"
    // turns that item into "D:abc".
    if (!events.empty() && events.back().compare(0, 2, "D:") == 0 && events.back().back() == '~')
        events.back() = events.back().substr(0, events.back().size() - 1) + bytes;
    else
        events.push_back("D:" + bytes);
    if (!bLast)
        events.back() += '~';
}

void CEventLog::OnProcedureBegin(CPdfParser*)
{
    events.push_back("{");
}

void CEventLog::OnProcedureEnd(CPdfParser*)
{
    events.push_back("}");
}

std::string ParseInChunks(const std::string& input, const std::vector<size_t>& chunks,
                          const std::string& rawAfterKeyword, unsigned rawCount)
{
    CPdfParser parser;
    CEventLog log;
    log.rawAfterKeyword = rawAfterKeyword;
    log.rawCount = rawCount;
    parser.SetDataHandler(&log);
    size_t pos = 0;
    int more = 1;
    for (size_t n : chunks) {
        // A chunk that would pass the end is dropped with those after it. Ten bytes with chunks
        // {4, 8} are fed as 4 and then 6.
        if (!more || pos + n > input.size())
            break;
        more = parser.Parse(input.data() + pos, n, false);
        pos += n;
    }
    // This call is made even when no bytes are left, since it carries the end flag. It is left out
    // once Parse has returned 0.
    if (more)
        parser.Parse(input.data() + pos, input.size() - pos, true);
    std::string out;
    for (const std::string& e : log.events)
        out += e + " ";
    return out + "status:" + std::to_string(parser.GetStatus());
}
