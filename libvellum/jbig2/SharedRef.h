#ifndef VELLUM_JBIG2_SHAREDREF_H
#define VELLUM_JBIG2_SHAREDREF_H

#include <stdint.h>

#include <new>
#include <utility>

namespace jbig2 {

// A counted reference: the object and a separately allocated plain count. Empty references
// give a null object. Objects of the decoder are shared by one thread only, so the count is
// a plain integer.
template <class T>
class CSharedRef {
public:
    CSharedRef() = default;
    // Takes over p (may be null); when the count cannot be allocated p is deleted and the
    // reference stays empty.
    explicit CSharedRef(T* p)
    {
        if (!p)
            return;
        m_pCount = new (std::nothrow) int32_t(1);
        if (!m_pCount) {
            delete p;
            return;
        }
        m_p = p;
    }
    template <class... A>
    static CSharedRef Make(A&&... args)
    {
        return CSharedRef(new (std::nothrow) T(std::forward<A>(args)...));
    }

    CSharedRef(const CSharedRef& other) : m_p(other.m_p), m_pCount(other.m_pCount) { AddRef(); }
    CSharedRef(CSharedRef&& other) noexcept : m_p(other.m_p), m_pCount(other.m_pCount)
    {
        other.m_p = nullptr;
        other.m_pCount = nullptr;
    }
    template <class U>
    CSharedRef(const CSharedRef<U>& other) : m_p(other.m_p), m_pCount(other.m_pCount)
    {
        AddRef();
    }
    ~CSharedRef() { Reset(); }

    CSharedRef& operator=(const CSharedRef& other)
    {
        if (other.m_pCount != m_pCount) {
            CSharedRef copy(other);
            Swap(copy);
        }
        return *this;
    }
    CSharedRef& operator=(CSharedRef&& other) noexcept
    {
        if (&other != this) {
            Reset();
            Swap(other);
        }
        return *this;
    }

    void Reset()
    {
        if (m_pCount)
            Drop(m_p, m_pCount);
        m_p = nullptr;
        m_pCount = nullptr;
    }

    // The same object seen as a derived class; the caller knows its real type.
    template <class U>
    CSharedRef<U> StaticCast() const
    {
        CSharedRef<U> r;
        if (m_pCount) {
            r.m_p = static_cast<U*>(m_p);
            r.m_pCount = m_pCount;
            AddRef();
        }
        return r;
    }

    T* Get() const { return m_pCount ? m_p : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return m_pCount != nullptr; }
    bool operator==(const CSharedRef& other) const { return m_pCount == other.m_pCount; }
    int32_t UseCount() const { return m_pCount ? *m_pCount : 0; }

private:
    template <class U>
    friend class CSharedRef;

    // Out of line: references that may share a count confuse the compiler's use-after-free
    // analysis once several releases are inlined together.
    __attribute__((noinline)) static void Drop(T* p, int32_t* count)
    {
        if (--*count == 0) {
            delete p;
            delete count;
        }
    }
    void AddRef() const
    {
        if (m_pCount)
            ++*m_pCount;
    }
    void Swap(CSharedRef& other)
    {
        std::swap(m_p, other.m_p);
        std::swap(m_pCount, other.m_pCount);
    }

    T* m_p = nullptr;
    int32_t* m_pCount = nullptr;
};

// The bytes one decode may hold at once in pixel stores, context arrays and lists. Every
// allocation is charged before it is made; one that would exceed the limit fails.
class CMemoryBudget {
public:
    explicit CMemoryBudget(uint64_t nLimit) : m_nLimit(nLimit) {}

    bool Take(uint64_t n)
    {
        if (m_nUsed > m_nLimit || n > m_nLimit - m_nUsed)
            return false;
        m_nUsed += n;
        return true;
    }
    void Give(uint64_t n) { m_nUsed -= n < m_nUsed ? n : m_nUsed; }
    void SetLimit(uint64_t nLimit) { m_nLimit = nLimit; }
    uint64_t Used() const { return m_nUsed; }
    uint64_t Limit() const { return m_nLimit; }

private:
    uint64_t m_nLimit;
    uint64_t m_nUsed = 0;
};

typedef CSharedRef<CMemoryBudget> CBudgetRef;

}  // namespace jbig2

#endif
