#ifndef VELLUM_CORE_PDFDATETIME_H
#define VELLUM_CORE_PDFDATETIME_H

#include "core/PdfString.h"

// A calendar date and time with its zone offset (minutes east of UTC). A new or cleared date
// holds the "unset" values 9999-12-31 23:59:59 +0.
class CPdfDateTime {
public:
    CPdfDateTime() { Clear(); }
    virtual ~CPdfDateTime() = default;

    void Clear();
    bool IsEmpty() const;
    void Assign(const CPdfDateTime& other);

    // The UTC calendar time of an instant in seconds since 1970, offset 0.
    void SetTime(long long nSeconds);
    void SetCurrentTime();

    // Mode 0: PDF date string "D:YYYYMMDDHHmmSSOHH'mm"; mode 1: ASN.1 UTCTime (two-digit
    // year); any other mode: ASN.1 GeneralizedTime. Missing trailing fields keep defaults.
    // The ASN.1 modes skip fractional seconds and take zones as "+hhmm".
    int Parse(int nMode, const char* pData, unsigned nLength);
    // The PDF date form; the buffer is emptied first.
    int Format(CPdfAsciiStringBuffer& out) const;

    // Seconds since 1970-01-01 00:00 UTC, the offset taken into account.
    long long ToTime() const;
    int Compare(const CPdfDateTime& other) const;
    void SubtractAccuracy(int nSeconds, int nMilliseconds, int nMicroseconds);
    void Dump(const char* label) const;

    int m_nSecond;
    int m_nMinute;
    int m_nHour;
    int m_nDay;
    int m_nMonth;
    int m_nYear;
    int m_nOffset;
};

// Whole seconds since 1970 times 1000, wrapping in 32 bits; for timing only.
int PdfGetTimeMs();

#endif
