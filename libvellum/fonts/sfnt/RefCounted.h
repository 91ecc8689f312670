#ifndef VELLUM_FONTS_SFNT_REFCOUNTED_H
#define VELLUM_FONTS_SFNT_REFCOUNTED_H

#include <atomic>
#include <utility>

namespace sfnt {

// Intrusive count of the font objects. Handles on one font may be dropped on different
// threads, so the count alone is atomic; everything else is used by one thread at a time.
template <typename T>
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // The new count.
    int AddRef() const { return m_nCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The new count; the object is gone when it reaches 0.
    int Release() const
    {
        int n = m_nCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0)
            delete static_cast<const T*>(this);
        return n;
    }

protected:
    ~RefCounted() = default;

private:
    mutable std::atomic<int> m_nCount{0};
};

// A counted reference; a new object starts at 0 and its first Ptr takes it.
template <typename T>
class Ptr {
public:
    Ptr() = default;
    Ptr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    Ptr(const Ptr& other) : Ptr(other.m_p) {}
    Ptr(Ptr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~Ptr()
    {
        if (m_p)
            m_p->Release();
    }
    Ptr& operator=(Ptr other)
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace sfnt

#endif
