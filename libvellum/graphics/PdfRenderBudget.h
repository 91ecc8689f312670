#ifndef VELLUM_GRAPHICS_PDFRENDERBUDGET_H
#define VELLUM_GRAPHICS_PDFRENDERBUDGET_H

#include <stddef.h>
#include <stdint.h>

// What one rendering may spend over all its nested content runs (page content, forms, groups,
// patterns, soft masks, Type 3 glyphs, appearances). Nesting depth is bounded by the
// document's load guard; this bounds fan-out: a form drawn by a form drawn by ... a thousand
// times each stays within a fixed amount of work. The first scope on a thread owns the
// budget; scopes opened while it lives share it. Once a limit is spent it stays spent for
// the rest of the rendering, and the runs skip what is left.
class CPdfRenderScope {
public:
    struct SLimits {
        uint64_t nOperators;
        uint64_t nContentBytes;
        uint32_t nRuns;
        unsigned nPixelBuffers;
    };
    static constexpr SLimits kDefaultLimits = {50000000, uint64_t(1) << 30, 200000, 8};
    // Pixel bytes of private buffers when the document gives no memory budget.
    static constexpr uint64_t kDefaultPixelBytes = uint64_t(256) << 20;

    CPdfRenderScope() : CPdfRenderScope(kDefaultLimits) {}
    // The limits count only when this scope starts the thread's budget.
    explicit CPdfRenderScope(const SLimits& limits);
    CPdfRenderScope(const CPdfRenderScope&) = delete;
    CPdfRenderScope& operator=(const CPdfRenderScope&) = delete;
    ~CPdfRenderScope();

    // Each answers false, and marks the budget spent, when the limit is passed.
    bool SpendOperator();
    bool SpendContent(size_t nBytes);
    bool StartRun();
    // A private pixel buffer (group, soft mask, tile, mesh) of nBytes: false when 8 are alive
    // already or their bytes would pass the document's budget (nDocumentBudget, 0 for none).
    // A false answer reserves nothing but does not spend the rest of the budget.
    bool ReservePixelBuffer(uint64_t nBytes, uint32_t nDocumentBudget);
    void ReleasePixelBuffer(uint64_t nBytes);
    bool IsSpent() const;
    // Runs started on the budget so far, the refused one included.
    uint32_t GetRunCount() const { return m_pBudget->nRuns; }
    // Operators spent by work that runs outside any content run (per-pixel functions of
    // shadings) on the budget of the thread's rendering; true when no rendering is going on.
    static bool SpendOperatorsOnThread(uint64_t nOperators);

private:
    struct SBudget {
        SLimits limits;
        uint64_t nOperators;
        uint64_t nContentBytes;
        uint32_t nRuns;
        unsigned nPixelBuffers;
        uint64_t nPixelBytes;
        bool bSpent;
    };

    bool Spend(bool bWithin);

    // The budget of the scope that started the thread's rendering, or null.
    static thread_local SBudget* t_pCurrent;

    SBudget m_own;
    SBudget* m_pBudget;
};

#endif
