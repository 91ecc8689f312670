/*
 * Writes the outline of one line ending by replaying a small table of path steps scaled by s. It
 * only builds the path; stroking or filling is left to the caller. The first failing operator
 * stops the replay and its status is returned.
 */
#include "annotations/PdfAnnotation.h"

#include "annotations/PdfAppearanceStream.h"
#include "core/PdfErrors.h"

// Each ending as steps in units of its size.
int CPdfAnnotation::WriteLineEndingPath(CPdfAppearanceStream* pStream, int nEnding, float s)
{
    // Ending 4 starts at (s, 0) instead of the origin, which gives its back a notch.
    int status = nEnding == 4 ? pStream->MoveTo(s, 0) : pStream->MoveTo(0, 0);
    struct SStep {
        char op;  // l, c, m or h
        float v[6];
    };
    // The shapes start at x = 0 and reach 1 unit to each side of the axis. With s = 3 the square
    // runs through (0, 3), (6, 3), (6, -3) and (0, -3).
    static const SStep kSquare[] = {{'l', {0, 1}}, {'l', {2, 1}}, {'l', {2, -1}}, {'l', {0, -1}}, {'h', {}}};
    static const SStep kCircle[] = {{'c', {0, 0.5f, 0.5f, 1, 1, 1}},
                                    {'c', {1.5f, 1, 2, 0.5f, 2, 0}},
                                    {'c', {2, -0.5f, 1.5f, -1, 1, -1}},
                                    {'c', {0.5f, -1, 0, -0.5f, 0, 0}},
                                    {'h', {}}};
    static const SStep kDiamond[] = {{'l', {1, 1}}, {'l', {2, 0}}, {'l', {1, -1}}, {'h', {}}};
    static const SStep kOpenArrow[] = {{'l', {0, 1}},     {'l', {0.8f, 1}}, {'l', {1.8f, 0}}, {'l', {0.8f, -1}},
                                       {'l', {0, -1}},    {'m', {0, -1}},   {'h', {}}};
    static const SStep kClosedArrow[] = {{'l', {0, 1}}, {'l', {2, 0}}, {'l', {0, -1}}, {'h', {}}};
    // Indexed by nEnding, so the row order matters, and each count must match the length of its
    // step table.
    static const struct {
        const SStep* pSteps;
        unsigned nSteps;
    } kPaths[] = {{nullptr, 0},
                  {kSquare, 5},
                  {kCircle, 5},
                  {kDiamond, 4},
                  {kOpenArrow, 7},
                  {kClosedArrow, 4}};
    // Other values leave just the starting point in the path.
    if (nEnding < 1 || nEnding > 5)
        return status;
    for (unsigned i = 0; status == PDF_OK && i < kPaths[nEnding].nSteps; ++i) {
        const SStep& step = kPaths[nEnding].pSteps[i];
        const float* v = step.v;
        switch (step.op) {
        case 'l':
            status = pStream->LineTo(v[0] * s, v[1] * s);
            break;
        case 'm':
            status = pStream->MoveTo(v[0] * s, v[1] * s);
            break;
        case 'c':
            status = pStream->CurveTo(v[0] * s, v[1] * s, v[2] * s, v[3] * s, v[4] * s, v[5] * s);
            break;
        default:
            status = pStream->ClosePath();
            break;
        }
    }
    return status;
}
