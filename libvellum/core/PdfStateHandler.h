#ifndef VELLUM_CORE_PDFSTATEHANDLER_H
#define VELLUM_CORE_PDFSTATEHANDLER_H

#include "core/PdfErrors.h"
#include "core/PdfRefHandler.h"

#include <new>
#include <stdlib.h>
#include <string.h>

// A history of edit states with push, pop, undo and redo.
class CPdfStateHandlerT : public CPdfRefHandler {
public:
    virtual int PushState() = 0;
    virtual int PopState(bool bApply) = 0;

protected:
    ~CPdfStateHandlerT() override = default;
};

// The bounded list of reference-counted state objects of type T and the current index. T is a
// CPdfRefHandler that can be made without arguments; ApplyState copies a state's values into
// the live object (the snapshot taken by a push is a new T into which the live object is applied).
template <typename T>
class CPdfStateHandler : public CPdfStateHandlerT {
public:
    static const unsigned kMaxStates = 100;
    static const unsigned kGrowth = 10;

    int PushState() override { return PushSnapshot(); }
    int PopState(bool bApply) override
    {
        int status = CheckPop();
        if (status != PDF_OK)
            return status;
        if (bApply && (status = ApplyState(m_ppStates[m_nCount - 1])) != PDF_OK)
            return status;
        DeleteLastState();
        m_nCurrStateIndex = static_cast<int>(m_nCount) - 1;
        return PDF_OK;
    }

    virtual int RestoreState(int nIndex)
    {
        if (nIndex < 0 || nIndex >= static_cast<int>(m_nCount))
            return PDF_ERR_INVALID;
        return MoveTo(nIndex);
    }
    // A state that cannot be applied leaves the index where it was.
    virtual int Undo()
    {
        if (!CanUndo())
            return PDF_ERR_OVERFLOW;
        return MoveTo(m_nCurrStateIndex - 1);
    }
    virtual int Redo()
    {
        if (!CanRedo())
            return PDF_ERR_OVERFLOW;
        return MoveTo(m_nCurrStateIndex + 1);
    }
    virtual bool CanUndo() const { return m_nCurrStateIndex > 0; }
    virtual bool CanRedo() const { return m_nCurrStateIndex >= 0 && m_nCurrStateIndex < static_cast<int>(m_nCount) - 1; }
    virtual int ApplyState(T* pState) = 0;
    virtual bool CompareState(T* pState) = 0;
    // Drops the last state; the current index is not touched.
    virtual int DeleteLastState()
    {
        if (m_nCount == 0)
            return PDF_ERR_UNDERFLOW;
        --m_nCount;
        m_ppStates[m_nCount]->Release();
        m_ppStates[m_nCount] = nullptr;
        return PDF_OK;
    }

    unsigned GetStateCount() const { return m_nCount; }
    int GetCurrentStateIndex() const { return m_nCurrStateIndex; }
    T* GetState(unsigned i) const { return i < m_nCount ? m_ppStates[i] : nullptr; }

protected:
    CPdfStateHandler() = default;
    ~CPdfStateHandler() override
    {
        for (unsigned i = 0; i < m_nCount; ++i)
            m_ppStates[i]->Release();
        free(m_ppStates);
    }

    // -991 without a state, -999 when the current state is not the last one.
    int CheckPop() const
    {
        if (m_nCount == 0)
            return PDF_ERR_UNDERFLOW;
        return m_nCurrStateIndex == static_cast<int>(m_nCount) - 1 ? PDF_OK : PDF_ERR_INVALID;
    }

    // Applies the state at nIndex (valid) and makes it current; on failure the index stays.
    int MoveTo(int nIndex)
    {
        int status = ApplyState(m_ppStates[nIndex]);
        if (status == PDF_OK)
            m_nCurrStateIndex = nIndex;
        return status;
    }

    // Called when the oldest state is dropped at the limit: every index above moves down by one.
    virtual void OnOldestStateDropped() {}

    // The push itself: a snapshot of the live values appended after the current state (the
    // states after it are dropped first, and the oldest beyond the limit), made current.
    int PushSnapshot()
    {
        T* pSnapshot = nullptr;
        int status = PrepareSnapshot(&pSnapshot);
        if (status == PDF_OK)
            CommitSnapshot(pSnapshot);
        return status;
    }
    // The part of a push that can fail: the snapshot and room for it. Nothing changes.
    int PrepareSnapshot(T** ppSnapshot)
    {
        T* pSnapshot = new (std::nothrow) T();
        if (!pSnapshot)
            return PDF_ERR_NO_MEMORY;
        if (pSnapshot->ApplyState(static_cast<T*>(this)) != PDF_OK || !Reserve()) {
            pSnapshot->Release();
            return PDF_ERR_NO_MEMORY;
        }
        *ppSnapshot = pSnapshot;
        return PDF_OK;
    }
    // The rest of the push, which cannot fail; takes over the prepared snapshot's reference.
    void CommitSnapshot(T* pSnapshot)
    {
        while (m_nCurrStateIndex < static_cast<int>(m_nCount) - 1)
            DeleteLastState();
        if (m_nCount >= kMaxStates) {
            m_ppStates[0]->Release();
            memmove(m_ppStates, m_ppStates + 1, sizeof(T*) * (m_nCount - 1));
            --m_nCount;
            OnOldestStateDropped();
        }
        m_ppStates[m_nCount++] = pSnapshot;
        m_nCurrStateIndex = static_cast<int>(m_nCount) - 1;
    }

    int m_nCurrStateIndex = -1;

private:
    // Room for one more state, so that appending cannot fail after states were dropped.
    bool Reserve()
    {
        if (m_nCount < m_nCapacity)
            return true;
        T** pp = static_cast<T**>(realloc(m_ppStates, sizeof(T*) * (m_nCapacity + kGrowth)));
        if (!pp)
            return false;
        m_ppStates = pp;
        m_nCapacity += kGrowth;
        return true;
    }

    T** m_ppStates = nullptr;
    unsigned m_nCapacity = 0;
    unsigned m_nCount = 0;
};

#endif
