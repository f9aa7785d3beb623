// What a stage's main-thread data carries of its collaborators: either the
// visual renderer (which owns the pools and the other stages), or, for a
// stage run without a renderer, the image pool and the sample-buffer pool
// it draws from directly. A stage's data derives from both and has exactly
// one of the two ways set.
//
// Ownership: nothing is owned. Threading: set at construction, read-only.
#pragma once

class SXMediaPlayerRendererVisual;
class SXMediaPlayerImageManager;
class SXMediaPlayerSampleBufferManager;

class SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension {
public:
    explicit SXMediaPlayerAsyncManagerMainThreadDataRendererVisualExtension(
        SXMediaPlayerRendererVisual* renderer = nullptr)
        : rendererVisual_(renderer) {}
    SXMediaPlayerRendererVisual* GetRendererVisual() const { return rendererVisual_; }

private:
    SXMediaPlayerRendererVisual* const rendererVisual_;
};

class SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension {
public:
    SXMediaPlayerAsyncManagerMainThreadDataImageAndSampleBufferManagerExtension(
        SXMediaPlayerImageManager* images = nullptr, SXMediaPlayerSampleBufferManager* samples = nullptr)
        : imageManager_(images), sampleBufferManager_(samples) {}
    SXMediaPlayerImageManager* GetImageManager() const { return imageManager_; }
    SXMediaPlayerSampleBufferManager* GetSampleBufferManager() const { return sampleBufferManager_; }

private:
    SXMediaPlayerImageManager* const imageManager_;
    SXMediaPlayerSampleBufferManager* const sampleBufferManager_;
};
