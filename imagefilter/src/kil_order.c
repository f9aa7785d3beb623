/* Channel-order codes: where each canonical channel is stored. */
#include <stddef.h>

#include "kavro/kil/kil_image.h"
#include "kil_pixel_band.h"

/* The byte at storage position (0 = most significant). */
static char order_letter(uint32_t order, int position) {
    /* Position 0 is shifted down by 24 bits and position 3 by none, so 0x62677261 gives 'b', 'g',
       'r', 'a' for positions 0 to 3. */
    return (char)((order >> (8 * (3 - position))) & 0xFFu);
}

int kil_order_letter_index(char letter) {
    switch (letter) {
        case 'r':
        case 'y':
            return 0;
        case 'g':
        case 'u':
            return 1;
        case 'b':
        case 'v':
            return 2;
        case 'a':
            return 3;
        default:
            return -1;
    }
}

/* Answers where each channel is stored. Bytes a, r, g, b give r=1, g=2, b=3, a=0 and the letters
   g, b, a, r. An absent channel gives index -1 and letter 0, and null outputs are skipped. */
void toRgbaIndex(uint32_t order, int* r, int* g, int* b, int* a, char* letters) {
    static const char kPositionLetter[4] = {'r', 'g', 'b', 'a'};
    char slot[4] = {0, 0, 0, 0}; /* by canonical channel r, g, b, a */
    for (int position = 0; position < 4; ++position) {
        int channel = -1;
        switch (order_letter(order, position)) {
            case 'r':
                channel = 0;
                break;
            case 'g':
                channel = 1;
                break;
            case 'b':
                channel = 2;
                break;
            case 'a':
                channel = 3;
                break;
            default:
                break;
        }
        if (channel >= 0)
            slot[channel] = kPositionLetter[position];
    }
    int* out[4] = {r, g, b, a};
    for (int channel = 0; channel < 4; ++channel) {
        if (out[channel])
            *out[channel] = kil_order_letter_index(slot[channel]);
        if (letters)
            letters[channel] = slot[channel];
    }
}

/* The inverse of toRgbaIndex: it answers which channel each storage position holds. Bytes a, r, g,
   b give 3, 0, 1, 2. It also accepts y, u and v as channels 0, 1 and 2, and other letters give -1. */
void fromRgbaIndex(uint32_t order, int* p0, int* p1, int* p2, int* p3, char* letters) {
    int* out[4] = {p0, p1, p2, p3};
    for (int position = 0; position < 4; ++position) {
        char letter = order_letter(order, position);
        if (out[position])
            *out[position] = kil_order_letter_index(letter);
        if (letters)
            letters[position] = letter;
    }
}
