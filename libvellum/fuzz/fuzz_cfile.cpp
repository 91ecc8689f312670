// Random writes, reads, seeks, clones, cuts and flushes over several stdio files open on one
// file on disk, checked step by step against a memory file: every object must see every
// other's bytes at once, whatever stdio keeps in its buffers.
#include "jni/DocumentHandleFile.h"

#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each step takes a slot and an operation from the input, carries it out on the real file, repeats
// its effect on the model, then compares status, bytes and position. The slots share one set of
// bytes, held once in the model, but each has its own position, which Step tracks by hand. The
// model's own position means nothing between calls, because ModelRead and ModelWrite seek before
// they touch it. Any mismatch aborts, which is how the fuzzer learns of a failure.
typedef CDocumentHandle::CFile CFile;

// nPosition is where the object should stand after the last step, and bWritable decides which
// status a write or a truncate must return.
struct SSlot {
    CPdfFile* pFile;
    bool bWritable;
    uint64_t nPosition;
};

void Expect(bool bHolds)
{
    if (!bHolds)
        abort();
}

class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    // Gives 0 once the input is used up, so a step begun on the last byte still runs to its end;
    // More() is asked only between steps.
    unsigned Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The model's bytes at a slot's position, as the file must give them.
std::string ModelRead(CPdfFileMem* model, uint64_t nPosition, size_t nLength)
{
    uint64_t nSize = 0;
    Expect(model->GetSize(&nSize) == PDF_OK);
    // A seek can leave a slot far past the end, where the right answer is no bytes.
    if (nPosition >= nSize)
        return std::string();
    std::string out(nLength, '\0');
    size_t nCount = 0;
    Expect(model->Seek(nPosition) == PDF_OK);
    model->Read(&out[0], nLength, &nCount);
    // The count, not the status, says how much the model had: 8 bytes asked at position 6 of a
    // 10-byte model leave 4.
    out.resize(nCount);
    return out;
}

// Must not be called with empty bytes: the Truncate would still grow the model up to nPosition.
// Step skips empty writes, and the Printf text has at least three characters.
void ModelWrite(CPdfFileMem* model, uint64_t nPosition, const std::string& bytes)
{
    uint64_t nSize = 0;
    Expect(model->GetSize(&nSize) == PDF_OK);
    // A write past the end leaves a hole of zero bytes, as on disk.
    if (nPosition > nSize)
        Expect(model->Truncate(nPosition) == PDF_OK);
    Expect(model->Seek(nPosition) == PDF_OK);
    Expect(model->Write(bytes.data(), bytes.size()) == PDF_OK);
}

void Step(CInput& in, std::vector<SSlot>& slots, CPdfFileMem* model)
{
    SSlot& slot = slots[in.Byte() % slots.size()];
    CPdfFile* file = slot.pFile;
    unsigned op = in.Byte() % 8;
    if (op == 0) {
        std::string bytes(in.Byte() % 64, static_cast<char>('a' + in.Byte() % 26));
        int status = file->Write(bytes.data(), bytes.size());
        // An empty write has to succeed even on a read-only slot.
        Expect(status == (slot.bWritable || bytes.empty() ? PDF_OK : PDF_ERR_WRITE));
        if (status == PDF_OK && !bytes.empty()) {
            ModelWrite(model, slot.nPosition, bytes);
            slot.nPosition += bytes.size();
        }
    } else if (op == 1) {
        size_t nLength = in.Byte() % 64 + 1;
        std::string expected = ModelRead(model, slot.nPosition, nLength);
        std::string got(nLength, '\0');
        size_t nCount = 0;
        int status = file->Read(&got[0], nLength, &nCount);
        // A short read reports PDF_ERR_NOT_FOUND but still delivers what there was and moves the
        // position by that much: with 5 bytes left and 8 asked, 5 arrive.
        Expect(status == (expected.size() == nLength ? PDF_OK : PDF_ERR_NOT_FOUND));
        got.resize(nCount);
        Expect(got == expected);
        slot.nPosition += nCount;
    } else if (op == 2) {
        // Even offsets from 0 to 510, so that many lie past the end and a later write there leaves
        // a hole.
        uint64_t nPosition = in.Byte() * 2;
        Expect(file->Seek(nPosition) == PDF_OK);
        slot.nPosition = nPosition;
    } else if (op == 3) {
        Expect(file->SeekToEnd() == PDF_OK);
        // The end comes from the model, so the object must know of growth made through other
        // slots.
        Expect(model->GetSize(&slot.nPosition) == PDF_OK);
    } else if (op == 4 && slots.size() < 5) {
        CPdfFile* pClone = nullptr;
        Expect(file->Clone(&pClone) == PDF_OK);
        // A clone starts at position 0, wherever its source stands. push_back may move the
        // vector's storage and leave the slot reference dangling, hence the return before the
        // check below.
        slots.push_back(SSlot{pClone, slot.bWritable, 0});
        return;
    } else if (op == 5) {
        // May shorten or lengthen the file; the slot's position stays put even when it is now past
        // the end.
        uint64_t nSize = in.Byte();
        int status = file->Truncate(nSize);
        Expect(status == (slot.bWritable ? PDF_OK : PDF_ERR_UNSUPPORTED));
        if (status == PDF_OK)
            Expect(model->Truncate(nSize) == PDF_OK);
    } else if (op == 6) {
        Expect(file->Flush() == PDF_OK);
    } else if (op == 7 && slot.bWritable) {
        unsigned nValue = in.Byte();
        Expect(file->Printf("<%u>", nValue) == PDF_OK);
        ModelWrite(model, slot.nPosition, "<" + std::to_string(nValue) + ">");
        // The digits plus two brackets: 42 is written as <42>, 4 bytes.
        slot.nPosition += std::to_string(nValue).size() + 2;
    }
    uint64_t nPosition = 0;
    // Reached by every operation but a clone, including those that did nothing, such as Printf on
    // a read-only slot.
    Expect(file->Tell(&nPosition) == PDF_OK && nPosition == slot.nPosition);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running side by side off each other's file.
    static const std::string s_path = "/tmp/fuzz-cfile-" + std::to_string(getpid()) + ".bin";
    std::unique_ptr<CPdfFileMem, void (*)(CPdfFileMem*)> model(CPdfFileMem::Create(),
                                                               [](CPdfFileMem* p) { p->Release(); });
    Expect(model != nullptr);
    std::vector<SSlot> slots;
    // The order counts: the model starts empty, so the first open has to leave an empty file
    // before the other two join it.
    const struct {
        int nMode;
        bool bWritable;
    } kOpens[] = {{CFile::kModeEditNew, true}, {CFile::kModeEditOpen, true}, {CFile::kModeRead, false}};
    for (const auto& open : kOpens) {
        CFile* pFile = new CFile;
        Expect(pFile->Open(s_path.c_str(), open.nMode) == PDF_OK);
        slots.push_back(SSlot{pFile, open.bWritable, 0});
    }
    CInput in(data, size);
    for (int n = 0; n < 400 && in.More(); ++n)
        Step(in, slots, model.get());
    for (SSlot& slot : slots)
        slot.pFile->Release();
    return 0;
}
