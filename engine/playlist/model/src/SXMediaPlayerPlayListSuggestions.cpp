// Suggested output properties and playlist copies: placeholders until the
// suggestions and the conversion are written (they answer 21).
#include "kavro/playlist/SXMediaPlayerPlayList.h"
using namespace SXMediaPlayerError;
using PlayList = SXMediaPlayerPlayList;
Type PlayList::SuggestOptimalPlaybackProperties(unsigned int, unsigned int, unsigned int*, unsigned int*, unsigned int*,
                                                unsigned int*, unsigned int*, double*, bool*,
                                                const SXMediaPlayerEnums::ResolutionSet&) {
    return ERROR_UNIMPLEMENTED;
}
Type PlayList::SuggestOptimalProperties(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                                        unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                                        unsigned int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*,
                                        double*, bool*, const SXMediaPlayerEnums::ResolutionSet&) {
    return ERROR_UNIMPLEMENTED;
}
Type PlayList::PropertiesOfHighestResolutionVideo(unsigned int*, unsigned int*, unsigned int*, unsigned int*,
                                                  unsigned int*, double*, bool*) {
    return ERROR_UNIMPLEMENTED;
}
bool PlayList::PlayListVisualContentsRequireScaling() {
    return false;
}
bool PlayList::PlayListVisualContentsSuggestOpticalFlowProcessing() {
    return false;
}
Type PlayList::GetLargestSourceVideoDimensions(unsigned int*, unsigned int*) {
    return ERROR_UNIMPLEMENTED;
}
bool PlayList::IsEmpty() {
    return false;
}
Type PlayList::GetNumberOfVideoStreams(unsigned int*) {
    return ERROR_UNIMPLEMENTED;
}
Type PlayList::Init(PlayList*, PlayList*) {
    return ERROR_UNIMPLEMENTED;
}
Type PlayList::Init(PlayList*, PlayList*, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                    double) {
    return ERROR_UNIMPLEMENTED;
}
unsigned int CalculateStagingFPSDiscrete(double, unsigned int) {
    return 0;
}
unsigned int DistillFPSDiscrete(unsigned int, unsigned int*, unsigned int*) {
    return 0;
}
