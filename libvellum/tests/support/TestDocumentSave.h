#ifndef VELLUM_TESTS_SUPPORT_TESTDOCUMENTSAVE_H
#define VELLUM_TESTS_SUPPORT_TESTDOCUMENTSAVE_H

#include <string>

class CPdfCancellationSignal;
class CPdfDocument;
class CPdfProgressListener;

// Saves the document through CPdfDocument::Save into a new file at the path (replacing what is
// there); the first failure of opening, saving or flushing the file.
int SaveDocumentTo(CPdfDocument* pDocument, const std::string& path, CPdfCancellationSignal* pCancel = nullptr,
                   CPdfProgressListener* pProgress = nullptr);

#endif
