#ifndef VELLUM_SIGNATURES_PDFSIGNATUREBUILDPROP_H
#define VELLUM_SIGNATURES_PDFSIGNATUREBUILDPROP_H

#include "core/PdfString.h"
#include "core/PdfVector.h"

class CPdfDictionary;

// One entry of a /Prop_Build dictionary: the software that made a signature. The bridge fills
// the name, date and revision text directly.
class CPdfSignatureBuildData {
public:
    CPdfSignatureBuildData() = default;
    CPdfSignatureBuildData(const CPdfSignatureBuildData&) = delete;
    CPdfSignatureBuildData& operator=(const CPdfSignatureBuildData&) = delete;
    virtual ~CPdfSignatureBuildData();

    int SetRevision(int nRevision)
    {
        m_nRevision = nRevision;
        return 0;
    }
    int SetPreRelease(bool bPreRelease)
    {
        m_bPreRelease = bPreRelease;
        return 0;
    }
    int SetNonEFontNoWarn(bool bNoWarn)
    {
        m_bNonEFontNoWarn = bNoWarn;
        return 0;
    }
    int SetTrustedMode(bool bTrusted)
    {
        m_bTrustedMode = bTrusted;
        return 0;
    }
    // Appends a copy; -1000 leaves the list as it was.
    int AddOS(const CPdfStringT<unsigned short>& os);

    // Writes only what is set: non-empty texts, a positive revision, true flags.
    int Serialize(CPdfDictionary* pDictionary) const;
    void Dump(const char* title) const;

    // The texts the bridge fills.
    CPdfStringBufferT<char>& Name() { return m_name; }
    CPdfStringBuffer& Date() { return m_date; }
    CPdfStringBuffer& RevisionText() { return m_revisionText; }

    int GetRevision() const { return m_nRevision; }
    bool IsPreRelease() const { return m_bPreRelease; }
    bool IsNonEFontNoWarn() const { return m_bNonEFontNoWarn; }
    bool IsTrustedMode() const { return m_bTrustedMode; }
    unsigned GetOSCount() const { return m_os.Size(); }
    const CPdfStringBuffer& GetOS(unsigned nIndex) const { return *m_os[nIndex]; }

private:
    CPdfStringBufferT<char> m_name;
    CPdfStringBuffer m_date;
    int m_nRevision = 0;
    bool m_bPreRelease = false;
    CPdfVector<CPdfStringBuffer*, 10> m_os;
    bool m_bNonEFontNoWarn = false;
    bool m_bTrustedMode = false;
    CPdfStringBuffer m_revisionText;
};

// The /Prop_Build of a new signature: the Filter, PubSec and App entries, each owned or null.
class CPdfSignatureBuildProp {
public:
    CPdfSignatureBuildProp() = default;
    CPdfSignatureBuildProp(const CPdfSignatureBuildProp&) = delete;
    CPdfSignatureBuildProp& operator=(const CPdfSignatureBuildProp&) = delete;
    virtual ~CPdfSignatureBuildProp();

    // Each takes the entry (null allowed) and deletes the one held before.
    int SetFilter(CPdfSignatureBuildData* pData) { return Replace(&m_pFilter, pData); }
    int SetPubSec(CPdfSignatureBuildData* pData) { return Replace(&m_pPubSec, pData); }
    int SetApp(CPdfSignatureBuildData* pData) { return Replace(&m_pApp, pData); }
    CPdfSignatureBuildData* GetFilter() const { return m_pFilter; }
    CPdfSignatureBuildData* GetPubSec() const { return m_pPubSec; }
    CPdfSignatureBuildData* GetApp() const { return m_pApp; }

    // One dictionary per entry held, under /Filter, /PubSec and /App.
    int Serialize(CPdfDictionary* pDictionary) const;
    // Only the Filter entry is traced.
    void Dump(const char* title) const;

private:
    static int Replace(CPdfSignatureBuildData** ppSlot, CPdfSignatureBuildData* pData);

    CPdfSignatureBuildData* m_pFilter = nullptr;
    CPdfSignatureBuildData* m_pPubSec = nullptr;
    CPdfSignatureBuildData* m_pApp = nullptr;
};

#endif
