/*
 * Converts between calendar fields, seconds since 1970 and the date strings of PDF and ASN.1.
 * Parse fills the fields as written, with the zone kept apart in m_nOffset; ToTime combines them
 * into one UTC instant, and SetTime turns an instant back into fields with offset 0. Compare and
 * SubtractAccuracy both work through ToTime, so dates from different zones can be compared.
 */
#include "core/PdfDateTime.h"

#include "core/PdfTrace.h"

#include <sys/time.h>

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
long long DaysFromCivil(long long y, int m, int d)
{
    // January and February count as months of the year before, which puts the leap day at the end
    // of a year that starts in March.
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // The day within the March-based year: 1 March gives 0, and 29 February gives 337 + 28 = 365.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468, which is era 4, year 369 of the era and day
// 306 of the March-based year; that leads to month index 10, so January, and to 1 January 1970.
void CivilFromDays(long long z, long long* y, int* m, int* d)
{
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// Rounds down where C++ division rounds towards zero: -1 by 86400 gives -1, so the second before
// 1970 falls on 31 December 1969.
long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The month indexes the table, so it must be 1 to 12; Parse tests that before it calls.
int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads n digits at p; false when one is not a digit.
bool ReadDigits(const char* p, int n, int* value)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsDigit(p[i]))
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

// Seconds of years 1 and 9999, the range a four-digit date can hold.
const long long kMinTime = -62135596800LL;
const long long kMaxTime = 253402300799LL;

}  // namespace

void CPdfDateTime::Clear()
{
    m_nSecond = 59;
    m_nMinute = 59;
    m_nHour = 23;
    m_nDay = 31;
    m_nMonth = 12;
    m_nYear = 9999;
    m_nOffset = 0;
}

bool CPdfDateTime::IsEmpty() const
{
    // The unset values are also a real instant, so a date set to the last second of 9999 in UTC
    // counts as empty too.
    return m_nSecond == 59 && m_nMinute == 59 && m_nHour == 23 && m_nDay == 31 && m_nMonth == 12 &&
           m_nYear == 9999 && m_nOffset == 0;
}

void CPdfDateTime::Assign(const CPdfDateTime& other)
{
    m_nSecond = other.m_nSecond;
    m_nMinute = other.m_nMinute;
    m_nHour = other.m_nHour;
    m_nDay = other.m_nDay;
    m_nMonth = other.m_nMonth;
    m_nYear = other.m_nYear;
    m_nOffset = other.m_nOffset;
}

void CPdfDateTime::SetTime(long long nSeconds)
{
    // Instants outside the range are clamped, which keeps the year within the four digits that
    // Format writes.
    if (nSeconds < kMinTime)
        nSeconds = kMinTime;
    if (nSeconds > kMaxTime)
        nSeconds = kMaxTime;
    long long days = FloorDiv(nSeconds, 86400);
    long long rest = nSeconds - days * 86400;
    long long year;
    CivilFromDays(days, &year, &m_nMonth, &m_nDay);
    m_nYear = static_cast<int>(year);
    m_nHour = static_cast<int>(rest / 3600);
    m_nMinute = static_cast<int>(rest / 60 % 60);
    m_nSecond = static_cast<int>(rest % 60);
    m_nOffset = 0;
}

void CPdfDateTime::SetCurrentTime()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    SetTime(now.tv_sec);
}

int CPdfDateTime::Parse(int nMode, const char* p, unsigned n)
{
    // The defaults go in before any check, so after a failure the fields hold them or what was
    // read up to that point.
    m_nSecond = m_nMinute = m_nHour = 0;
    m_nDay = m_nMonth = 1;
    m_nYear = 2000;
    m_nOffset = 0;

    int nYearDigits = nMode == 1 ? 2 : 4;
    if (nMode == 0) {
        if (n < 2)
            return PDF_ERR_NOT_FOUND;
        if (p[0] != 'D' || p[1] != ':')
            return PDF_ERR_INVALID;
        p += 2;
        n -= 2;
    }
    if (n < static_cast<unsigned>(nYearDigits))
        return PDF_ERR_NOT_FOUND;
    if (!ReadDigits(p, nYearDigits, &m_nYear))
        return PDF_ERR_INVALID;
    // The pivot is 50: 49 becomes 2049 and 50 becomes 1950.
    if (nMode == 1)
        m_nYear += m_nYear < 50 ? 2000 : 1900;
    p += nYearDigits;
    n -= nYearDigits;

    int* fields[5] = {&m_nMonth, &m_nDay, &m_nHour, &m_nMinute, &m_nSecond};
    for (int i = 0; i < 5; ++i) {
        // Input may stop after any field: "D:2024" gives 1 January 2024, 00:00:00. A single
        // left-over character is ignored.
        if (n < 2)
            return PDF_OK;
        if (!ReadDigits(p, 2, fields[i]))
            return PDF_ERR_INVALID;
        p += 2;
        n -= 2;
        // Checked once the day is known, because its limit depends on month and year; the month
        // comes first, as it is the index for DaysInMonth.
        if (i == 1 && (m_nMonth < 1 || m_nMonth > 12 || m_nDay > DaysInMonth(m_nYear, m_nMonth)))
            return PDF_ERR_INVALID;
    }

    // ASN.1 times may carry fractional seconds (time-stamp authorities give milliseconds);
    // the date keeps whole seconds.
    const bool bAsn1 = nMode != 0;
    if (bAsn1 && n > 0 && (p[0] == '.' || p[0] == ',')) {
        do {
            ++p;
            --n;
        } while (n > 0 && IsDigit(p[0]));
    }
    if (n == 0 || p[0] == 'Z')
        return PDF_OK;
    if (p[0] != '+' && p[0] != '-')
        return PDF_ERR_INVALID;
    int sign = p[0] == '-' ? -1 : 1;
    if (n < 3)
        return PDF_OK;
    int hours = 0, minutes = 0;
    if (!ReadDigits(p + 1, 2, &hours))
        return PDF_ERR_INVALID;
    if (bAsn1 && n >= 5 && IsDigit(p[3])) {
        // "+hhmm", no apostrophe.
        if (!ReadDigits(p + 3, 2, &minutes))
            return PDF_ERR_INVALID;
    } else if (n > 3) {
        if (p[3] != '\'')
            return PDF_ERR_INVALID;
        // Minutes are read only when both digits are there: "+05'30" gives 330, while "+05'" gives
        // 300.
        if (n >= 6 && !ReadDigits(p + 4, 2, &minutes))
            return PDF_ERR_INVALID;
    }
    m_nOffset = sign * (hours * 60 + minutes);
    return PDF_OK;
}

int CPdfDateTime::Format(CPdfAsciiStringBuffer& out) const
{
    out.Empty();
    int status = out.AppendFormat("D:%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", m_nYear, m_nMonth, m_nDay, m_nHour,
                                  m_nMinute, m_nSecond);
    if (status != PDF_OK)
        return status;
    if (m_nOffset == 0)
        return out.Append("Z", 1);
    int abs = m_nOffset < 0 ? -m_nOffset : m_nOffset;
    return out.AppendFormat("%c%2.2d'%2.2d", m_nOffset < 0 ? '-' : '+', abs / 60, abs % 60);
}

long long CPdfDateTime::ToTime() const
{
    // Plain 64-bit arithmetic: out-of-range fields (hour 24, day 0, month 13 without a day)
    // carry over as a calendar would, and no local time zone takes part.
    long long month0 = static_cast<long long>(m_nMonth) - 1;
    long long year = m_nYear + FloorDiv(month0, 12);
    int month = static_cast<int>(month0 - FloorDiv(month0, 12) * 12) + 1;
    long long days = DaysFromCivil(year, month, 1) + (static_cast<long long>(m_nDay) - 1);
    // The offset is taken off to reach UTC: 12:00 with an offset of 120 minutes is 10:00 UTC.
    return days * 86400 + static_cast<long long>(m_nHour) * 3600 +
           (static_cast<long long>(m_nMinute) - m_nOffset) * 60 + m_nSecond;
}

int CPdfDateTime::Compare(const CPdfDateTime& other) const
{
    // An unset date sorts after every set one, and two unset dates are equal.
    bool bEmpty = IsEmpty(), bOtherEmpty = other.IsEmpty();
    if (bEmpty || bOtherEmpty)
        return bEmpty == bOtherEmpty ? 0 : (bEmpty ? 1 : -1);
    long long a = ToTime(), b = other.ToTime();
    return (a > b) - (a < b);
}

void CPdfDateTime::SubtractAccuracy(int nSeconds, int nMilliseconds, int nMicroseconds)
{
    long long t = ToTime() - nSeconds;
    // Any fraction costs a whole second, as the date holds none: 1 s and 500 ms take off 2 s.
    if (nMilliseconds != 0 || nMicroseconds != 0)
        --t;
    SetTime(t);
}

void CPdfDateTime::Dump(const char* label) const
{
    PdfTrace("%s: %2.2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d off=%d min\n", label, m_nYear, m_nMonth, m_nDay, m_nHour,
             m_nMinute, m_nSecond, m_nOffset);
}

int PdfGetTimeMs()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int>(static_cast<unsigned>(now.tv_sec) * 1000u);
}
