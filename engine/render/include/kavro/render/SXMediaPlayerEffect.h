// An effect: turns one input image into one output image of the same size
// and format for one playlist entry, configured by an effect property that
// travels with the entry's images. The effect stage (SXMediaPlayerEffect-
// Manager) keeps one effect per entry and reuses it while Matches or
// RefreshEffectProperties accept the next image; the codec's look
// (SXMediaPlayerEffectSXHDNullCodec) is the only kind.
//
// Each effect carries an idle counter for the stage's cache: the stage sets
// it to 0 whenever the effect has processed an image and adds 1 at each
// ageing step, dropping the effect once it passes the stage's limit.
//
// Ownership: effects are owned by the effect stage's caches and deleted
// through the virtual destructor. Threading: one thread uses an effect at a
// time (the stage's thread, or the caller of the synchronous pass); the idle
// counter is guarded by the lock of the cache that holds the effect.
#pragma once

#include <cstdint>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class IFPlaylistRenderUtility;
class SXMediaPlayerEffectProperty;
class SXMediaPlayerImage;

class SXMediaPlayerEffect {
public:
    using Status = SXMediaPlayerError::Type;

    SXMediaPlayerEffect() = default;
    SXMediaPlayerEffect(const SXMediaPlayerEffect&) = delete;
    SXMediaPlayerEffect& operator=(const SXMediaPlayerEffect&) = delete;
    virtual ~SXMediaPlayerEffect() = default;

    // Writes the processed input into the output, which the caller has
    // allocated like the input. The utility answers time questions for
    // keyframed values (in the pipeline, the image's time mapper). Returns:
    // 0; any other code is the failure of the image.
    virtual Status Process(SXMediaPlayerImage* input, SXMediaPlayerImage* output, IFPlaylistRenderUtility* utility) = 0;
    // Whether the effect, as built, can process images of that geometry and
    // format with that property.
    virtual bool Matches(unsigned int width, unsigned int height, SXMediaPlayerEnums::ColorSpace colorSpace,
                         SXMediaPlayerEnums::BitDepth bitDepth, SXMediaPlayerEffectProperty* property) = 0;
    // The same question for a given image.
    virtual bool Matches(SXMediaPlayerImage* image, SXMediaPlayerEffectProperty* property) = 0;
    // Updates the effect from the property so that it can serve the image.
    // Returns: false when it cannot (the stage then builds a new effect).
    virtual bool RefreshEffectProperties(SXMediaPlayerImage* image, SXMediaPlayerEffectProperty* property) = 0;
    // The effect kind's four-character code. Returns: 0 for the base.
    virtual unsigned int GetFourCC() const { return 0; }
    // Returns: false for the base.
    virtual bool IsValid() const { return false; }

    // The idle counter (0 from construction).
    uint32_t GetIdleCounter() const { return idleCounter_; }
    void SetIdleCounter(uint32_t count) { idleCounter_ = count; }
    // Adds 1. Returns: the new count.
    uint32_t IncrementIdleCounter() { return ++idleCounter_; }

private:
    uint32_t idleCounter_ = 0;
};
