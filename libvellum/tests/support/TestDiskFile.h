#ifndef VELLUM_TESTS_SUPPORT_TESTDISKFILE_H
#define VELLUM_TESTS_SUPPORT_TESTDISKFILE_H

#include "core/PdfFile.h"

#include <memory>

// A file on disk behind the file interface, as the Java bridge's document file is: each open
// has its own descriptor, and its clones share it (reading and writing at their own positions,
// so none moves another); the descriptor closes with the last object using it. Like the bridge's
// buffered stream, writes gather in a buffer of each object, so many small writes cost few
// system calls. Every object open on the same file (clones and separate opens alike) still
// sees the others' writes at once: a read, a size query or another object's write first writes
// out what is buffered.
//
// A write failure found while the buffer goes out is kept: the object's next Write and every
// Flush after it return it. Release writes out the buffer too but cannot report a failure, so
// a caller that must know whether its data reached the disk calls Flush before Release.
class CTestDiskFile : public CPdfFile {
public:
    // mode "rb", "r+b", "wb" or "w+b" as for fopen; -999 for any other. Open failures map
    // errno: EACCES, EROFS and anything unlisted -993, ENOMEM -1000, ENOSPC -988.
    static int Open(const char* path, const char* mode, CTestDiskFile** ppFile);

    void Release() override;
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    // Failures map errno with default -982 (-982 on a read-only file).
    int Write(const void* pData, size_t nLength) override;
    // Any position a file offset can hold; beyond the end reads give -998.
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    // Writes out the buffer; 0 or the kept write failure.
    int Flush() override;
    // Buffered bytes at or beyond the new size are dropped rather than written. -982 on a
    // read-only file, else the errno mapping of the cut.
    int Truncate(uint64_t nSize) override;
    // Shares this file's descriptor and mode: nothing is opened, so a clone works even when
    // the path has gone, and it never truncates what this object already wrote.
    int Clone(CPdfFile** ppFile) override;

    static const size_t kBufferSize = 64 * 1024;

private:
    // One per file on disk, shared by every object open on it.
    struct SShared;
    // One per open, shared by its clones; closes the descriptor with the last of them.
    struct SDescriptor;

    CTestDiskFile(std::shared_ptr<SDescriptor> descriptor, bool bWritable, std::shared_ptr<SShared> shared);
    // A clone: the other's document values, mode and descriptor.
    explicit CTestDiskFile(const CTestDiskFile& other);
    ~CTestDiskFile() override;

    // The shared part of the file behind a descriptor.
    static int Share(int fd, std::shared_ptr<SShared>* pShared);
    // With the shared lock held: the buffer to disk, the failure kept.
    int WriteOut();
    // With the shared lock held: writes out another object's buffer (its failure is its own).
    void WriteOutOther();
    // Whether nLength bytes at the position go into the buffer as it stands.
    bool FitsBuffer(size_t nLength) const;

    std::shared_ptr<SDescriptor> m_descriptor;
    int m_fd;
    bool m_bWritable;
    uint64_t m_nPosition = 0;
    std::shared_ptr<SShared> m_shared;
    std::unique_ptr<unsigned char[]> m_buffer;
    uint64_t m_nBufferStart = 0;
    size_t m_nBufferLength = 0;
    int m_nError = 0;
};

#endif
