#ifndef VELLUM_GRAPHICS_PDFNESTINGGUARD_H
#define VELLUM_GRAPHICS_PDFNESTINGGUARD_H

// One level of something built inside itself (colour spaces in colour spaces, tiles in tiles)
// counted on a thread's counter for as long as the guard lives; refused beyond the limit, so
// that a resource that names itself ends.
class CPdfNestingGuard {
public:
    CPdfNestingGuard(unsigned& nDepth, unsigned nLimit) : m_nDepth(nDepth), m_bEntered(nDepth < nLimit)
    {
        if (m_bEntered)
            ++m_nDepth;
    }
    CPdfNestingGuard(const CPdfNestingGuard&) = delete;
    CPdfNestingGuard& operator=(const CPdfNestingGuard&) = delete;
    ~CPdfNestingGuard()
    {
        if (m_bEntered)
            --m_nDepth;
    }
    bool Entered() const { return m_bEntered; }

private:
    unsigned& m_nDepth;
    bool m_bEntered;
};

#endif
