/*
 * Runs the life of a master thread and of the clip reader it shares with its importer. The
 * constructor opens the reader once to settle validity; StartMaster then creates the thread, which
 * enters the subclass's Master through Procedure and sleeps in NextRequest until a request or a
 * stop signals the event. CloseReader may drop the reader between requests, and OpenReaderLocked
 * restores it under readerLock_.
 */
#include "SXMediaPlayerImporterPseudoSyncMaster.h"

#include "kavro/importers/SXMediaPlayerImporterManager.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;

SXMediaPlayerImporterPseudoSyncMaster::SXMediaPlayerImporterPseudoSyncMaster(
    const SXMediaPlayerImporterResources& resources, const std::string& path, Clips clips)
    : path_(path), resources_(resources), clips_(clips) {
    std::lock_guard<std::mutex> guard(readerLock_);
    valid_ = OpenReaderLocked() == ERROR_OKAY;
}

SXMediaPlayerImporterPseudoSyncMaster::~SXMediaPlayerImporterPseudoSyncMaster() = default;

bool SXMediaPlayerImporterPseudoSyncMaster::StartMaster() {
    if (!valid_ || started_)
        return started_;
    // Set before the thread exists: a thread that starts at once would otherwise read false in
    // NextRequest and end.
    run_.store(true, std::memory_order_release);
    started_ = pthread_create(&thread_, nullptr, &Procedure, this) == 0;
    if (!started_)
        run_.store(false, std::memory_order_release);
    return started_;
}

void SXMediaPlayerImporterPseudoSyncMaster::StopMaster() {
    if (!started_)
        return;
    // Cleared before the signal, so that the woken thread sees false in NextRequest's second check
    // and leaves its loop.
    run_.store(false, std::memory_order_release);
    request_.Signal();
    pthread_join(thread_, nullptr);
    started_ = false;
}

void SXMediaPlayerImporterPseudoSyncMaster::CloseReader() {
    std::lock_guard<std::mutex> guard(readerLock_);
    reader_.reset();
}

bool SXMediaPlayerImporterPseudoSyncMaster::NextRequest() {
    if (!run_.load(std::memory_order_acquire))
        return false;
    request_.Wait();
    return run_.load(std::memory_order_acquire);
}

SXMediaPlayerError::Type SXMediaPlayerImporterPseudoSyncMaster::OpenReaderLocked() {
    if (reader_)
        return ERROR_OKAY;
    if (path_.empty())
        return ERROR_INVALID_OBJECT;
    E::FileType type = E::FILETYPE_NONE;
    SXMediaPlayerImporterManager::GetFileType(path_, &type);
    if (type == E::FILETYPE_MP4 && !clips_.readsMP4)
        return ERROR_INVALID_ARG;
    std::unique_ptr<SXMediaPlayerFileReader> reader = SXMediaPlayerImporterManager::MakeVideoFileReader(path_);
    if (!reader)
        return ERROR_INVALID_ARG;
    if (const SXMediaPlayerError::Type status = reader->Open(path_); status != ERROR_OKAY)
        return status;
    unsigned int codec = 0;
    if (reader->GetVideoCodecType(&codec) != ERROR_OKAY || !clips_.supportsFourcc(codec))
        return ERROR_INVALID_ARG;
    // Stored only after the codec check, so a refused file leaves reader_ null and the next call
    // tries again.
    reader_ = std::move(reader);
    return ERROR_OKAY;
}

void* SXMediaPlayerImporterPseudoSyncMaster::Procedure(void* argument) {
    static_cast<SXMediaPlayerImporterPseudoSyncMaster*>(argument)->Master();
    return nullptr;
}
