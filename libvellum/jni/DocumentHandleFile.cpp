/*
 * Implements the handle's files over stdio streams so that several objects can be open on one file
 * and still see each other's writes. Attach gives the objects on one device and inode a common
 * SShared, whose lock is held around reads, writes and seeks. Prepare runs before each read or
 * write: it flushes another object's pending bytes, drops stale read-ahead and makes the stream
 * ready to change direction. A failed flush stays in m_nError, which blocks later writes until the
 * object is opened again.
 */
#include "jni/DocumentHandleFile.h"

#include "core/PdfErrors.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Modes outside 1 to 6 give null, which Open and OpenFd refuse. The "w" strings make fopen empty
// an existing file, while fdopen leaves its contents alone.
const char* StdioMode(int nMode)
{
    static const char* const kModes[] = {nullptr, "rb", "r+b", "wb", "w+b", "w+b", "r+b"};
    return nMode >= 1 && nMode <= 6 ? kModes[nMode] : nullptr;
}

}  // namespace

// One per file on disk, shared by every object open on it.
struct CDocumentHandle::CFile::SShared {
    // Guards the fields below and also the streams of the objects sharing this part, since one
    // object may flush another's.
    std::mutex lock;
    // The one object whose stream may hold bytes not yet in the file.
    CFile* pWriter = nullptr;
    // Counts writes and cuts, so a reader knows when its read-ahead may be stale.
    uint64_t nChanges = 0;
};

int CDocumentHandle::CFile::MapErrno(int nErrno, int nDefault)
{
    switch (nErrno) {
    case EACCES:
    case EROFS:
        return PDF_ERR_ACCESS_DENIED;
    case ENOMEM:
        return PDF_ERR_NO_MEMORY;
    case ENOSPC:
        return PDF_ERR_NO_SPACE;
    default:
        return nDefault;
    }
}

CDocumentHandle::CFile::~CFile()
{
    // The status is lost here, so a caller that must know whether its data was written calls Close
    // itself first.
    Close();
}

void CDocumentHandle::CFile::Release()
{
    delete this;
}

// Takes the stream over only on success: no member changes before the last check, and on failure
// the caller still has to close it.
int CDocumentHandle::CFile::Attach(FILE* pStream, int nMode)
{
    struct stat st;
    if (fstat(fileno(pStream), &st) != 0)
        return MapErrno(errno, PDF_ERR_ACCESS_DENIED);
    // The key is the file's identity, not its path, so two names for one file meet in the same
    // entry. Weak references let the shared part go with its last object.
    typedef std::map<std::pair<dev_t, ino_t>, std::weak_ptr<SShared>> Registry;
    // Never destroyed, so files closed during exit still find it.
    static std::mutex* s_pLock = new std::mutex;
    static Registry* s_pRegistry = new Registry;
    std::shared_ptr<SShared> shared;
    {
        std::lock_guard<std::mutex> guard(*s_pLock);
        for (auto it = s_pRegistry->begin(); it != s_pRegistry->end();)
            it = it->second.expired() ? s_pRegistry->erase(it) : std::next(it);
        std::weak_ptr<SShared>& entry = (*s_pRegistry)[std::make_pair(st.st_dev, st.st_ino)];
        shared = entry.lock();
        if (!shared) {
            shared = std::shared_ptr<SShared>(new (std::nothrow) SShared);
            if (!shared)
                return PDF_ERR_NO_MEMORY;
            entry = shared;
        }
    }
    m_shared = std::move(shared);
    m_pStream = pStream;
    m_nMode = nMode;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_direction = Direction::None;
    m_nError = PDF_OK;
    return PDF_OK;
}

int CDocumentHandle::CFile::Open(const char* path, int nMode)
{
    if (m_pStream)
        return PDF_ERR_BUSY;
    const char* mode = StdioMode(nMode);
    if (!mode || !path)
        return PDF_ERR_INVALID;
    m_pPath.reset();
    FILE* pStream = fopen(path, mode);
    if (!pStream)
        return MapErrno(errno, PDF_ERR_ACCESS_DENIED);
    // The buffer for the path copy is allocated before Attach, so nothing can fail once the stream
    // belongs to this object.
    size_t nLength = strlen(path) + 1;
    std::unique_ptr<char[]> pPath(new (std::nothrow) char[nLength]);
    int status = pPath ? Attach(pStream, nMode) : PDF_ERR_NO_MEMORY;
    if (status != PDF_OK) {
        fclose(pStream);
        return status;
    }
    memcpy(pPath.get(), path, nLength);
    m_pPath = std::move(pPath);
    return PDF_OK;
}

int CDocumentHandle::CFile::OpenFd(int fd, int nMode)
{
    if (m_pStream)
        return PDF_ERR_BUSY;
    const char* mode = StdioMode(nMode);
    if (!mode)
        return PDF_ERR_INVALID;
    m_pPath.reset();
    // If fdopen fails the descriptor is still the caller's. Once it succeeds the stream owns it,
    // and a failed Attach closes it too.
    FILE* pStream = fdopen(fd, mode);
    if (!pStream)
        return MapErrno(errno, PDF_ERR_ACCESS_DENIED);
    int status = Attach(pStream, nMode);
    if (status != PDF_OK)
        fclose(pStream);
    return status;
}

int CDocumentHandle::CFile::Close()
{
    if (!m_pStream)
        return PDF_OK;
    int status;
    {
        // The scope ends the guard before m_shared is reset below, which may destroy the mutex.
        std::lock_guard<std::mutex> guard(m_shared->lock);
        status = FlushOwn();
    }
    // A save target must be on the disk before the save counts as done.
    struct stat st;
    // fsync covers only bytes already handed to the system, so it follows the flush. Pipes and
    // sockets cannot be synced and are passed over.
    bool bTarget = m_nMode == kModeWriteFd || m_nMode == kModeCreate;
    if (status == PDF_OK && bTarget && fstat(fileno(m_pStream), &st) == 0 && S_ISREG(st.st_mode) &&
        fsync(fileno(m_pStream)) != 0)
        status = MapErrno(errno, PDF_ERR_WRITE);
    if (fclose(m_pStream) != 0 && status == PDF_OK)
        status = MapErrno(errno, PDF_ERR_WRITE);
    m_pStream = nullptr;
    m_pPath.reset();
    m_nMode = 0;
    m_shared.reset();
    return status;
}

bool CDocumentHandle::CFile::IsFileAt(const char* path) const
{
    struct stat st;
    return m_pStream && stat(path, &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
}

int CDocumentHandle::CFile::TakeOver(CFile* pOther)
{
    if (m_pStream)
        return PDF_ERR_BUSY;
    // A writing object is refused because the shared pWriter would go on pointing at it.
    if (!pOther->m_pStream || pOther->m_direction == Direction::Writing)
        return PDF_ERR_INVALID;
    m_pPath = std::move(pOther->m_pPath);
    m_pStream = pOther->m_pStream;
    m_nMode = pOther->m_nMode;
    m_dev = pOther->m_dev;
    m_ino = pOther->m_ino;
    m_shared = std::move(pOther->m_shared);
    m_direction = pOther->m_direction;
    m_nSeenChanges = pOther->m_nSeenChanges;
    m_nError = pOther->m_nError;
    pOther->m_pStream = nullptr;
    pOther->m_nMode = 0;
    return PDF_OK;
}

// Needs the shared lock held. The first failure stays in m_nError and is returned by later calls
// too, even when they have nothing to flush.
int CDocumentHandle::CFile::FlushOwn()
{
    // A read direction is flushed too: that drops read-ahead another object may have changed.
    if (m_direction == Direction::Writing && fflush(m_pStream) != 0 && m_nError == PDF_OK)
        m_nError = MapErrno(errno, PDF_ERR_WRITE);
    else if (m_direction == Direction::Reading)
        fflush(m_pStream);
    m_direction = Direction::None;
    if (m_shared->pWriter == this)
        m_shared->pWriter = nullptr;
    return m_nError;
}

void CDocumentHandle::CFile::FlushOtherWriter()
{
    // This bare pointer stays valid because FlushOwn clears it, and Close calls FlushOwn before
    // the object goes.
    CFile* pWriter = m_shared->pWriter;
    // The other object's failure is kept for its own next call.
    if (pWriter && pWriter != this)
        pWriter->FlushOwn();
}

int CDocumentHandle::CFile::FlushAll()
{
    FlushOtherWriter();
    return FlushOwn();
}

int CDocumentHandle::CFile::Prepare(Direction next)
{
    FlushOtherWriter();
    // A read after writes must flush first, both because C demands it and so the read finds the
    // new bytes; a failed flush makes the read fail.
    if (next == Direction::Reading && m_direction == Direction::Writing) {
        int status = FlushOwn();
        if (status != PDF_OK)
            return status;
    } else if (next == Direction::Reading && m_nSeenChanges != m_shared->nChanges) {
        // Another object changed the file: drop the read-ahead.
        fflush(m_pStream);
    } else if (next == Direction::Writing && m_direction == Direction::Reading) {
        // C asks for a positioning call between reading and writing on one stream.
        if (fseeko(m_pStream, 0, SEEK_CUR) != 0)
            return MapErrno(errno, PDF_ERR_FORMAT);
    }
    m_direction = next;
    if (next == Direction::Writing) {
        m_shared->pWriter = this;
        ++m_shared->nChanges;
    }
    // Taken after the increment, so an object's own write does not look foreign to it. With A and
    // B at 5, a write by A sets the count and A to 6; B's next read finds 5 against 6 and drops
    // its read-ahead.
    m_nSeenChanges = m_shared->nChanges;
    return PDF_OK;
}

int CDocumentHandle::CFile::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    if (nLength == 0)
        return PDF_OK;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    *pCount = 0;
    int status = Prepare(Direction::Reading);
    if (status != PDF_OK)
        return status;
    size_t nCount = fread(pBuffer, 1, nLength, m_pStream);
    *pCount = nCount;
    if (nCount == nLength)
        return PDF_OK;
    int nErrno = errno;
    // With 10 bytes left, a request for 16 sets *pCount to 10 and returns PDF_ERR_NOT_FOUND, so a
    // short read still delivers data.
    status = feof(m_pStream) ? PDF_ERR_NOT_FOUND : MapErrno(nErrno, PDF_ERR_FORMAT);
    // The end may move when another object writes; the next read must look again.
    clearerr(m_pStream);
    return status;
}

int CDocumentHandle::CFile::Write(const void* pData, size_t nLength)
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    if (nLength == 0)
        return PDF_OK;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // After a failed flush some bytes may be lost, so nothing more is written behind the gap.
    if (m_nError != PDF_OK)
        return m_nError;
    int status = Prepare(Direction::Writing);
    if (status != PDF_OK)
        return status;
    if (fwrite(pData, 1, nLength, m_pStream) != nLength)
        return MapErrno(errno, PDF_ERR_WRITE);
    return PDF_OK;
}

int CDocumentHandle::CFile::Printf(const char* format, ...)
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_nError != PDF_OK)
        return m_nError;
    int status = Prepare(Direction::Writing);
    if (status != PDF_OK)
        return status;
    va_list args;
    va_start(args, format);
    int n = vfprintf(m_pStream, format, args);
    va_end(args);
    return n < 0 ? MapErrno(errno, PDF_ERR_WRITE) : PDF_OK;
}

int CDocumentHandle::CFile::Seek(uint64_t nPosition)
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    // A larger value would turn negative as off_t: 2^63 becomes the lowest 64-bit number.
    if (nPosition > static_cast<uint64_t>(INT64_MAX))
        return PDF_ERR_FORMAT;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // A write failure is the write's, not the seek's.
    int status = m_direction == Direction::Writing ? FlushOwn() : PDF_OK;
    if (status != PDF_OK)
        return status;
    if (fseeko(m_pStream, static_cast<off_t>(nPosition), SEEK_SET) != 0)
        return MapErrno(errno, PDF_ERR_FORMAT);
    // A seek meets C's rule for changing direction. m_nSeenChanges is left alone, so the next read
    // still drops read-ahead that another object made stale.
    m_direction = Direction::None;
    return PDF_OK;
}

int CDocumentHandle::CFile::SeekToEnd()
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // Bytes another object has buffered count towards the end: with 100 on disk and 20 more
    // pending there, the position becomes 120.
    int status = FlushAll();
    if (status != PDF_OK)
        return status;
    if (fseeko(m_pStream, 0, SEEK_END) != 0)
        return MapErrno(errno, PDF_ERR_FORMAT);
    return PDF_OK;
}

int CDocumentHandle::CFile::Tell(uint64_t* pPosition)
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    off_t nPosition = ftello(m_pStream);
    if (nPosition < 0)
        return MapErrno(errno, PDF_ERR_INVALID);
    *pPosition = static_cast<uint64_t>(nPosition);
    return PDF_OK;
}

int CDocumentHandle::CFile::Flush()
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return FlushOwn();
}

int CDocumentHandle::CFile::Truncate(uint64_t nSize)
{
    if (!m_pStream)
        return PDF_ERR_INVALID;
    if (m_nMode == kModeRead)
        return PDF_ERR_UNSUPPORTED;
    if (nSize > static_cast<uint64_t>(INT64_MAX))
        return PDF_ERR_INVALID;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // Pending bytes go out before the cut; flushed afterwards, they could make the file longer
    // again.
    int status = FlushAll();
    if (status != PDF_OK)
        return status;
    while (ftruncate(fileno(m_pStream), static_cast<off_t>(nSize)) != 0) {
        if (errno != EINTR)
            return MapErrno(errno, PDF_ERR_WRITE);
    }
    ++m_shared->nChanges;
    return PDF_OK;
}

int CDocumentHandle::CFile::Clone(CPdfFile** ppFile)
{
    *ppFile = nullptr;
    if (!m_pStream)
        return PDF_ERR_INVALID;
    if (!m_pPath || m_nMode == kModeWriteFd)
        return PDF_ERR_UNSUPPORTED;
    // The clone of a writable file asks for kModeUpdate whatever mode was used here, because
    // repeating a "w" mode would empty the file.
    int nMode = m_nMode == kModeRead ? kModeRead : kModeUpdate;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    int status = FlushAll();
    if (status != PDF_OK)
        return status;
    FILE* pStream = fopen(m_pPath.get(), StdioMode(nMode));
    if (!pStream)
        return MapErrno(errno, PDF_ERR_ACCESS_DENIED);
    // A path renamed over since the open names a file whose bytes are not the document's.
    struct stat st;
    if (fstat(fileno(pStream), &st) != 0 || st.st_dev != m_dev || st.st_ino != m_ino) {
        fclose(pStream);
        return PDF_ERR_FORMAT;
    }
    size_t nLength = strlen(m_pPath.get()) + 1;
    std::unique_ptr<CFile> pClone(new (std::nothrow) CFile(*this));
    std::unique_ptr<char[]> pPath(new (std::nothrow) char[nLength]);
    // Attach finds this file's shared part, which exists: it cannot take the lock held here.
    status = pClone && pPath ? pClone->Attach(pStream, nMode) : PDF_ERR_NO_MEMORY;
    if (status != PDF_OK) {
        fclose(pStream);
        return status;
    }
    memcpy(pPath.get(), m_pPath.get(), nLength);
    pClone->m_pPath = std::move(pPath);
    *ppFile = pClone.release();
    // The clone starts at the beginning of the file, not at this object's position.
    return PDF_OK;
}
