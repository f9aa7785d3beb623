// Copies of a playlist at its own or at new properties: placeholders until
// the conversion is written (they answer 21).
#include "kavro/playlist/SXMediaPlayerPlayList.h"
using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
Type PlayList::Init(PlayList*, PlayList*) {
    return ERROR_UNIMPLEMENTED;
}
Type PlayList::Init(PlayList*, PlayList*, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                    double) {
    return ERROR_UNIMPLEMENTED;
}
