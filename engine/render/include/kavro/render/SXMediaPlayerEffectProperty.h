// The description of one effect that the render pipeline applies to a layer
// of an output frame (a look, a colour correction). The effect kinds derive
// from this base; the pipeline's effect stage reads them.
//
// Ownership: made on the heap; a visual render-record node owns the effects
// of its layer and deletes them through the virtual destructor. Threading:
// none; the render record that holds the node guards it.
#pragma once

class SXMediaPlayerEffectProperty {
public:
    SXMediaPlayerEffectProperty() = default;
    SXMediaPlayerEffectProperty(const SXMediaPlayerEffectProperty&) = delete;
    SXMediaPlayerEffectProperty& operator=(const SXMediaPlayerEffectProperty&) = delete;
    virtual ~SXMediaPlayerEffectProperty() = default;

    // Copied from the render record by the synchronous effect stage.
    bool effectsEnabled = true;
};
