#ifndef VELLUM_FONTS_PDFCHARSETCONVERTOR_H
#define VELLUM_FONTS_PDFCHARSETCONVERTOR_H

// A single-byte character set mapped to Unicode (or back). Each concrete convertor exists once
// per process and holds no state; fonts keep a pointer to it and neither retain nor delete it.
class CPdfCharsetConvertor {
public:
    // One code in, one value out; never fails. Codes outside the set's table come back as they are.
    virtual unsigned int Convert(unsigned int nCode) const = 0;
    virtual ~CPdfCharsetConvertor() = default;
};

// WinAnsiEncoding -> Unicode (codes without a character read as a bullet).
class CPdfWinANSItoUnicodeConvertor : public CPdfCharsetConvertor {
public:
    static const CPdfCharsetConvertor* GetInstance();
    unsigned int Convert(unsigned int nCode) const override;
};

// The Symbol font's encoding -> Unicode.
class CPdfSymbolToUnicodeConvertor : public CPdfCharsetConvertor {
public:
    static const CPdfCharsetConvertor* GetInstance();
    unsigned int Convert(unsigned int nCode) const override;
};

// The ZapfDingbats font's encoding -> Unicode.
class CPdfDingbatsToUincodeConvertor : public CPdfCharsetConvertor {
public:
    static const CPdfCharsetConvertor* GetInstance();
    unsigned int Convert(unsigned int nCode) const override;
};

// StandardEncoding -> Unicode.
class CPdfStandardToUnicodeConvertor : public CPdfCharsetConvertor {
public:
    static const CPdfCharsetConvertor* GetInstance();
    unsigned int Convert(unsigned int nCode) const override;
};

// MacRomanEncoding -> Unicode.
class CPdfMacRomanToUnicodeConvertor : public CPdfCharsetConvertor {
public:
    static const CPdfCharsetConvertor* GetInstance();
    unsigned int Convert(unsigned int nCode) const override;
};

// Unicode -> MacRomanEncoding: 0 for a character MacRoman does not have.
class CPdfUnicodeToMacRomanConvertor : public CPdfCharsetConvertor {
public:
    static const CPdfCharsetConvertor* GetInstance();
    unsigned int Convert(unsigned int nCode) const override;
};

#endif
