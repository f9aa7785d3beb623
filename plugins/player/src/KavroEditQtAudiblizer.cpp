#include "kavro/playerplugin/KavroEditQtAudiblizer.h"

#include "kavro/player/SXMediaPlayerAudiblizerOpenAL.h"
#include "kavro/playerplugin/KavroEditQtPlayer.h"

using namespace SXMediaPlayerError;

namespace {
constexpr unsigned kBufferCount = 1000;
constexpr unsigned kAudioRenderRequirement = 4;
}  // namespace

KavroEditQtAudiblizer::KavroEditQtAudiblizer(QWebFrame* frame) : KavroJSInteropQt(frame, "KavroEditAudibilizer") {}

KavroEditQtAudiblizer::~KavroEditQtAudiblizer() {
    std::lock_guard<std::mutex> guard(mutex_);
    DestroyOutputLocked();
}

SXMediaPlayerAudiblizerOpenAL* KavroEditQtAudiblizer::engineAudiblizer() {
    std::lock_guard<std::mutex> guard(mutex_);
    return audiblizer_.get();
}

void KavroEditQtAudiblizer::setHolder(KavroEditQtPlayer* holder) {
    holder_ = holder;
}

void KavroEditQtAudiblizer::DestroyOutputLocked() {
    if (!audiblizer_)
        return;
    // The engine's audio threads use the output while a player holds it.
    if (holder_)
        holder_->releaseAudiblizer(this);
    holder_ = nullptr;
    audiblizer_.reset();
}

int KavroEditQtAudiblizer::InitWithOpenAL() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (audiblizer_)
        return ERROR_IMMUTABLE;
    audiblizer_.reset(SXMediaPlayerAudiblizerOpenAL::Create(kBufferCount, kAudioRenderRequirement));
    return audiblizer_ ? ERROR_OKAY : ERROR_MEM_ALLOC;
}

int KavroEditQtAudiblizer::NullifyObject() {
    std::lock_guard<std::mutex> guard(mutex_);
    DestroyOutputLocked();
    return ERROR_OKAY;
}

int KavroEditQtAudiblizer::SetNormalizedVolume(double value) {
    std::lock_guard<std::mutex> guard(mutex_);
    return audiblizer_ ? audiblizer_->SetNormalizedVolume(value) : ERROR_INVALID_OBJECT;
}

double KavroEditQtAudiblizer::GetNormalizedVolume() {
    std::lock_guard<std::mutex> guard(mutex_);
    double volume = 0.0;
    if (!audiblizer_ || audiblizer_->GetNormalizedVolume(&volume) != ERROR_OKAY)
        return 0.0;
    return volume;
}

int KavroEditQtAudiblizer::VerboseErrors(bool b) {
    std::lock_guard<std::mutex> guard(mutex_);
    verbose_ = b;
    return ERROR_OKAY;
}
