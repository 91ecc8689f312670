#ifndef VELLUM_TESTS_TEXT_TEXTTESTSUPPORT_H
#define VELLUM_TESTS_TEXT_TEXTTESTSUPPORT_H

#include "fonts/PdfText.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// The matrix of an upright line whose box bottom starts at (x, y): y up when fFlip is 1, y down
// (pixels) when it is -1.
inline CPdfMatrix TextLineMatrix(float x, float y, float fScale = 1, float fFlip = 1)
{
    return CPdfMatrix{fScale, 0, 0, fScale * fFlip, x, y};
}

// Appends a line of units, each advancing fAdvance (or the given advances), straight to the store.
inline int AddTextLine(CPdfText& text, const std::u16string& units, const CPdfMatrix& m, float fHeight = 10,
                       float fAdvance = 5, std::vector<float> advances = {}, unsigned nRange = 0xFFFFFFFFu)
{
    if (advances.empty())
        advances.assign(units.size(), fAdvance);
    CPdfTextLine line;
    line.m_matrix = m;
    line.m_fHeight = fHeight;
    line.m_fBaselineOffset = fHeight / 4;
    line.m_nCount = static_cast<unsigned>(units.size());
    line.m_pUnits = static_cast<unsigned short*>(malloc(units.size() * 2 + 2));
    line.m_pAdvances = static_cast<float*>(malloc(units.size() * 4 + 4));
    memcpy(line.m_pUnits, units.data(), units.size() * 2);
    memcpy(line.m_pAdvances, advances.data(), units.size() * 4);
    line.m_fWidth = 0;
    for (float a : advances)
        line.m_fWidth += a;
    line.m_nRangeIndex = nRange;
    int status = text.AddLine(line);
    if (status != 0) {
        free(line.m_pUnits);
        free(line.m_pAdvances);
    }
    return status;
}

// Lines one under the other in a y-up space, 20 units apart.
inline void AddTextLines(CPdfText& text, const std::vector<std::u16string>& lines)
{
    float y = 1000;
    for (const std::u16string& line : lines) {
        AddTextLine(text, line, TextLineMatrix(0, y));
        y -= 20;
    }
}

inline std::u16string TextOf(const CPdfText& text)
{
    std::u16string s(text.GetLength(), u'\0');
    s.resize(text.ExtractText(0, static_cast<unsigned>(s.size()), reinterpret_cast<unsigned short*>(&s[0])));
    return s;
}

#endif
