#ifndef VELLUM_CORE_PDFVERSION_H
#define VELLUM_CORE_PDFVERSION_H

// A PDF version number, held as major * 100 + minor (1.7 is 107); 0 means not set.
class CPdfVersion {
public:
    CPdfVersion() = default;
    virtual ~CPdfVersion() = default;

    // Reads "major.minor": major 1 to 99, minor 0 to 99, nothing after the dot meaning 0.
    // 0, or -999 with the value unchanged.
    int Parse(const char* text);

    unsigned GetValue() const { return m_nValue; }
    void SetValue(unsigned nValue) { m_nValue = nValue; }
    // "major.minor" of the value (1.7 for 107, 1.10 for 110), kept until the next call.
    const char* ToString();
    void Clear()
    {
        m_nValue = 0;
        m_text[0] = 0;
    }
    // Negative, 0 or positive as this version is lower than, equal to or above the other.
    int Compare(const CPdfVersion& other) const
    {
        return (m_nValue > other.m_nValue) - (m_nValue < other.m_nValue);
    }

private:
    unsigned m_nValue = 0;
    // At most "99.99" and the terminator.
    char m_text[8] = {};
};

#endif
