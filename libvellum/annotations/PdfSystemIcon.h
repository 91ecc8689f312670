#ifndef VELLUM_ANNOTATIONS_PDFSYSTEMICON_H
#define VELLUM_ANNOTATIONS_PDFSYSTEMICON_H

#include "core/PdfParser.h"
#include "core/PdfString.h"

class CPdfDictionary;

// The built-in icons of notes, attachments and sounds ("Note", "PushPin", "Speaker") as the text
// of an 18 x 18 form XObject object, coloured by the parameters' "ColorRGB" (0x??RRGGBB; absent:
// white) and placed by their "Matrix". -998 for another name; -1000 when the text cannot grow.
int PdfSystemIconText(const char* pName, CPdfDictionary* pParameters, CPdfAsciiStringBuffer* pText);

// The icon's object text fed as one final chunk to the target (an object loader); the parser's
// status once it stopped, -999 when it did not stop by the end of the text.
int PdfLoadSystemIcon(const char* pName, CPdfDictionary* pParameters, CPdfParser::IDataHandler* pTarget);

#endif
