#ifndef VELLUM_JNI_DOCUMENTHANDLEFILE_H
#define VELLUM_JNI_DOCUMENTHANDLEFILE_H

#include "core/PdfFile.h"
#include "jni/DocumentHandle.h"

#include <stdio.h>
#include <sys/types.h>

#include <stdint.h>

#include <memory>

// A file over a stdio stream. The mode number picks the stream's mode:
//   1 "rb"  documents, reopened documents, system font files
//   2 "r+b" clones of files opened in modes 4, 5 and 6
//   3 "wb"  save targets given as a descriptor
//   4 "w+b" new documents, save targets given as a path
//   5 "w+b" a new edit-state file
//   6 "r+b" an existing edit-state file
// Every object open on one file on disk sees the others' writes: before one reads, writes,
// finds the end, cuts or clones, the stream of the object that wrote last is flushed.
class CDocumentHandle::CFile : public CPdfFile {
public:
    enum { kModeRead = 1, kModeUpdate = 2, kModeWriteFd = 3, kModeCreate = 4, kModeEditNew = 5, kModeEditOpen = 6 };

    CFile() = default;
    // Closes the stream; its failure cannot be reported here (call Close for that).
    ~CFile() override;

    // -994 when already open, -999 for an unknown mode or a null path, else 0 or the mapped
    // failure of fopen (default -993).
    int Open(const char* path, int nMode);
    // The same over an open descriptor, which the file then owns; no path is kept, so the file
    // cannot be cloned.
    int OpenFd(int fd, int nMode);
    // Closes the stream: 0 or the mapped failure (default -982) of what was still buffered, of
    // the stream's close, or of a save target's sync to disk. 0 when not open.
    int Close();
    // Moves the stream of another file, opened and not yet written to, into this closed one
    // (-994 when this one is open, -999 when the other is not open); the other is closed then.
    int TakeOver(CFile* pOther);
    // The path it was opened with; null when opened from a descriptor or closed.
    const char* GetPath() const { return m_pPath.get(); }
    bool IsOpen() const { return m_pStream != nullptr; }
    // Whether the path now names the file this one has open.
    bool IsFileAt(const char* path) const;

    void Release() override;
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    int Write(const void* pData, size_t nLength) override;
    __attribute__((format(printf, 2, 3))) int Printf(const char* format, ...) override;
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    // -997 on a read-only file.
    int Truncate(uint64_t nSize) override;
    // A second file on the same path with its own position: mode 2 for files of modes 4, 5
    // and 6 (their content stays), the own mode for modes 1 and 2. -997 for a file without a
    // path or of mode 3; -995 when the path now names another file than the one open.
    int Clone(CPdfFile** ppFile) override;

    // The status of the C library's error number after a failed call, nDefault for the numbers
    // that have no status of their own.
    static int MapErrno(int nErrno, int nDefault);

private:
    struct SShared;
    enum class Direction { None, Reading, Writing };

    // A clone: this file's document values, a stream of its own.
    explicit CFile(const CFile& other) : CPdfFile(other) {}

    int Attach(FILE* pStream, int nMode);
    // With the shared lock held: flushes whichever other object's stream holds unwritten
    // bytes, and readies this stream for the next direction.
    int Prepare(Direction next);
    // With the shared lock held: this stream's buffer to the file; the failure is kept for the
    // next Write, Flush or Close.
    int FlushOwn();
    // With the shared lock held: the buffer of the other object that wrote last to the file.
    void FlushOtherWriter();
    // With the shared lock held: the other writer's buffer and this one's to the file.
    int FlushAll();

    std::unique_ptr<char[]> m_pPath;
    FILE* m_pStream = nullptr;
    int m_nMode = 0;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    std::shared_ptr<SShared> m_shared;
    Direction m_direction = Direction::None;
    // The shared change count this object's read-ahead is from.
    uint64_t m_nSeenChanges = 0;
    int m_nError = 0;
};

#endif
