#ifndef VELLUM_JNI_DOCUMENTHANDLE_H
#define VELLUM_JNI_DOCUMENTHANDLE_H

// The native side of a Java PDFDocument: the document, its file and the device services that
// the engine asks of Java.
class CDocumentHandle {
public:
    // The document's file and every other file the handle opens, over a stdio stream.
    class CFile;
};

#endif
