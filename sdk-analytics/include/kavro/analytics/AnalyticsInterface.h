// The analytics client as the plug-ins hold it: usage reports that become
// analytics events on the local bus, two ready-made forms (a payload text and
// a camera's analytics bytes), and the request that the analytics service
// finish its work. Implemented by AnalyticsMsgBusProxy; see there for
// threading and ownership.
#pragma once

#include <cstdint>
#include <string>

#include "kavro/analytics/AnalyticsAttribute.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

class AnalyticsInterface {
public:
    virtual ~AnalyticsInterface() = default;

    // Asks the analytics service to finish and waits up to 5000 ms for its
    // reply.
    virtual void quitAnalytics() = 0;
    // A new random UUID as 36 characters, every call.
    virtual std::string getUuid() = 0;
    // One event with a new "session_id"; attributes may be null.
    virtual void reportAnalyticEvent(const std::string& category, const std::string& type,
                                     const AnalyticsAttributeList* attributes) = 0;
    // One event of a sequence: "session_id" is sessionId, unchanged; with
    // wait, blocks up to 5000 ms for the service's reply.
    virtual void reportAnalyticSequenceEvent(const std::string& category, const std::string& type,
                                             const std::string& sessionId, const AnalyticsAttributeList* attributes,
                                             bool wait) = 0;
    // Publishes the payload text unchanged as an event message.
    virtual void reportAnalytic(const std::string& payload) = 0;

    // The report catalogue. Each operation appends its parameters as the
    // event's attributes, in parameter order unless its row says otherwise:
    // texts lower-cased (an empty text left out where the row says so), ints
    // and unsigned counts as JSON integers, flags as true or false; a
    // parameter named sessionId is the session of a sequence event (the
    // others get a new session), one named ignored is not used. The event's
    // category and type are fixed per operation. The firmware-update
    // cancellation and the application finish wait up to 5000 ms for the
    // service, as does the library content with the type
    // "media_library_finish".
    virtual void reportMontaraNewInstall(const std::string& ignored) = 0;
    virtual void reportMontaraReinstall(const std::string& ignored) = 0;
    virtual void reportTkaNewInstall(const std::string& ignored) = 0;
    virtual void reportTkaReinstall(const std::string& ignored) = 0;
    virtual void reportOpenGLFailAnalytics(const std::string& errorText) = 0;
    virtual void reportPlayerRunMode(const std::string& playbackMode) = 0;
    virtual void reportSoftwareUpdatePrompt(const std::string& actionOriginId, const std::string& sessionId,
                                            const std::string& currentVersionId, const std::string& newVersionId) = 0;
    virtual void reportSoftwareUpdateStart(const std::string& actionOriginId, const std::string& sessionId,
                                           const std::string& currentVersionId, const std::string& newVersionId) = 0;
    virtual void reportSoftwareUpdateCancelStart(const std::string& actionOriginId, const std::string& sessionId) = 0;
    virtual void reportSoftwareUpdateCancelSuccess(const std::string& actionOriginId, const std::string& sessionId) = 0;
    virtual void reportSoftwareUpdateCancelFail(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportSoftwareUpdateSuccess(const std::string& sessionId) = 0;
    virtual void reportSoftwareUpdateFail(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportCameraConnected(const std::string& ignored, const std::string& sessionId,
                                       const std::string& cameraType) = 0;
    virtual void reportCameraImportStart(const std::string& sessionId) = 0;
    virtual void reportCameraImportFinish(const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric,
                                          int totalPicturesMetric, int totalVideosMetric, int totalBurstMetric,
                                          int totalTimeLapseMetric, int totalChapterVideoMetric,
                                          int totalLoopingVideoMetric, int totalVantelAudioMetric,
                                          int totalRawPictureMetric, int totalSessionMetric,
                                          uint64_t previousFileSizeBytesMetric, int totalPreviousMetric) = 0;
    virtual void reportCameraImportError(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportCameraAnalytics(const std::string& serialNumber, const uint8_t* data, int length) = 0;
    virtual void reportFirmwareUpdatePrompt(const std::string& currentFirmwareVersionId,
                                            const std::string& newFirmwareVersionId, const std::string& deviceType) = 0;
    virtual void reportFirmwareUpdateStart(const std::string& sessionId, const std::string& actionOriginId,
                                           const std::string& currentFirmwareVersionId,
                                           const std::string& newFirmwareVersionId, const std::string& deviceType) = 0;
    virtual void reportFirmwareUpdateCancelStart(const std::string& sessionId, const std::string& actionOriginId,
                                                 const std::string& deviceType) = 0;
    virtual void reportFirmwareUpdateCancelSuccess(const std::string& sessionId, const std::string& deviceType) = 0;
    virtual void reportFirmwareUpdateCancelFail(const std::string& sessionId, const std::string& errorText,
                                                const std::string& deviceType) = 0;
    virtual void reportFirmwareUpdateReboot(const std::string& sessionId, const std::string& deviceType) = 0;
    virtual void reportFirmwareUpdateSuccess(const std::string& sessionId, const std::string& deviceType) = 0;
    virtual void reportFirmwareUpdateFail(const std::string& sessionId, const std::string& errorText,
                                          const std::string& deviceType) = 0;
    virtual void reportCreateAccountCreateStart(const std::string& sessionId, const std::string& actionOriginId,
                                                const std::string& accountType) = 0;
    virtual void reportCreateAccountFinish(const std::string& sessionId, const std::string& errorText,
                                           const std::string& accountType) = 0;
    virtual void reportCreateAccountError(const std::string& sessionId, const std::string& errorText,
                                          const std::string& accountType) = 0;
    virtual void reportLogInStart(const std::string& sessionId, const std::string& actionOriginId,
                                  const std::string& accountType) = 0;
    virtual void reportLogInFinish(const std::string& sessionId, const std::string& errorText,
                                   const std::string& accountType) = 0;
    virtual void reportLogInError(const std::string& sessionId, const std::string& errorText,
                                  const std::string& accountType) = 0;
    virtual void reportLogInVerifyExpired(const std::string& errorText) = 0;
    virtual void reportLogInSkipped(const std::string& actionOriginId) = 0;
    virtual void reportForgotPassword(const std::string& sessionId) = 0;
    virtual void reportLogOutStart(const std::string& sessionId, const std::string& actionOriginId,
                                   const std::string& accountType) = 0;
    virtual void reportLogOutFinish(const std::string& sessionId, const std::string& errorText,
                                    const std::string& accountType) = 0;
    virtual void reportLogOutError(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportLogInShowPage(const std::string& sessionId) = 0;
    virtual void reportCreateAccountShowPage(const std::string& sessionId) = 0;
    virtual void reportLogInVerificationPrompt() = 0;
    virtual void reportResendVerificationEmail() = 0;
    virtual void reportApplicationStart(const std::string& sessionId) = 0;
    virtual void reportApplicationFinish(const std::string& sessionId) = 0;
    virtual void reportApplicationForeground(const std::string& sessionId) = 0;
    virtual void reportApplicationBackground(const std::string& sessionId) = 0;
    virtual void reportHalvaneContent(
        const std::string& sessionId, const std::string& eventType, uint64_t totalPicturesMetric,
        uint64_t totalCloudPicturesMetric, uint64_t totalVideosMetric, uint64_t totalCloudVideosMetric,
        uint64_t totalBurstMetric, uint64_t totalCloudBurstMetric, uint64_t totalTimeLapseMetric,
        uint64_t totalCloudTimeLapseMetric, uint64_t totalChapterVideoMetric, uint64_t totalCloudChapterVideoMetric,
        uint64_t totalLoopingVideoMetric, uint64_t totalCloudLoopingVideoMetric, uint64_t totalBytesMetric,
        uint64_t totalCloudBytesMetric, uint64_t totalPicturesHighlightMediaObjectMetric,
        uint64_t totalPicturesHighlightMediaObjectCloudMetric, uint64_t totalVideoHighlightMediaObjectMetric,
        uint64_t totalVideoHighlightMediaObjectCloudMetric, uint64_t totalBurstHighlightMediaObjectMetric,
        uint64_t totalBurstHighlightMediaObjectCloudMetric, uint64_t totalTimeLapseHighlightMediaObjectMetric,
        uint64_t totalTimeLapseHighlightMediaObjectCloudMetric, uint64_t totalChapterVideoHighlightMediaObjectMetric,
        uint64_t totalChapterVideoHighlightMediaObjectCloudMetric) = 0;
    virtual void reportHalvaneAddFolderStart(const std::string& sessionId, const std::string& driveType) = 0;
    virtual void reportHalvaneAddFolderFinish(const std::string& sessionId, const std::string& driveType) = 0;
    virtual void reportHalvaneAddFolderError(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportHalvaneReIndexFolderStart(const std::string& sessionId, const std::string& driveType) = 0;
    virtual void reportHalvaneReIndexFolderFinish(
        const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric, uint64_t targetDriveCapacityBytesMetric,
        uint64_t targetDriveFreeBytesMetric, uint64_t totalNonKavroSkippedMetric, uint64_t totalErrorMetric,
        uint64_t totalVideosMetric, uint64_t totalVideosThumbnailsMetric, uint64_t totalVideosThumbnailsErrorMetric,
        uint64_t totalPicturesMetric, uint64_t totalPicturesThumbnailsMetric, uint64_t totalBurstImagesMetric,
        uint64_t totalBurstMetric, uint64_t totalBurstThumbnailErrorMetric, uint64_t totalTimeLapseImagesMetric,
        uint64_t totalTimeLapseMetric, uint64_t totalTimeLapseThumbnailErrorMetric) = 0;
    virtual void reportHalvaneExistingListStart(const std::string& sessionId) = 0;
    virtual void reportHalvaneExistingListEnd(const std::string& sessionId, uint64_t totalFileMetric) = 0;
    virtual void reportHalvaneDeletePassEnd(const std::string& sessionId, uint64_t totalVideosMetric,
                                            uint64_t totalPicturesMetric) = 0;
    virtual void reportHalvaneScanStart(const std::string& sessionId) = 0;
    virtual void reportHalvaneScanEnd(const std::string& sessionId, uint64_t totalFileMetric) = 0;
    virtual void reportHalvanePruneEnd(const std::string& sessionId, uint64_t totalFileMetric) = 0;
    virtual void reportHalvaneIndexFolderStart(const std::string& sessionId, const std::string& driveType) = 0;
    virtual void reportHalvaneIndexFolderFinish(
        const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric, uint64_t targetDriveCapacityBytesMetric,
        uint64_t targetDriveFreeBytesMetric, uint64_t totalNonKavroSkippedMetric, uint64_t totalErrorMetric,
        uint64_t totalVideosMetric, uint64_t totalVideosThumbnailsMetric, uint64_t totalVideosThumbnailsErrorMetric,
        uint64_t totalPicturesMetric, uint64_t totalPicturesThumbnailsErrorMetric, uint64_t totalBurstImagesMetric,
        uint64_t totalBurstMetric, uint64_t totalBurstThumbnailErrorMetric, uint64_t totalTimeLapseImagesMetric,
        uint64_t totalTimeLapseMetric, uint64_t totalTimeLapseThumbnailErrorMetric, uint64_t totalChapterVideoMetric,
        uint64_t totalLoopingVideoMetric, uint64_t totalVantelAudioMetric, uint64_t totalRawPictureMetric,
        uint64_t totalSessionMetric) = 0;
    virtual void reportHalvaneIndexExistingListStart(const std::string& sessionId) = 0;
    virtual void reportHalvaneIndexExistingListEnd(const std::string& sessionId, uint64_t totalFileMetric) = 0;
    virtual void reportHalvaneIndexDeletePassEnd(const std::string& sessionId, uint64_t totalVideosMetric,
                                                 uint64_t totalPicturesMetric) = 0;
    virtual void reportHalvaneIndexScanStart(const std::string& sessionId) = 0;
    virtual void reportHalvaneIndexScanEnd(const std::string& sessionId, uint64_t totalFileMetric) = 0;
    virtual void reportHalvaneIndexPruneEnd(const std::string& sessionId, uint64_t totalFileMetric) = 0;
    virtual void reportHalvaneRemoveFolderStart(const std::string& sessionId, const std::string& driveType) = 0;
    virtual void reportHalvaneRemoveFolderFinish(const std::string& sessionId) = 0;
    virtual void reportHalvaneRemoveFolderError(const std::string& sessionId) = 0;
    virtual void reportHalvaneOpenInDirectory(const std::string& actionOriginId) = 0;
    virtual void reportHalvaneShareStart(const std::string& actionOriginId, const std::string& sessionId,
                                         const std::string& mediaId, int shareKind, int totalPicturesMetric,
                                         int totalVideosMetric, int totalTimeLapseMetric, int totalBurstMetric,
                                         int totalChapterVideoMetric, int totalLoopingVideoMetric, int totalClipsMetric,
                                         int totalEditsMetric, int totalExportsMetric, int totalExtractsMetric,
                                         uint64_t totalUploadSizeBytesMetric, bool telemetryEnabledFlag) = 0;
    virtual void reportHalvaneShareFinish(const std::string& sessionId, const std::string& mediaId, int shareKind,
                                          int totalPicturesMetric, int totalVideosMetric, int totalTimeLapseMetric,
                                          int totalBurstMetric, int totalChapterVideoMetric,
                                          int totalLoopingVideoMetric, int totalClipsMetric, int totalEditsMetric,
                                          int totalExportsMetric, int totalExtractsMetric,
                                          uint64_t totalUploadSizeBytesMetric, bool telemetryEnabledFlag) = 0;
    virtual void reportHalvaneShareFail(const std::string& sessionId, const std::string& mediaId, int shareKind,
                                        const std::string& errorText) = 0;
    virtual void reportSettingsSelectionAutoLaunchAppOnCamerasConnect(const std::string& actionOriginId,
                                                                      bool useKavroAppFlag) = 0;
    virtual void reportSettingsSelectionAutoImportMediaOnCamerasConnect(const std::string& actionOriginId,
                                                                        bool autoImportFlag) = 0;
    virtual void reportSettingsSelectionAutoDeleteMediaFromCamerasAfterImport(const std::string& actionOriginId,
                                                                              bool autoDeleteAfterImportFlag) = 0;
    virtual void reportSettingsSelectionAutoLaunchMontaraAfterImport(const std::string& actionOriginId,
                                                                     bool useKavroAppFlag) = 0;
    virtual void reportSettingsSelectionImportFolderLocation(const std::string& actionOriginId,
                                                             const std::string& importFolderPathText) = 0;
    virtual void reportSettingsSelectionAutoSyncDateTimeWithLocalComputer(const std::string& actionOriginId,
                                                                          bool autoSyncCameraTimeFlag) = 0;
    virtual void reportSettingsTelemetry(bool allowFlag, const std::string& measurementUnit) = 0;
    virtual void reportImportStart(const std::string& sessionId, const std::string& actionOriginId) = 0;
    virtual void reportImportError(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportImportCancelStart(const std::string& sessionId, const std::string& actionOriginId) = 0;
    virtual void reportImportCancelFinish(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportImportCancelError(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportImportFinish(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportMontaraSessionStart(const std::string& actionOriginId, const std::string& ignored,
                                           const std::string& osType) = 0;
    virtual void reportMontaraSessionFinish(const std::string& actionOriginId, const std::string& ignored,
                                            const std::string& osType) = 0;
    virtual void reportOpenInMontaraStart(const std::string& actionOriginId, const std::string& sessionId,
                                          int totalMediaObjectMetric) = 0;
    virtual void reportOpenInMontaraEnd(const std::string& sessionId) = 0;
    virtual void reportPlayerAddSpotmark(const std::string& sessionId) = 0;
    virtual void reportPlayerViewStart(const std::string& sessionId, const std::string& mediaId,
                                       const std::string& actionOriginId, const std::string& downloadState,
                                       const std::string& mediaResolutionText) = 0;
    virtual void reportPlayerViewFinish(const std::string& sessionId, const std::string& mediaId,
                                        const std::string& settingState, const std::string& telemetryEnabledFlag,
                                        const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                        const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                        const std::string& kavroStatBox, const std::string& kavroLogo,
                                        const std::string& mediaResolutionText) = 0;
    virtual void reportPlayerClipStart(const std::string& sessionId, const std::string& mediaId,
                                       const std::string& mediaType, const std::string& mediaResolutionText,
                                       const std::string& mediaDimensionsText, const std::string& videoDurationText,
                                       const std::string& errorText) = 0;
    virtual void reportPlayerClipFinish(const std::string& sessionId, const std::string& mediaId,
                                        const std::string& videoDurationText, const std::string& telemetryEnabledFlag,
                                        const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                        const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                        const std::string& kavroStatBox, const std::string& kavroLogo,
                                        const std::string& errorText) = 0;
    virtual void reportPlayerClipCancel(const std::string& sessionId) = 0;
    virtual void reportPlayerDeleteMediaFromBurstStart(
        const std::string& sessionId, const std::string& mediaType, const std::string& burstSelectionType,
        const std::string& videoType, const std::string& videoDurationText, const std::string& mediaResolutionText,
        const std::string& mediaDimensionsText, const std::string& framePerSecondText, const std::string& bitRateText,
        int preDeleteFileCountMetric, int postDeleteFileCountMetric) = 0;
    virtual void reportPlayerDeleteMediaFromBurstFinish(const std::string& sessionId) = 0;
    virtual void reportPlayerDeleteMediaFromTimelapseStart(
        const std::string& sessionId, const std::string& mediaType, const std::string& burstSelectionType,
        const std::string& videoType, const std::string& videoDurationText, const std::string& mediaResolutionText,
        const std::string& mediaDimensionsText, const std::string& framePerSecondText, const std::string& bitRateText,
        int preDeleteFileCountMetric, int postDeleteFileCountMetric) = 0;
    virtual void reportPlayerDeleteMediaFromTimeLapseFinish(const std::string& sessionId) = 0;
    virtual void reportPlayerSaveContentStart(
        const std::string& sessionId, const std::string& mediaId, const std::string& mediaType,
        const std::string& burstSelectionType, const std::string& videoType, const std::string& videoDurationText,
        const std::string& mediaResolutionText, const std::string& mediaDimensionsText,
        const std::string& framePerSecondText, const std::string& bitRateText, uint64_t fileSizeBytesMetric,
        int totalSpotmarkCountMetric, const std::string& telemetryEnabledFlag, const std::string& kavroSpeedometer,
        const std::string& kavroGplot, const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
        const std::string& kavroStatBox, const std::string& kavroLogo) = 0;
    virtual void reportPlayerSaveContentFinish(const std::string& sessionId, const std::string& mediaId,
                                               const std::string& telemetryEnabledFlag,
                                               const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                               const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                               const std::string& kavroStatBox, const std::string& kavroLogo) = 0;
    virtual void reportPlayerExtractPhotoStart(const std::string& sessionId, const std::string& mediaId,
                                               const std::string& mediaType, const std::string& mediaResolutionText,
                                               const std::string& mediaDimensionsText) = 0;
    virtual void reportPlayerExtractPhotoFinish(const std::string& sessionId, const std::string& mediaId,
                                                const std::string& telemetryEnabledFlag,
                                                const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                                const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                                const std::string& kavroStatBox, const std::string& kavroLogo) = 0;
    virtual void reportPlayerExtractPhotoCancel(const std::string& sessionId) = 0;
    virtual void reportPlayerRotateMedia(const std::string& sessionId, const std::string& mediaType) = 0;
    virtual void reportPlayerTelemetryButtonVisible(const std::string& visibleFlag) = 0;
    virtual void reportPlayerTelemetryGaugesModalOpen(const std::string& sessionId) = 0;
    virtual void reportPlayerTelemetryGaugesModalClosed(
        const std::string& sessionId, const std::string& telemetryEnabledFlag, const std::string& kavroSpeedometer,
        const std::string& kavroGplot, const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
        const std::string& kavroStatBox, const std::string& kavroLogo) = 0;
    virtual void reportZevidazarazOpenStart(const std::string& actionOriginId, const std::string& sessionId,
                                            bool autoImportFlag) = 0;
    virtual void reportZevidazarazOpenFinish(
        const std::string& sessionId, int filesAddedCountMetric, uint64_t filesAddedTotalBytesMetric,
        int filesAddedAverageDurationMetric, int filesAddedMaxDurationMetric, int filesAddedMinDurationMetric,
        int filesAddedTotalDurationMetric, uint64_t filesAddedMaxBytesMetric, uint64_t filesAddedMinBytesMetric,
        int totalPicturesMetric, int totalVideosMetric, int totalBurstMetric, int totalVideoTimeLapseMetric,
        int totalTimeLapseMetric, int totalChapterVideoMetric, int totalLoopingVideoMetric, int totalClipsMetric,
        int totalEditsMetric, int totalExportsMetric, int totalExtractsMetric, const std::string& errorText) = 0;
    virtual void reportZevidazarazExitStart(const std::string& sessionId) = 0;
    virtual void reportZevidazarazExitFinish(const std::string& sessionId, bool promptSelectionText) = 0;
    virtual void reportZevidazarazSaveStart(const std::string& sessionId, const std::string& outroUsed) = 0;
    virtual void reportOpenInHalvane(const std::string& actionOriginId, const std::string& sessionId) = 0;
    virtual void reportZevidazarazSaveSourceFileDetails(const std::string& sessionId, const std::string& mediaId,
                                                        const std::string& mediaResolutionText,
                                                        const std::string& videoDurationText,
                                                        uint64_t fileSizeBytesMetric,
                                                        const std::string& framePerSecondText, int momentsCountMetric,
                                                        const std::string& mediaType) = 0;
    virtual void reportZevidazarazSaveFinish(const std::string& sessionId, const std::string& mediaResolutionText,
                                             const std::string& mediaDimensionsText,
                                             const std::string& videoDurationText,
                                             const std::string& framePerSecondText, const std::string& musicTitleText,
                                             const std::string& musicDurationText, int momentsCountMetric,
                                             uint64_t fileSizeBytesMetric, const std::string& outroUsed) = 0;
    virtual void reportZevidazarazSaveError(const std::string& sessionId, const std::string& errorText) = 0;
    virtual void reportZevidazarazPreview(const std::string& actionOriginId, const std::string& musicTitleText,
                                          const std::string& musicDurationText,
                                          const std::string& musicPercentagePlayedMetric, int momentsCountMetric) = 0;
    virtual void reportMusicServiceSongDownloadStart(const std::string& sessionId, int downloadId,
                                                     const std::string& musicTitleText,
                                                     const std::string& musicDurationText,
                                                     const std::string& errorText) = 0;
    virtual void reportMusicServiceSongDownloadFinish(const std::string& sessionId, int downloadId,
                                                      const std::string& musicTitleText,
                                                      const std::string& musicDurationText, int filesAddedCountMetric,
                                                      const std::string& errorText) = 0;
    virtual void reportZevidazarazMusicAllTracksPageview(const std::string& sessionId) = 0;
    virtual void reportZevidazarazMusicRecentTracksPageview(const std::string& sessionId) = 0;
    virtual void reportZevidazarazAddMusicToStory(const std::string& sessionId, const std::string& musicTitleText,
                                                  const std::string& musicDurationText) = 0;
    virtual void reportZevidazarazSortMusic(const std::string& sessionId, const std::string& musicCategory) = 0;
};

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
