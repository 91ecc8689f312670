#ifndef VELLUM_GRAPHICS_PDFOPERATORHANDLERS_H
#define VELLUM_GRAPHICS_PDFOPERATORHANDLERS_H

#include "graphics/PdfOperatorExecutor.h"

// The handlers of the executor's operator table, one signature for all. Operators that share
// a handler tell themselves apart by the name.
#define VELLUM_OPERATOR(name)                                                                                     \
    int name([[maybe_unused]] CPdfOperatorExecutor* pExecutor, [[maybe_unused]] CPdfRasterDevice* pDevice,        \
             [[maybe_unused]] CPdfOperatorExecutor::COperands& ops, [[maybe_unused]] const char* pName)

// Graphics state, paths and painting (PdfOperatorHandlersGraphics.cpp).
VELLUM_OPERATOR(PdfOpNothing);
VELLUM_OPERATOR(PdfOpSave);
VELLUM_OPERATOR(PdfOpRestore);
VELLUM_OPERATOR(PdfOpConcat);
VELLUM_OPERATOR(PdfOpLineWidth);
VELLUM_OPERATOR(PdfOpLineStyle);
VELLUM_OPERATOR(PdfOpMiterLimit);
VELLUM_OPERATOR(PdfOpDash);
VELLUM_OPERATOR(PdfOpFlatness);
VELLUM_OPERATOR(PdfOpMoveTo);
VELLUM_OPERATOR(PdfOpLineTo);
VELLUM_OPERATOR(PdfOpCurveTo);
VELLUM_OPERATOR(PdfOpCurveFromCurrent);
VELLUM_OPERATOR(PdfOpCurveToEnd);
VELLUM_OPERATOR(PdfOpClosePath);
VELLUM_OPERATOR(PdfOpRectangle);
VELLUM_OPERATOR(PdfOpFill);
VELLUM_OPERATOR(PdfOpStroke);
VELLUM_OPERATOR(PdfOpFillStroke);
VELLUM_OPERATOR(PdfOpClip);

// Graphics-state parameter dictionaries (PdfOperatorHandlersExtGState.cpp).
VELLUM_OPERATOR(PdfOpExtGState);

// Colour (PdfOperatorHandlersColor.cpp).
VELLUM_OPERATOR(PdfOpColorSpace);
VELLUM_OPERATOR(PdfOpColor);
VELLUM_OPERATOR(PdfOpColorN);
VELLUM_OPERATOR(PdfOpGray);
VELLUM_OPERATOR(PdfOpRGB);
VELLUM_OPERATOR(PdfOpCMYK);
VELLUM_OPERATOR(PdfOpShading);

// Text (PdfOperatorHandlersText.cpp).
VELLUM_OPERATOR(PdfOpBeginText);
VELLUM_OPERATOR(PdfOpEndText);
VELLUM_OPERATOR(PdfOpTextState);
VELLUM_OPERATOR(PdfOpRenderMode);
VELLUM_OPERATOR(PdfOpFont);
VELLUM_OPERATOR(PdfOpMoveText);
VELLUM_OPERATOR(PdfOpMoveTextSetLeading);
VELLUM_OPERATOR(PdfOpTextMatrix);
VELLUM_OPERATOR(PdfOpNextLine);
VELLUM_OPERATOR(PdfOpShow);
VELLUM_OPERATOR(PdfOpShowArray);
VELLUM_OPERATOR(PdfOpNextLineShow);
VELLUM_OPERATOR(PdfOpNextLineShowSpaced);

// XObjects (PdfOperatorHandlersXObject.cpp).
VELLUM_OPERATOR(PdfOpDo);

// Operand readers shared by the handler files: each false for a missing or wrong operand.
bool PdfOperandNumber(const CPdfOperatorExecutor::COperands& ops, unsigned i, float* pValue);
bool PdfOperandInteger(const CPdfOperatorExecutor::COperands& ops, unsigned i, int* pValue);
bool PdfOperandName(const CPdfOperatorExecutor::COperands& ops, unsigned i, const char** ppName);
bool PdfOperandString(const CPdfOperatorExecutor::COperands& ops, unsigned i, const char** ppData, unsigned* pLength);
// n numbers from operand 0 on.
bool PdfOperandNumbers(const CPdfOperatorExecutor::COperands& ops, unsigned n, float* pValues);
bool PdfIsNumber(const CPdfObject* pObject);

#endif
