#ifndef VELLUM_FILTERS_PDFFAXCODES_H
#define VELLUM_FILTERS_PDFFAXCODES_H

#include <stddef.h>

// The code tables of the fax codings (ITU-T T.4 runs, T.6 modes), shared by the CCITT fax filter
// and the JBIG2 MMR decoder.
namespace faxcodes {

enum ECodeKind : unsigned char { kNone = 0, kTerminating, kMakeUp, kExtended };
enum EMode : unsigned char { kModeNone = 0, kPass, kHorizontal, kVertical, kExtension };

struct SCode {
    const char* bits;
    int value;
};

// Run-length codes: terminating 0 to 63, make-up 64 to 1728, extended make-up (both colours)
// 1792 to 2560.
extern const SCode kWhiteTerminating[64];
extern const SCode kWhiteMakeUp[27];
extern const SCode kBlackTerminating[64];
extern const SCode kBlackMakeUp[27];
extern const SCode kExtendedMakeUp[13];

// Direct lookup: indexed by the next `bits` bits, every entry of a code of length n fills the
// 2^(bits - n) slots that start with it.
struct SEntry {
    short value;
    unsigned char length;  // 0: no code starts with these bits
    unsigned char kind;
};

const int kWhiteBits = 12;
const int kBlackBits = 13;
const int kModeBits = 10;

struct STables {
    SEntry white[1 << kWhiteBits];
    SEntry black[1 << kBlackBits];
    SEntry mode[1 << kModeBits];  // value: the vertical offset a1 - b1; kind: the mode
};

// Built once and kept for the life of the process; null when that failed.
const STables* Tables();

}  // namespace faxcodes

#endif
