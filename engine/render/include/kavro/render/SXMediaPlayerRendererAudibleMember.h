// The common base of the audio chain's workers (importers, spatializers,
// finishers): the audible renderer they belong to, whose pools and settings
// they use.
//
// Ownership: the renderer owns its managers, which own the workers; the
// pointer is only borrowed. Threading: as the worker's own.
#pragma once

class SXMediaPlayerRendererAudible;

class SXMediaPlayerRendererAudibleMember {
public:
    explicit SXMediaPlayerRendererAudibleMember(SXMediaPlayerRendererAudible* renderer) : renderer_(renderer) {}
    virtual ~SXMediaPlayerRendererAudibleMember() = default;
    SXMediaPlayerRendererAudibleMember(const SXMediaPlayerRendererAudibleMember&) = delete;
    SXMediaPlayerRendererAudibleMember& operator=(const SXMediaPlayerRendererAudibleMember&) = delete;

protected:
    SXMediaPlayerRendererAudible* renderer_;
};
