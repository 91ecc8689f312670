#ifndef VELLUM_CORE_PDFINPUTSTREAM_H
#define VELLUM_CORE_PDFINPUTSTREAM_H

#include <stddef.h>

// A source the writer pulls the data of a new stream from.
class IPdfInputStream {
public:
    // Copies up to nLength bytes and sets *pCount. 0 with count 0 is the end of the data;
    // fewer bytes than asked are not. A negative status aborts the caller with it.
    virtual int Read(unsigned char* pBuffer, size_t nLength, size_t* pCount) = 0;

protected:
    ~IPdfInputStream() = default;
};

#endif
