/*
 * Reads, writes and cuts disk files through positional system calls, with a position and a write
 * buffer in each object. Open turns the mode into flags, wraps the descriptor so that it closes
 * with its last user, and looks up by device and inode the state that objects on the same file
 * share. That state's lock guards the buffers: at most one object holds unwritten bytes, and
 * another object writes these out before it reads, writes, measures or cuts the file. Positions
 * have no lock, so threads need an object each.
 */
#include "TestDiskFile.h"

#include "core/PdfErrors.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace {

int StatusFromErrno(int err, int nDefault)
{
    switch (err) {
    case ENOMEM:
        return PDF_ERR_NO_MEMORY;
    case ENOSPC:
        return PDF_ERR_NO_SPACE;
    case EACCES:
    case EROFS:
        return PDF_ERR_ACCESS_DENIED;
    default:
        return nDefault;
    }
}

// Modes are compared whole, so "rb+" is refused although fopen takes it. O_CLOEXEC keeps the
// descriptor out of programs a test starts.
bool FlagsFromMode(const char* mode, int* pFlags)
{
    static const struct {
        const char* mode;
        int flags;
    } kModes[] = {
        {"rb", O_RDONLY},
        {"r+b", O_RDWR},
        {"wb", O_WRONLY | O_CREAT | O_TRUNC},
        {"w+b", O_RDWR | O_CREAT | O_TRUNC},
    };
    for (const auto& entry : kModes) {
        if (strcmp(entry.mode, mode) == 0) {
            *pFlags = entry.flags | O_CLOEXEC;
            return true;
        }
    }
    return false;
}

const uint64_t kMaxOffset = INT64_MAX;

// Writes all bytes at a position; *pDone gets how many went out.
int WriteAt(int fd, const void* pData, size_t nLength, uint64_t nPosition, size_t* pDone)
{
    size_t nDone = 0;
    int status = PDF_OK;
    // pwrite may take fewer bytes than asked: of 10000 at position 500 with 4096 taken, the next
    // round writes 5904 at 4596. It leaves alone the descriptor's own offset, which clones share.
    while (nDone < nLength) {
        ssize_t n = pwrite(fd, static_cast<const char*>(pData) + nDone, nLength - nDone,
                           static_cast<off_t>(nPosition + nDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            status = n == 0 ? PDF_ERR_WRITE : StatusFromErrno(errno, PDF_ERR_WRITE);
            break;
        }
        nDone += static_cast<size_t>(n);
    }
    *pDone = nDone;
    return status;
}

}  // namespace

struct CTestDiskFile::SDescriptor {
    explicit SDescriptor(int nFd) : fd(nFd) {}
    ~SDescriptor()
    {
        if (pMapped)
            munmap(const_cast<unsigned char*>(pMapped), nMapped);
        close(fd);
    }
    SDescriptor(const SDescriptor&) = delete;
    SDescriptor& operator=(const SDescriptor&) = delete;

    // A read-only open maps what the file held then, so that reads of small objects cost no
    // system call; bytes beyond it, and every read once the file was cut, go through pread.
    void Map()
    {
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > SIZE_MAX)
            return;
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            return;
        pMapped = static_cast<const unsigned char*>(p);
        nMapped = static_cast<size_t>(st.st_size);
    }

    const int fd;
    const unsigned char* pMapped = nullptr;
    size_t nMapped = 0;
};

struct CTestDiskFile::SShared {
    std::mutex lock;
    // The one object whose buffer holds bytes not yet on disk, if any.
    CTestDiskFile* pBuffered = nullptr;
    // Set once any object cut the file: a mapping may then reach past its end.
    bool bCut = false;
};

// Finds or creates the state for the file itself rather than its path, so two hard links to one
// inode share it. The registry holds weak references: the state lives as long as some object uses
// it.
int CTestDiskFile::Share(int fd, std::shared_ptr<SShared>* pShared)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return StatusFromErrno(errno, PDF_ERR_ACCESS_DENIED);
    typedef std::map<std::pair<dev_t, ino_t>, std::weak_ptr<SShared>> Registry;
    // Never destroyed, so files released during exit still find it.
    static std::mutex* s_pLock = new std::mutex;
    static Registry* s_pRegistry = new Registry;
    std::lock_guard<std::mutex> guard(*s_pLock);
    for (auto it = s_pRegistry->begin(); it != s_pRegistry->end();)
        it = it->second.expired() ? s_pRegistry->erase(it) : std::next(it);
    std::weak_ptr<SShared>& entry = (*s_pRegistry)[std::make_pair(st.st_dev, st.st_ino)];
    *pShared = entry.lock();
    if (!*pShared) {
        *pShared = std::make_shared<SShared>();
        entry = *pShared;
    }
    return PDF_OK;
}

// m_fd is read from m_descriptor after the move into it, which relies on m_descriptor being
// declared first.
CTestDiskFile::CTestDiskFile(std::shared_ptr<SDescriptor> descriptor, bool bWritable, std::shared_ptr<SShared> shared)
    : m_descriptor(std::move(descriptor)), m_fd(m_descriptor->fd), m_bWritable(bWritable), m_shared(std::move(shared))
{
}

CTestDiskFile::CTestDiskFile(const CTestDiskFile& other)
    : CPdfFile(other), m_descriptor(other.m_descriptor), m_fd(other.m_fd), m_bWritable(other.m_bWritable),
      m_shared(other.m_shared)
{
}

CTestDiskFile::~CTestDiskFile()
{
    {
        // The inner block unlocks before the members go: dropping m_shared may destroy the mutex,
        // which must not be locked then.
        std::lock_guard<std::mutex> guard(m_shared->lock);
        WriteOut();
    }
}

int CTestDiskFile::Open(const char* path, const char* mode, CTestDiskFile** ppFile)
{
    *ppFile = nullptr;
    int flags = 0;
    if (!path || !mode || !FlagsFromMode(mode, &flags))
        return PDF_ERR_INVALID;
    int fd = open(path, flags, 0644);
    if (fd < 0)
        return StatusFromErrno(errno, PDF_ERR_ACCESS_DENIED);
    // Once this holds fd, later error returns close it; only a failed allocation needs the close
    // by hand.
    std::shared_ptr<SDescriptor> descriptor(new (std::nothrow) SDescriptor(fd));
    if (!descriptor) {
        close(fd);
        return PDF_ERR_NO_MEMORY;
    }
    const bool bWritable = (flags & O_ACCMODE) != O_RDONLY;
    if (!bWritable)
        descriptor->Map();
    std::shared_ptr<SShared> shared;
    int status = Share(fd, &shared);
    if (status == PDF_OK && (flags & O_TRUNC)) {
        // The open has already cut the file. Objects with an older mapping must stop using it, as
        // touching pages past the end raises SIGBUS.
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->bCut = true;
    }
    if (status == PDF_OK) {
        *ppFile = new (std::nothrow) CTestDiskFile(descriptor, bWritable, shared);
        status = *ppFile ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    return status;
}

void CTestDiskFile::Release()
{
    delete this;
}

// Empties the buffer even on failure, so failed bytes are not tried twice; m_nError keeps the
// first failure, not the latest.
int CTestDiskFile::WriteOut()
{
    if (m_nBufferLength > 0) {
        size_t nDone = 0;
        int status = WriteAt(m_fd, m_buffer.get(), m_nBufferLength, m_nBufferStart, &nDone);
        if (status != PDF_OK && m_nError == PDF_OK)
            m_nError = status;
        m_nBufferLength = 0;
        if (status != PDF_OK)
            return status;
    }
    if (m_shared->pBuffered == this)
        m_shared->pBuffered = nullptr;
    return PDF_OK;
}

void CTestDiskFile::WriteOutOther()
{
    CTestDiskFile* pOther = m_shared->pBuffered;
    if (pOther && pOther != this)
        pOther->WriteOut();
}

// Serves what it can from the mapping and the rest through pread. With 1000 bytes mapped and the
// position at 990, a read of 20 copies 10, then asks pread for 10 at 1000; if the file has not
// grown, it returns PDF_ERR_NOT_FOUND with *pCount 10 and the position at 1000.
int CTestDiskFile::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    *pCount = 0;
    // No file reaches past the largest offset: the read ends there.
    size_t nLimit = nLength < kMaxOffset - m_nPosition ? nLength : static_cast<size_t>(kMaxOffset - m_nPosition);
    size_t nCount = 0;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // Buffers go out first because neither the mapping nor pread sees bytes still in memory.
        // Only a failure of the own buffer ends this read, with a count of 0.
        WriteOutOther();
        int status = WriteOut();
        if (status != PDF_OK)
            return status;
        // Under the lock, so that no cut can come between the check and the copy.
        const SDescriptor& d = *m_descriptor;
        if (d.pMapped && !m_shared->bCut && m_nPosition < d.nMapped) {
            nCount = nLimit < d.nMapped - m_nPosition ? nLimit : static_cast<size_t>(d.nMapped - m_nPosition);
            memcpy(pBuffer, d.pMapped + m_nPosition, nCount);
        }
    }
    int status = nLimit < nLength ? PDF_ERR_NOT_FOUND : PDF_OK;
    while (nCount < nLimit) {
        ssize_t n = pread(m_fd, static_cast<char*>(pBuffer) + nCount, nLimit - nCount,
                          static_cast<off_t>(m_nPosition + nCount));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            status = n == 0 ? PDF_ERR_NOT_FOUND : StatusFromErrno(errno, PDF_ERR_FORMAT);
            break;
        }
        nCount += static_cast<size_t>(n);
    }
    m_nPosition += nCount;
    *pCount = nCount;
    return status;
}

// An empty buffer can start at any position but takes no block of 65536 bytes or more. With 50
// bytes buffered from 100, a write at 120 or 150 fits if it ends within the buffer's capacity; one
// at 151 would leave a gap of unset bytes, and one at 99 starts before the buffer.
bool CTestDiskFile::FitsBuffer(size_t nLength) const
{
    if (m_nBufferLength == 0)
        return nLength < kBufferSize;
    // Within or just after the buffered bytes, as a patch of an earlier field is.
    return m_nPosition >= m_nBufferStart && m_nPosition - m_nBufferStart <= m_nBufferLength &&
           nLength <= kBufferSize - (m_nPosition - m_nBufferStart);
}

int CTestDiskFile::Write(const void* pData, size_t nLength)
{
    if (!m_bWritable)
        return PDF_ERR_WRITE;
    if (nLength > kMaxOffset - m_nPosition)
        return PDF_ERR_NO_SPACE;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_nError != PDF_OK)
        return m_nError;
    WriteOutOther();
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) unsigned char[kBufferSize]);
    if (!m_buffer || !FitsBuffer(nLength)) {
        int status = WriteOut();
        if (status != PDF_OK)
            return status;
        // The buffer is empty now, so this second test fails only for a block of kBufferSize or
        // more, or when no buffer could be allocated. Such bytes go straight to disk, and on
        // failure the position moves just past those that went out.
        if (!m_buffer || !FitsBuffer(nLength)) {
            size_t nDone = 0;
            status = WriteAt(m_fd, pData, nLength, m_nPosition, &nDone);
            m_nPosition += nDone;
            m_nError = status;
            return status;
        }
    }
    if (m_nBufferLength == 0)
        m_nBufferStart = m_nPosition;
    size_t nOffset = static_cast<size_t>(m_nPosition - m_nBufferStart);
    if (nLength)
        memcpy(m_buffer.get() + nOffset, pData, nLength);
    // A patch must not shorten what is buffered: 4 bytes at offset 10 of 50 leave the length at
    // 50, while 20 at offset 40 make it 60.
    if (nOffset + nLength > m_nBufferLength)
        m_nBufferLength = nOffset + nLength;
    if (m_nBufferLength > 0)
        m_shared->pBuffered = this;
    m_nPosition += nLength;
    return PDF_OK;
}

int CTestDiskFile::Seek(uint64_t nPosition)
{
    if (nPosition > kMaxOffset)
        return PDF_ERR_FORMAT;
    m_nPosition = nPosition;
    return PDF_OK;
}

int CTestDiskFile::SeekToEnd()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    WriteOutOther();
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        return StatusFromErrno(errno, PDF_ERR_FORMAT);
    // The own buffer may reach past what is on disk; it need not go out for that.
    uint64_t nEnd = m_nBufferStart + m_nBufferLength;
    uint64_t nSize = static_cast<uint64_t>(st.st_size);
    // With 100 bytes on disk and 30 buffered from 90, the end is 120; buffered from 20, it is 100.
    m_nPosition = m_nBufferLength > 0 && nEnd > nSize ? nEnd : nSize;
    return PDF_OK;
}

int CTestDiskFile::Tell(uint64_t* pPosition)
{
    *pPosition = m_nPosition;
    return PDF_OK;
}

int CTestDiskFile::Flush()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    WriteOut();
    return m_nError;
}

int CTestDiskFile::Truncate(uint64_t nSize)
{
    if (!m_bWritable)
        return PDF_ERR_WRITE;
    if (nSize > kMaxOffset)
        return PDF_ERR_INVALID;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    WriteOutOther();
    // Cutting to 120 with 50 bytes buffered from 100 keeps 20 of them; cutting to 100 or less
    // keeps none.
    if (m_nBufferLength > 0 && m_nBufferStart >= nSize)
        m_nBufferLength = 0;
    else if (m_nBufferLength > 0 && m_nBufferStart + m_nBufferLength > nSize)
        m_nBufferLength = static_cast<size_t>(nSize - m_nBufferStart);
    WriteOut();
    // Set before the cut and under the lock, so a reader has either finished copying from the
    // mapping or will not use it. It is never reset, and growing the file sets it too.
    m_shared->bCut = true;
    while (ftruncate(m_fd, static_cast<off_t>(nSize)) != 0) {
        if (errno != EINTR)
            return StatusFromErrno(errno, PDF_ERR_WRITE);
    }
    return PDF_OK;
}

int CTestDiskFile::Clone(CPdfFile** ppFile)
{
    *ppFile = new (std::nothrow) CTestDiskFile(*this);
    return *ppFile ? PDF_OK : PDF_ERR_NO_MEMORY;
}
