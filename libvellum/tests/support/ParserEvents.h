#ifndef VELLUM_TESTS_SUPPORT_PARSEREVENTS_H
#define VELLUM_TESTS_SUPPORT_PARSEREVENTS_H

#include "core/PdfParser.h"

#include <stddef.h>
#include <string>
#include <vector>

// Writes every parser event as one readable item ("I:12", "N:A#20B", "S:(a)"...), so that
// runs over differently chunked input can be compared.
class CEventLog : public CPdfParser::IDataHandler {
public:
    std::vector<std::string> events;
    // Raw bytes to ask for after the next keyword of this text.
    std::string rawAfterKeyword;
    unsigned rawCount = 0;

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    void OnName(CPdfParser* pParser, const char* pName) override;
    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
    void OnWideReal(CPdfParser* pParser, double dValue) override;
    void OnBoolean(CPdfParser* pParser, int bValue) override;
    void OnNull(CPdfParser* pParser) override;
    void OnString(CPdfParser* pParser, const char* pData, unsigned nLength) override;
    void OnArrayBegin(CPdfParser* pParser) override;
    void OnArrayEnd(CPdfParser* pParser) override;
    void OnDictionaryBegin(CPdfParser* pParser) override;
    void OnDictionaryEnd(CPdfParser* pParser) override;
    void OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast) override;
    void OnProcedureBegin(CPdfParser* pParser) override;
    void OnProcedureEnd(CPdfParser* pParser) override;
};

// Bytes shown with non-printable ones as \xNN.
std::string Printable(const char* p, size_t n);

// Feeds the input in the given chunk lengths (the rest as a final chunk), the last one
// flagged, into a fresh parser; returns the events and then "status:N". Data events of one
// raw run are merged, so chunking does not show in them.
std::string ParseInChunks(const std::string& input, const std::vector<size_t>& chunks,
                          const std::string& rawAfterKeyword = "", unsigned rawCount = 0);

#endif
