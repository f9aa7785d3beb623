// AnalyticsMsgBusProxy: the analytics client of one user-facing component.
// Turns usage reports into analytics events (AnalyticsEvent's compact JSON
// in the "payload" of PVMsgAnalyticsEvent on "kavro/analytics/command/event"),
// hands on payload texts and camera bytes, asks the analytics service to
// quit, and listens to the service's status on
// "kavro/analytics/status/status".
//
// Lifetime: built over the owner's bus, which it joins at the end of its
// constructor (init); the owner's bus connects later. The destructor leaves
// the bus and stops the event thread. The status callback is the owner's,
// never null, and must outlive the client.
//
// Threading: report operations, reportAnalytic, reportCameraAnalytics and
// quitAnalytics run on the caller's thread (the bus client's publish
// operations are safe from any thread); quitAnalytics and the reports that
// wait block it up to 5000 ms. onConnect runs on the bus's network thread,
// onMessageReceipt and the callback's onStatusMessage on the client's event
// thread. Every user setting is ignored: every report is published.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavro/analytics/AnalyticsAttribute.h"
#include "kavro/analytics/AnalyticsEvent.h"
#include "kavro/analytics/AnalyticsInterface.h"
#include "kavro/messages/analytics/AnalyticsMessages.h"
#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/msgbus/PVMsgBusClient.h"

namespace Kavro {
namespace Analytics {
namespace Desktop {

class AnalyticsMsgBusProxy : public PVMsgBusClient, public AnalyticsInterface {
public:
    // The waited requests' bound.
    static constexpr int kReplyTimeoutMs = 5000;

    AnalyticsMsgBusProxy(PVMsgBus* bus, const std::string& clientName, AnalyticsServiceCallbackInterface* callback);
    ~AnalyticsMsgBusProxy() override;

    virtual void quitAnalytics() override;
    virtual void reportAnalyticEvent(const std::string& category, const std::string& type,
                                     const AnalyticsAttributeList* attributes) override;
    virtual void reportAnalyticSequenceEvent(const std::string& category, const std::string& type,
                                             const std::string& sessionId, const AnalyticsAttributeList* attributes,
                                             bool wait) override;
    virtual void reportAnalytic(const std::string& payload) override;
    virtual std::string getUuid() override;

    // The report catalogue, each a fixed event (the interface's comment
    // says what every operation sends); those not in AnalyticsInterface are
    // this class's own.
    virtual void reportMontaraNewInstall(const std::string& ignored) override;
    virtual void reportMontaraReinstall(const std::string& ignored) override;
    virtual void reportTkaNewInstall(const std::string& ignored) override;
    virtual void reportTkaReinstall(const std::string& ignored) override;
    virtual void reportOpenGLFailAnalytics(const std::string& errorText) override;
    virtual void reportPlayerRunMode(const std::string& playbackMode) override;
    virtual void reportSoftwareUpdatePrompt(const std::string& actionOriginId, const std::string& sessionId,
                                            const std::string& currentVersionId,
                                            const std::string& newVersionId) override;
    virtual void reportSoftwareUpdateStart(const std::string& actionOriginId, const std::string& sessionId,
                                           const std::string& currentVersionId,
                                           const std::string& newVersionId) override;
    virtual void reportSoftwareUpdateCancelStart(const std::string& actionOriginId,
                                                 const std::string& sessionId) override;
    virtual void reportSoftwareUpdateCancelSuccess(const std::string& actionOriginId,
                                                   const std::string& sessionId) override;
    virtual void reportSoftwareUpdateCancelFail(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportSoftwareUpdateSuccess(const std::string& sessionId) override;
    virtual void reportSoftwareUpdateFail(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportFirmwareUpdatePrompt(const std::string& currentFirmwareVersionId,
                                            const std::string& newFirmwareVersionId,
                                            const std::string& deviceType) override;
    virtual void reportFirmwareUpdateStart(const std::string& sessionId, const std::string& actionOriginId,
                                           const std::string& currentFirmwareVersionId,
                                           const std::string& newFirmwareVersionId,
                                           const std::string& deviceType) override;
    virtual void reportFirmwareUpdateCancelStart(const std::string& sessionId, const std::string& actionOriginId,
                                                 const std::string& deviceType) override;
    virtual void reportFirmwareUpdateCancelSuccess(const std::string& sessionId,
                                                   const std::string& deviceType) override;
    virtual void reportFirmwareUpdateCancelFail(const std::string& sessionId, const std::string& errorText,
                                                const std::string& deviceType) override;
    virtual void reportFirmwareUpdateReboot(const std::string& sessionId, const std::string& deviceType) override;
    virtual void reportFirmwareUpdateSuccess(const std::string& sessionId, const std::string& deviceType) override;
    virtual void reportFirmwareUpdateFail(const std::string& sessionId, const std::string& errorText,
                                          const std::string& deviceType) override;
    virtual void reportCameraConnected(const std::string& ignored, const std::string& sessionId,
                                       const std::string& cameraType) override;
    virtual void reportCameraImportStart(const std::string& sessionId) override;
    virtual void reportCameraImportFinish(const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric,
                                          int totalPicturesMetric, int totalVideosMetric, int totalBurstMetric,
                                          int totalTimeLapseMetric, int totalChapterVideoMetric,
                                          int totalLoopingVideoMetric, int totalVantelAudioMetric,
                                          int totalRawPictureMetric, int totalSessionMetric,
                                          uint64_t previousFileSizeBytesMetric, int totalPreviousMetric) override;
    virtual void reportCameraImportError(const std::string& sessionId, const std::string& errorText) override;
    // A camera's own analytics bytes (length of them at data).
    virtual void reportCameraAnalytics(const std::string& serialNumber, const uint8_t* data, int length) override;
    virtual void reportCreateAccountCreateStart(const std::string& sessionId, const std::string& actionOriginId,
                                                const std::string& accountType) override;
    virtual void reportCreateAccountFinish(const std::string& sessionId, const std::string& errorText,
                                           const std::string& accountType) override;
    virtual void reportCreateAccountError(const std::string& sessionId, const std::string& errorText,
                                          const std::string& accountType) override;
    virtual void reportLogInStart(const std::string& sessionId, const std::string& actionOriginId,
                                  const std::string& accountType) override;
    virtual void reportLogInFinish(const std::string& sessionId, const std::string& errorText,
                                   const std::string& accountType) override;
    virtual void reportLogInError(const std::string& sessionId, const std::string& errorText,
                                  const std::string& accountType) override;
    virtual void reportLogInVerifyExpired(const std::string& errorText) override;
    virtual void reportLogInSkipped(const std::string& actionOriginId) override;
    virtual void reportForgotPassword(const std::string& sessionId) override;
    virtual void reportLogOutStart(const std::string& sessionId, const std::string& actionOriginId,
                                   const std::string& accountType) override;
    virtual void reportLogOutFinish(const std::string& sessionId, const std::string& errorText,
                                    const std::string& accountType) override;
    virtual void reportLogOutError(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportLogInShowPage(const std::string& sessionId) override;
    virtual void reportCreateAccountShowPage(const std::string& sessionId) override;
    virtual void reportLogInVerificationPrompt() override;
    virtual void reportResendVerificationEmail() override;
    virtual void reportApplicationStart(const std::string& sessionId) override;
    virtual void reportApplicationFinish(const std::string& sessionId) override;
    virtual void reportApplicationForeground(const std::string& sessionId) override;
    virtual void reportApplicationBackground(const std::string& sessionId) override;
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
        uint64_t totalChapterVideoHighlightMediaObjectCloudMetric) override;
    virtual void reportHalvaneAddFolderStart(const std::string& sessionId, const std::string& driveType) override;
    virtual void reportHalvaneAddFolderFinish(const std::string& sessionId, const std::string& driveType) override;
    virtual void reportHalvaneAddFolderError(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportHalvaneReIndexFolderStart(const std::string& sessionId, const std::string& driveType) override;
    virtual void reportHalvaneReIndexFolderFinish(
        const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric, uint64_t targetDriveCapacityBytesMetric,
        uint64_t targetDriveFreeBytesMetric, uint64_t totalNonKavroSkippedMetric, uint64_t totalErrorMetric,
        uint64_t totalVideosMetric, uint64_t totalVideosThumbnailsMetric, uint64_t totalVideosThumbnailsErrorMetric,
        uint64_t totalPicturesMetric, uint64_t totalPicturesThumbnailsMetric, uint64_t totalBurstImagesMetric,
        uint64_t totalBurstMetric, uint64_t totalBurstThumbnailErrorMetric, uint64_t totalTimeLapseImagesMetric,
        uint64_t totalTimeLapseMetric, uint64_t totalTimeLapseThumbnailErrorMetric) override;
    virtual void reportHalvaneExistingListStart(const std::string& sessionId) override;
    virtual void reportHalvaneExistingListEnd(const std::string& sessionId, uint64_t totalFileMetric) override;
    virtual void reportHalvaneDeletePassEnd(const std::string& sessionId, uint64_t totalVideosMetric,
                                            uint64_t totalPicturesMetric) override;
    virtual void reportHalvaneScanStart(const std::string& sessionId) override;
    virtual void reportHalvaneScanEnd(const std::string& sessionId, uint64_t totalFileMetric) override;
    virtual void reportHalvanePruneEnd(const std::string& sessionId, uint64_t totalFileMetric) override;
    virtual void reportHalvaneIndexFolderStart(const std::string& sessionId, const std::string& driveType) override;
    virtual void reportHalvaneIndexFolderFinish(
        const std::string& sessionId, uint64_t sourceFilesSizeBytesMetric, uint64_t targetDriveCapacityBytesMetric,
        uint64_t targetDriveFreeBytesMetric, uint64_t totalNonKavroSkippedMetric, uint64_t totalErrorMetric,
        uint64_t totalVideosMetric, uint64_t totalVideosThumbnailsMetric, uint64_t totalVideosThumbnailsErrorMetric,
        uint64_t totalPicturesMetric, uint64_t totalPicturesThumbnailsErrorMetric, uint64_t totalBurstImagesMetric,
        uint64_t totalBurstMetric, uint64_t totalBurstThumbnailErrorMetric, uint64_t totalTimeLapseImagesMetric,
        uint64_t totalTimeLapseMetric, uint64_t totalTimeLapseThumbnailErrorMetric, uint64_t totalChapterVideoMetric,
        uint64_t totalLoopingVideoMetric, uint64_t totalVantelAudioMetric, uint64_t totalRawPictureMetric,
        uint64_t totalSessionMetric) override;
    virtual void reportHalvaneIndexExistingListStart(const std::string& sessionId) override;
    virtual void reportHalvaneIndexExistingListEnd(const std::string& sessionId, uint64_t totalFileMetric) override;
    virtual void reportHalvaneIndexDeletePassEnd(const std::string& sessionId, uint64_t totalVideosMetric,
                                                 uint64_t totalPicturesMetric) override;
    virtual void reportHalvaneIndexScanStart(const std::string& sessionId) override;
    virtual void reportHalvaneIndexScanEnd(const std::string& sessionId, uint64_t totalFileMetric) override;
    virtual void reportHalvaneIndexPruneEnd(const std::string& sessionId, uint64_t totalFileMetric) override;
    virtual void reportHalvaneRemoveFolderStart(const std::string& sessionId, const std::string& driveType) override;
    virtual void reportHalvaneRemoveFolderFinish(const std::string& sessionId) override;
    virtual void reportHalvaneRemoveFolderError(const std::string& sessionId) override;
    virtual void reportHalvaneOpenInDirectory(const std::string& actionOriginId) override;
    virtual void reportHalvaneShareStart(const std::string& actionOriginId, const std::string& sessionId,
                                         const std::string& mediaId, int shareKind, int totalPicturesMetric,
                                         int totalVideosMetric, int totalTimeLapseMetric, int totalBurstMetric,
                                         int totalChapterVideoMetric, int totalLoopingVideoMetric, int totalClipsMetric,
                                         int totalEditsMetric, int totalExportsMetric, int totalExtractsMetric,
                                         uint64_t totalUploadSizeBytesMetric, bool telemetryEnabledFlag) override;
    virtual void reportHalvaneShareFinish(const std::string& sessionId, const std::string& mediaId, int shareKind,
                                          int totalPicturesMetric, int totalVideosMetric, int totalTimeLapseMetric,
                                          int totalBurstMetric, int totalChapterVideoMetric,
                                          int totalLoopingVideoMetric, int totalClipsMetric, int totalEditsMetric,
                                          int totalExportsMetric, int totalExtractsMetric,
                                          uint64_t totalUploadSizeBytesMetric, bool telemetryEnabledFlag) override;
    virtual void reportHalvaneShareFail(const std::string& sessionId, const std::string& mediaId, int shareKind,
                                        const std::string& errorText) override;
    virtual void reportHalvaneDownloadCloudContentClick(const std::string& sessionId, uint64_t totalPicturesMetric,
                                                        uint64_t totalVideosMetric, uint64_t totalTimeLapseMetric,
                                                        uint64_t totalBurstMetric, const std::string& actionOriginId);
    virtual void reportMediaDeleteStartFinish(bool start, const std::string& actionOriginId,
                                              uint64_t totalPicturesMetric, uint64_t totalVideosMetric,
                                              uint64_t totalTimeLapseMetric, uint64_t totalBurstMetric,
                                              uint64_t totalChapterVideoMetric, uint64_t totalLoopingVideoMetric,
                                              uint64_t totalCloudPicturesMetric, uint64_t totalCloudVideosMetric,
                                              uint64_t totalCloudTimeLapseMetric, uint64_t totalCloudBurstMetric,
                                              uint64_t totalCloudChapterVideoMetric,
                                              uint64_t totalCloudLoopingVideoMetric);
    virtual void reportSettingsSelectionAutoLaunchAppOnCamerasConnect(const std::string& actionOriginId,
                                                                      bool useKavroAppFlag) override;
    virtual void reportSettingsSelectionAutoImportMediaOnCamerasConnect(const std::string& actionOriginId,
                                                                        bool autoImportFlag) override;
    virtual void reportSettingsSelectionAutoDeleteMediaFromCamerasAfterImport(const std::string& actionOriginId,
                                                                              bool autoDeleteAfterImportFlag) override;
    virtual void reportSettingsSelectionAutoLaunchMontaraAfterImport(const std::string& actionOriginId,
                                                                     bool useKavroAppFlag) override;
    virtual void reportSettingsSelectionImportFolderLocation(const std::string& actionOriginId,
                                                             const std::string& importFolderPathText) override;
    virtual void reportSettingsSelectionAutoSyncDateTimeWithLocalComputer(const std::string& actionOriginId,
                                                                          bool autoSyncCameraTimeFlag) override;
    virtual void reportSettingsAutoUploadCloud(bool allowFlag);
    virtual void reportSettingsAllowTrasferBattery(bool allowFlag);
    virtual void reportSettingsAutoDownload(bool autoDownloadFlag);
    virtual void reportSettingsAutoImport(bool autoImportFlag);
    virtual void reportSettingsAutoDeleteAfterImport(bool autoDeleteAfterImportFlag);
    virtual void reportSettingsAutoPlay(bool autoPlayFlag);
    virtual void reportSettingsTelemetry(bool allowFlag, const std::string& measurementUnit) override;
    virtual void reportImportStart(const std::string& sessionId, const std::string& actionOriginId) override;
    virtual void reportImportError(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportImportCancelStart(const std::string& sessionId, const std::string& actionOriginId) override;
    virtual void reportImportCancelFinish(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportImportCancelError(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportImportFinish(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportMontaraSessionStart(const std::string& actionOriginId, const std::string& ignored,
                                           const std::string& osType) override;
    virtual void reportMontaraSessionFinish(const std::string& actionOriginId, const std::string& ignored,
                                            const std::string& osType) override;
    virtual void reportOpenInMontaraStart(const std::string& actionOriginId, const std::string& sessionId,
                                          int totalMediaObjectMetric) override;
    virtual void reportOpenInMontaraEnd(const std::string& sessionId) override;
    virtual void reportPlayerAddSpotmark(const std::string& sessionId) override;
    virtual void reportPlayerViewStart(const std::string& sessionId, const std::string& mediaId,
                                       const std::string& actionOriginId, const std::string& downloadState,
                                       const std::string& mediaResolutionText) override;
    virtual void reportPlayerViewFinish(const std::string& sessionId, const std::string& mediaId,
                                        const std::string& settingState, const std::string& telemetryEnabledFlag,
                                        const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                        const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                        const std::string& kavroStatBox, const std::string& kavroLogo,
                                        const std::string& mediaResolutionText) override;
    virtual void reportPlayerClipStart(const std::string& sessionId, const std::string& mediaId,
                                       const std::string& mediaType, const std::string& mediaResolutionText,
                                       const std::string& mediaDimensionsText, const std::string& videoDurationText,
                                       const std::string& errorText) override;
    virtual void reportPlayerClipFinish(const std::string& sessionId, const std::string& mediaId,
                                        const std::string& videoDurationText, const std::string& telemetryEnabledFlag,
                                        const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                        const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                        const std::string& kavroStatBox, const std::string& kavroLogo,
                                        const std::string& errorText) override;
    virtual void reportPlayerClipCancel(const std::string& sessionId) override;
    virtual void reportPlayerDeleteMediaFromBurstStart(
        const std::string& sessionId, const std::string& mediaType, const std::string& burstSelectionType,
        const std::string& videoType, const std::string& videoDurationText, const std::string& mediaResolutionText,
        const std::string& mediaDimensionsText, const std::string& framePerSecondText, const std::string& bitRateText,
        int preDeleteFileCountMetric, int postDeleteFileCountMetric) override;
    virtual void reportPlayerDeleteMediaFromBurstFinish(const std::string& sessionId) override;
    virtual void reportPlayerDeleteMediaFromTimelapseStart(
        const std::string& sessionId, const std::string& mediaType, const std::string& burstSelectionType,
        const std::string& videoType, const std::string& videoDurationText, const std::string& mediaResolutionText,
        const std::string& mediaDimensionsText, const std::string& framePerSecondText, const std::string& bitRateText,
        int preDeleteFileCountMetric, int postDeleteFileCountMetric) override;
    virtual void reportPlayerDeleteMediaFromTimeLapseFinish(const std::string& sessionId) override;
    virtual void reportPlayerSaveContentStart(
        const std::string& sessionId, const std::string& mediaId, const std::string& mediaType,
        const std::string& burstSelectionType, const std::string& videoType, const std::string& videoDurationText,
        const std::string& mediaResolutionText, const std::string& mediaDimensionsText,
        const std::string& framePerSecondText, const std::string& bitRateText, uint64_t fileSizeBytesMetric,
        int totalSpotmarkCountMetric, const std::string& telemetryEnabledFlag, const std::string& kavroSpeedometer,
        const std::string& kavroGplot, const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
        const std::string& kavroStatBox, const std::string& kavroLogo) override;
    virtual void reportPlayerSaveContentFinish(const std::string& sessionId, const std::string& mediaId,
                                               const std::string& telemetryEnabledFlag,
                                               const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                               const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                               const std::string& kavroStatBox, const std::string& kavroLogo) override;
    virtual void reportPlayerExtractPhotoStart(const std::string& sessionId, const std::string& mediaId,
                                               const std::string& mediaType, const std::string& mediaResolutionText,
                                               const std::string& mediaDimensionsText) override;
    virtual void reportPlayerExtractPhotoFinish(const std::string& sessionId, const std::string& mediaId,
                                                const std::string& telemetryEnabledFlag,
                                                const std::string& kavroSpeedometer, const std::string& kavroGplot,
                                                const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
                                                const std::string& kavroStatBox, const std::string& kavroLogo) override;
    virtual void reportPlayerExtractPhotoCancel(const std::string& sessionId) override;
    virtual void reportPlayerRotateMedia(const std::string& sessionId, const std::string& mediaType) override;
    virtual void reportPlayerTelemetryButtonVisible(const std::string& visibleFlag) override;
    virtual void reportPlayerTelemetryGaugesModalOpen(const std::string& sessionId) override;
    virtual void reportPlayerTelemetryGaugesModalClosed(
        const std::string& sessionId, const std::string& telemetryEnabledFlag, const std::string& kavroSpeedometer,
        const std::string& kavroGplot, const std::string& kavroSpeedChart, const std::string& smallWhiteMap,
        const std::string& kavroStatBox, const std::string& kavroLogo) override;
    virtual void reportZevidazarazOpenStart(const std::string& actionOriginId, const std::string& sessionId,
                                            bool autoImportFlag) override;
    virtual void reportZevidazarazOpenFinish(
        const std::string& sessionId, int filesAddedCountMetric, uint64_t filesAddedTotalBytesMetric,
        int filesAddedAverageDurationMetric, int filesAddedMaxDurationMetric, int filesAddedMinDurationMetric,
        int filesAddedTotalDurationMetric, uint64_t filesAddedMaxBytesMetric, uint64_t filesAddedMinBytesMetric,
        int totalPicturesMetric, int totalVideosMetric, int totalBurstMetric, int totalVideoTimeLapseMetric,
        int totalTimeLapseMetric, int totalChapterVideoMetric, int totalLoopingVideoMetric, int totalClipsMetric,
        int totalEditsMetric, int totalExportsMetric, int totalExtractsMetric, const std::string& errorText) override;
    virtual void reportZevidazarazExitStart(const std::string& sessionId) override;
    virtual void reportZevidazarazExitFinish(const std::string& sessionId, bool promptSelectionText) override;
    virtual void reportZevidazarazSaveStart(const std::string& sessionId, const std::string& outroUsed) override;
    virtual void reportOpenInHalvane(const std::string& actionOriginId, const std::string& sessionId) override;
    virtual void reportZevidazarazSaveSourceFileDetails(const std::string& sessionId, const std::string& mediaId,
                                                        const std::string& mediaResolutionText,
                                                        const std::string& videoDurationText,
                                                        uint64_t fileSizeBytesMetric,
                                                        const std::string& framePerSecondText, int momentsCountMetric,
                                                        const std::string& mediaType) override;
    virtual void reportZevidazarazSaveFinish(const std::string& sessionId, const std::string& mediaResolutionText,
                                             const std::string& mediaDimensionsText,
                                             const std::string& videoDurationText,
                                             const std::string& framePerSecondText, const std::string& musicTitleText,
                                             const std::string& musicDurationText, int momentsCountMetric,
                                             uint64_t fileSizeBytesMetric, const std::string& outroUsed) override;
    virtual void reportZevidazarazSaveError(const std::string& sessionId, const std::string& errorText) override;
    virtual void reportZevidazarazPreview(const std::string& actionOriginId, const std::string& musicTitleText,
                                          const std::string& musicDurationText,
                                          const std::string& musicPercentagePlayedMetric,
                                          int momentsCountMetric) override;
    virtual void reportMusicServiceSongDownloadStart(const std::string& sessionId, int downloadId,
                                                     const std::string& musicTitleText,
                                                     const std::string& musicDurationText,
                                                     const std::string& errorText) override;
    virtual void reportMusicServiceSongDownloadFinish(const std::string& sessionId, int downloadId,
                                                      const std::string& musicTitleText,
                                                      const std::string& musicDurationText, int filesAddedCountMetric,
                                                      const std::string& errorText) override;
    virtual void reportZevidazarazMusicAllTracksPageview(const std::string& sessionId) override;
    virtual void reportZevidazarazMusicRecentTracksPageview(const std::string& sessionId) override;
    virtual void reportZevidazarazAddMusicToStory(const std::string& sessionId, const std::string& musicTitleText,
                                                  const std::string& musicDurationText) override;
    virtual void reportZevidazarazSortMusic(const std::string& sessionId, const std::string& musicCategory) override;
    virtual void reportMenuOnlineSupportClick();
    virtual void reportMenuSendFeedbackClick();
    virtual void reportMenuShowAvailableMedia(bool flag);
    virtual void reportMenuHideCloudMedia(bool flag);

    // What halvaneOpenFinish is handed: the client to report through (not
    // owned), the session, and the media records (owned by the record).
    struct HalvaneOpenFinishRecord {
        AnalyticsInterface* client = nullptr;
        std::string sessionId;
        std::unique_ptr<std::vector<std::unique_ptr<PVMessageBus::PVSerializableMedia>>> media;
    };
    // Takes record over: counts its media (a photo's subtype "still" a
    // picture, "burst" a burst, "timelapse" a time lapse; another type's
    // subtype "video" a video; an empty type nothing), reports them as
    // "media_library" / "open_finish" in the record's session, and frees the
    // record with all it holds. A null record, or one without a client or
    // media list, reports nothing. The first argument is not used.
    // Returns: 0.
    static int halvaneOpenFinish(void* ignored, HalvaneOpenFinishRecord* record);

    // Subscribes the status topic (QoS 2), whatever the result.
    void onConnect(int result) override;
    void onDisconnect(int reason) override;
    void onPublish(int mid) override;
    // Reads the analytics status; every other topic is ignored.
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

    // Puts the event's payload (the record's JSON) into message and publishes
    // it: with wait through a waited request (its reply released unread),
    // else not retained with QoS 2.
    void publishEvent(PVMessageBus::TKA::PVMsgAnalyticsEvent& message, AnalyticsEvent& record, bool wait);

    // The uuid of the latest status message read (empty at first and after
    // one without a uuid).
    std::string getStatusUuid() const;

    // Attribute lists; they use no client state.
    static void AppendAttribute(AnalyticsAttributeList& list, const std::string& name, const std::string& value,
                                int type);
    // "true" or "false".
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, bool value);
    // Decimal digits.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, int value);
    // Fixed notation with six decimals, whatever the process's locale.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, double value);
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, const std::string& value);
    // A literal is a text, not a flag.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, const char* value);
    // Decimal digits of an unsigned 64-bit count.
    static void AppendAttributeValue(AnalyticsAttributeList& list, const std::string& name, uint64_t value);
    // Adds one record entry per attribute, in list order, name and value
    // lower-cased, by type: bool ("true" in any case is true), double and
    // unsigned count (as a double), int, string (cut at its first NUL); an
    // unknown type adds nothing. Nothing for a null list.
    static void parseEventAttributes(const AnalyticsAttributeList* list, AnalyticsTPSEntry& record);

private:
    void reportEvent(const char* caller, const std::string& category, const std::string& type,
                     const std::string& sessionId, const AnalyticsAttributeList* attributes, bool wait);

    AnalyticsServiceCallbackInterface* mCallback;  // the owner's
    mutable std::mutex mStatusMutex;
    std::string mStatusUuid;  // guarded by mStatusMutex; written on the event thread only
};

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
