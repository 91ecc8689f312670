#ifndef VELLUM_CORE_PDFCONTENTSTREAM_H
#define VELLUM_CORE_PDFCONTENTSTREAM_H

#include "core/PdfStream.h"

class CPdfOperatorExecutor;

// A content stream whose decoded bytes run through an operator executor. Of the streams of
// one page only the last is made with bLastPart, so tokens and operands may continue from one
// stream into the next and unbalanced syntax shows only at the very end.
class CPdfContentStream : public CPdfStream {
public:
    CPdfContentStream(IPdfObjectSource* pDocument, CPdfOperatorExecutor* pExecutor, bool bLastPart);

    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;
    // Whether the executor has had its final chunk.
    bool Finished() const { return m_bFinished; }

private:
    CPdfOperatorExecutor* m_pExecutor;
    bool m_bLastPart;
    bool m_bFinished = false;
};

#endif
