/*
 * Filters a glyph procedure's keywords before the general executor sees them: the first d0 or d1
 * sets the mode, which then decides whether colour operators are dropped.
 */
#include "fonts/PdfType3GlyphExecutor.h"

#include <string.h>

namespace {

bool IsColorOperator(const char* pKeyword)
{
    static const char* const kOperators[] = {"CS", "cs", "SC", "sc", "SCN", "scn", "G", "g", "RG", "rg", "K", "k"};
    for (const char* op : kOperators)
        if (strcmp(pKeyword, op) == 0)
            return true;
    return false;
}

}  // namespace

void CPdfType3GlyphExecutor::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (m_nGlyphMode == kBeforeWidth && (strcmp(pKeyword, "d0") == 0 || strcmp(pKeyword, "d1") == 0)) {
        // The width and box they give are not used: /Widths and /FontBBox count.
        m_nGlyphMode = pKeyword[1] == '0' ? kColoured : kShapeOnly;
        // The base class does not see this keyword, so its operands are dropped here lest they
        // reach the next operator.
        ClearOperands();
        return;
    }
    if (m_nGlyphMode == kShapeOnly && IsColorOperator(pKeyword)) {
        ClearOperands();
        return;
    }
    CPdfOperatorExecutor::OnKeyword(pParser, pKeyword);
}
