#ifndef VELLUM_TESTS_SUPPORT_TESTDOCUMENTSAVE_H
#define VELLUM_TESTS_SUPPORT_TESTDOCUMENTSAVE_H

#include <string>

class CPdfCancellationSignal;
class CPdfDocument;
class CPdfProgressListener;
class CPdfUpdate;
class IPdfResourceManager;

// Saves the document through CPdfDocument::Save into a new file at the path (replacing what is
// there); the first failure of opening, saving or flushing the file.
int SaveDocumentTo(CPdfDocument* pDocument, const std::string& path, CPdfCancellationSignal* pCancel = nullptr,
                   CPdfProgressListener* pProgress = nullptr);

// Makes the next save a full rewrite, the way a security handler for saving asks for one: the
// document's own handler when it encrypts (its encryption is kept), else a plain one.
int RequestFullRewrite(CPdfDocument* pDocument, CPdfUpdate* pUpdate, IPdfResourceManager* pResources);

// New standard encryption for the next save (a full rewrite), with every permission granted;
// nMethod and nKeyLengthBits as CPdfStandardSecurityHandler::SetEncryption takes them.
int RequestEncryption(CPdfDocument* pDocument, CPdfUpdate* pUpdate, IPdfResourceManager* pResources,
                      const char* userPassword, const char* ownerPassword, bool bEncryptMetadata, int nMethod,
                      int nKeyLengthBits);

#endif
