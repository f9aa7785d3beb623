// The description of one effect that the render pipeline applies to a layer
// of an output frame. The dispatcher's render list makes one per layer that
// needs an effect (the codec's look, SXMediaPlayerEffectPropertySXHDNullCodec,
// is the only kind); it travels with the layer's image through the
// asynchronous stages and tells the effect stage which effect to build.
// Effects and their properties are chosen by the same four-character code.
//
// Ownership: made on the heap; a render-record node, and after it the
// pipeline image, owns its properties and deletes them through the virtual
// destructor. Threading: none; whoever holds the property uses it.
#pragma once

class SXMediaPlayerEffectProperty {
public:
    SXMediaPlayerEffectProperty() = default;
    SXMediaPlayerEffectProperty(const SXMediaPlayerEffectProperty&) = delete;
    SXMediaPlayerEffectProperty& operator=(const SXMediaPlayerEffectProperty&) = delete;
    virtual ~SXMediaPlayerEffectProperty() = default;

    // The four-character code of the effect kind. Returns: 0 for the base,
    // which no effect accepts.
    virtual unsigned int GetFourCC() const { return 0; }
};
