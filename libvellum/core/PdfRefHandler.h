#ifndef VELLUM_CORE_PDFREFHANDLER_H
#define VELLUM_CORE_PDFREFHANDLER_H

// Reference-counting base of the engine's long-lived objects. A new object holds one
// reference, owned by its creator; the last Release destroys it through its most derived
// class. The count is a plain integer: an object graph is used by one thread at a time.
class CPdfRefHandler {
public:
    CPdfRefHandler() = default;
    CPdfRefHandler(const CPdfRefHandler&) = delete;
    CPdfRefHandler& operator=(const CPdfRefHandler&) = delete;

    virtual CPdfRefHandler* Retain()
    {
        ++m_nRefCount;
        return this;
    }

    virtual void Release()
    {
        if (--m_nRefCount == 0)
            delete this;
    }

    int RefCount() const { return m_nRefCount; }

protected:
    virtual ~CPdfRefHandler() = default;

private:
    int m_nRefCount = 1;
};

#endif
