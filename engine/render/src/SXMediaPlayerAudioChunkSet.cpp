/*
 * Keeps one audio chunk per channel layout: inserting stores the chunk in a map keyed by layout,
 * removing erases by the layout the chunk reports, and a chunk whose layout cannot be read leaves
 * the map as it was.
 */
#include "kavro/render/SXMediaPlayerAudioChunkSet.h"

#include "kavro/render/SXMediaPlayerAudioChunk.h"

using namespace SXMediaPlayerError;

namespace {

// The chunk's own layout. Returns 0; 2 for a null chunk; the chunk's failure.
Type LayoutOf(SXMediaPlayerAudioChunk* chunk, SXMediaPlayerEnums::AudioChannelLayout* layout) {
    return chunk ? chunk->GetChannelLayout(layout) : ERROR_INVALID_ARG;
}

}  // namespace

Type SXMediaPlayerAudioChunkSet::Insert(SXMediaPlayerAudioChunk* chunk) {
    AudioChannelLayout layout{};
    Type rc = LayoutOf(chunk, &layout);
    if (rc != ERROR_OKAY)
        return rc;
    if (layout == SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_NONE)
        layout = SXMediaPlayerEnums::AUDIOCHANNELLAYOUT_STEREO;
    // A second chunk of the same layout takes the place of the first.
    chunks[layout] = chunk;
    return ERROR_OKAY;
}

Type SXMediaPlayerAudioChunkSet::Remove(SXMediaPlayerAudioChunk* chunk) {
    AudioChannelLayout layout{};
    Type rc = LayoutOf(chunk, &layout);
    if (rc != ERROR_OKAY)
        return rc;
    return chunks.erase(layout) ? ERROR_OKAY : ERROR_CONTAINER_ELEMENT_ACCESS_FAILURE;
}
