#ifndef VELLUM_JNI_UI_SOUNDCODING_H
#define VELLUM_JNI_UI_SOUNDCODING_H

#include <stdint.h>

// G.711 sample coding between 8-bit codes and 16-bit linear samples.
int16_t ALawToLinear(uint8_t code);
int16_t MuLawToLinear(uint8_t code);
// Segmented compression of |s| (clipped at 32635), non-negative samples carrying 0x80.
uint8_t LinearToALaw(int16_t sample);

#endif
