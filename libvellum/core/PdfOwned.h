#ifndef VELLUM_CORE_PDFOWNED_H
#define VELLUM_CORE_PDFOWNED_H

// Holds the one reference of a new object for the length of a step and releases it at the end;
// what the step stores keeps references of its own.
template <typename T>
struct CPdfOwned {
    explicit CPdfOwned(T* p) : p(p) {}
    ~CPdfOwned()
    {
        if (p)
            p->Release();
    }
    CPdfOwned(const CPdfOwned&) = delete;
    CPdfOwned& operator=(const CPdfOwned&) = delete;
    T* p;
};

#endif
