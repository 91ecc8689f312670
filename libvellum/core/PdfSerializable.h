#ifndef VELLUM_CORE_PDFSERIALIZABLE_H
#define VELLUM_CORE_PDFSERIALIZABLE_H

#include "core/PdfRefHandler.h"

// An engine object that mirrors part of the document and can write itself back.
class CPdfSerializable : public CPdfRefHandler {
public:
    // Writes the object's state into the document's objects.
    virtual int Serialize() = 0;
    // Reads the state again from the document's objects.
    virtual int Reload() = 0;
    virtual bool IsModified() const { return m_bModified; }
    virtual void SetModified(bool bModified) { m_bModified = bModified; }

protected:
    ~CPdfSerializable() override = default;

private:
    bool m_bModified = false;
};

#endif
