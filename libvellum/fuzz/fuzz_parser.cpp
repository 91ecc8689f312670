// Random bytes in random chunk sizes through the tokeniser, twice: the events must not depend
// on the chunking; and once more with loaders attached, whose objects are copied and freed.
#include "core/PdfObjectLoader.h"
#include "core/PdfParser.h"
#include "tests/support/LoaderHost.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace {

// Events as text; raw data runs are merged so chunking does not show.
class CRecorder : public CPdfParser::IDataHandler {
public:
    std::string log;

    void OnKeyword(CPdfParser* p, const char* k) override
    {
        log += "K" + std::string(k) + ' ';
        // "n stream" asks for n & 63 raw bytes, to exercise the raw mode.
        if (std::string(k) == "stream" && m_last > 0)
            p->SetRawDataMode(static_cast<unsigned>(m_last & 63));
    }
    void OnName(CPdfParser*, const char* n) override { log += "N" + std::string(n) + ' '; }
    void OnInteger(CPdfParser*, int v) override
    {
        m_last = v;
        log += "I" + std::to_string(v) + ' ';
    }
    void OnReal(CPdfParser*, float v) override
    {
        char text[32];
        snprintf(text, sizeof text, "F%a ", static_cast<double>(v));
        log += text;
    }
    void OnBoolean(CPdfParser*, int v) override { log += v ? "T " : "F "; }
    void OnNull(CPdfParser*) override { log += "null "; }
    void OnString(CPdfParser*, const char* d, unsigned n) override { log += "S" + std::string(d, n) + ')'; }
    void OnArrayBegin(CPdfParser*) override { log += "[ "; }
    void OnArrayEnd(CPdfParser*) override { log += "] "; }
    void OnDictionaryBegin(CPdfParser*) override { log += "<< "; }
    void OnDictionaryEnd(CPdfParser*) override { log += ">> "; }
    void OnData(CPdfParser*, const unsigned char* d, unsigned n, int last) override
    {
        if (!m_bInData)
            log += "D";
        log.append(reinterpret_cast<const char*>(d), n);
        m_bInData = !last;
        if (last)
            log += '|';
    }
    void OnProcedureBegin(CPdfParser*) override { log += "{ "; }
    void OnProcedureEnd(CPdfParser*) override { log += "} "; }

private:
    int m_last = 0;
    bool m_bInData = false;
};

// Copies every object the loaders build.
class CCopyingHost : public CLoaderHost {
protected:
    void OnObject(CPdfObject* pObject) override
    {
        CPdfObject* pCopy = nullptr;
        if (pObject->Clone(&pCopy) == PDF_OK)
            pCopy->Release();
    }
};

// Feeds data in chunks whose lengths come from the seed.
void Feed(CPdfParser& parser, const uint8_t* data, size_t size, uint32_t seed)
{
    size_t pos = 0;
    while (pos < size) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 17;
        if (n > size - pos)
            n = size - pos;
        if (parser.Parse(data + pos, n, false) == 0)
            return;
        pos += n;
    }
    parser.Parse(nullptr, 0, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint32_t seed = data[0];
    ++data;
    --size;

    CRecorder whole, chunked;
    CPdfParser a, b;
    a.SetDataHandler(&whole);
    b.SetDataHandler(&chunked);
    a.Parse(data, size, true);
    Feed(b, data, size, seed);
    if (whole.log != chunked.log || a.GetStatus() != b.GetStatus())
        abort();

    CCopyingHost host;
    CPdfParser c;
    c.SetDataHandler(&host);
    Feed(c, data, size, seed ^ 0x5555u);
    return 0;
}
