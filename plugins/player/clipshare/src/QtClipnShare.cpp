#include "kavro/player/clipshare/QtClipnShare.h"

#include <sys/stat.h>

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>
#include <vector>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/json/cJSON.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/player/clipshare/ExportFileTimes.h"
#include "kavro/proxies/PVMediaServiceInterface.h"
#include "kavro/proxies/ShareServiceInterface.h"

using clipshare::ClipShareRequest;
using clipshare::ExportFacts;
using clipshare::ShareObj;

namespace {

const char kStoryOrigin[] = "KavroStoryPreviewModel";
const char kExporterComponent[] = "exporter_worker";

// The last path component of a name the page passed; "." and ".." (and an
// empty last component) give an empty text, so that the default name is
// used and the file stays in its folder.
QString lastComponent(const QString& name) {
    const QString last = name.mid(name.lastIndexOf('/') + 1);
    return last == "." || last == ".." ? QString() : last;
}

QString removeTrailingSeparator(QString path) {
    if (path.endsWith('/') || path.endsWith('\\')) {
        path.chop(1);
    }
    return path;
}

bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

QString fourDigits(int n) {
    return QString::number(n).rightJustified(4, '0');
}

uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

QtClipnShare::QtClipnShare(QWebFrame* frame, PVMsgBus* bus)
    : KavroJSInteropQt(frame, "KavroClipnShare"),
      mWorker(std::make_unique<PVMsgBusClientWorkerManager>(bus, bus != nullptr ? bus->getClientId() : std::string())),
      mAnalytics(nullptr),
      mMedia(nullptr),
      mShare(nullptr) {
    mWorker->init(nullptr, std::string());
}

QtClipnShare::~QtClipnShare() {
    // No status may read the records (or the links) while they go away.
    mWorker->disconnect();
}

void QtClipnShare::SetMediaServiceInterface(PVMediaServiceInterface* media) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMedia = media;
}

void QtClipnShare::SetShareServiceInterface(ShareServiceInterface* share) {
    std::lock_guard<std::mutex> lock(mMutex);
    mShare = share;
}

void QtClipnShare::SetAnalyticsProxy(Kavro::Analytics::Desktop::AnalyticsMsgBusProxy* analytics) {
    std::lock_guard<std::mutex> lock(mMutex);
    mAnalytics = analytics;
}

size_t QtClipnShare::runningJobs() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecords.size();
}

void QtClipnShare::ClipnShare(QString jsonData) {
    ClipShareRequest request = clipshare::readClipShareRequest(jsonData.toStdString());
    const ExportFacts facts = clipshare::readExportFacts(request.record.exportInfo);
    const std::string jobId = mWorker->startJob(kExporterComponent, request.record.exportInfo, "doWork", 50);
    reportSaveStart(request, facts);
    {
        // The record is in place before the job's status topics are
        // subscribed, so that even an immediate status finds it.
        std::lock_guard<std::mutex> lock(mMutex);
        mRecords[jobId] = request.record;
    }
    mWorker->registerCallbacks(jobId, this);
}

void QtClipnShare::reportSaveStart(ClipShareRequest& request, const ExportFacts& facts) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAnalytics == nullptr) {
        return;
    }
    const bool story = request.actionOrigin == kStoryOrigin;
    if (story) {
        for (const auto& s : clipshare::readStorySources(request.record.analyticsInfo)) {
            mAnalytics->reportZevidazarazSaveSourceFileDetails(request.sessionId, s.mediaId, s.resolution, s.duration,
                                                               s.fileSize, s.fps, s.momentCount, s.type);
        }
    }
    if (request.sessionId.empty()) {
        request.sessionId = mAnalytics->getUuid();
        request.record.analyticsInfo = clipshare::withSessionId(request.record.analyticsInfo, request.sessionId);
    }
    const clipshare::Telemetry t = clipshare::readAnalyticsFacts(request.record.analyticsInfo).telemetry;
    const std::string dimensions = clipshare::dimensionsText(facts.width, facts.height);
    if (story) {
        return;
    }
    if (facts.format == "single_jpeg") {
        mAnalytics->reportPlayerSaveContentStart(request.sessionId, request.record.sourceKumi, "photo", "", "", "",
                                                 clipshare::megapixelText(facts.width, facts.height), dimensions, "",
                                                 "", 0, 0, t.enabledFlag, t.speedometer, t.gplot, t.speedChart,
                                                 t.smallWhiteMap, t.statBox, t.logo);
    } else if (facts.format == "mp4") {
        mAnalytics->reportPlayerSaveContentStart(
            request.sessionId, request.record.sourceKumi, "video", "", "video",
            clipshare::durationText(facts.durationSeconds), std::to_string(facts.height) + "p", dimensions,
            clipshare::frameRateText(facts.frameRate, facts.frameScale), clipshare::bitRateText(facts.videoBitRate),
            clipshare::estimatedBytes(facts.durationSeconds, facts.videoBitRate), 0, t.enabledFlag, t.speedometer,
            t.gplot, t.speedChart, t.smallWhiteMap, t.statBox, t.logo);
    }
}

void QtClipnShare::onJobProgress(std::string, double numerator, double denominator) {
    // The worker's figures come as they were sent: a report over nothing,
    // or one that is not a number, says nothing about the progress.
    if (!(denominator > 0) || !std::isfinite(numerator) || !std::isfinite(denominator)) {
        return;
    }
    const double ratio = numerator / denominator * 100;
    if (!std::isfinite(ratio)) {
        return;
    }
    const double p = std::round(ratio);
    const bool completion = numerator == denominator && numerator != mLastNumerator;
    const bool even = std::fmod(p, 2) == 0;
    const bool change = p != mLastPercentage && (even || mLastPercentage - p > 1);
    if (completion || change) {
        emit TranscodeProgress(p, 100);
        mLastPercentage = p;
        mLastNumerator = numerator;
    }
}

void QtClipnShare::onJobStatus(std::string jobId, int status) {
    if (status == 0) {
        ShareObj record;
        ExportFacts facts;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            const auto found = mRecords.find(jobId);
            if (found != mRecords.end()) {
                record = found->second;
            }
            facts = clipshare::readExportFacts(record.exportInfo);
            reportSaveFinish(record, facts);
            mRecords.erase(jobId);
        }
        PVMessageBus::MediaService::PVMsgAddMediaReq add;
        add.SetPath(facts.exportPath);
        if (facts.currentDate) {
            clipshare::stampCurrentDate(facts.exportPath, time(nullptr));
        } else {
            clipshare::copySourceFileTimes(facts.exportPath, record.sourcePath);
            if (!record.sourceKumi.empty()) {
                add.siblingkumi.setVal(record.sourceKumi);
            } else {
                add.SetSiblingPath(record.sourcePath);
            }
        }
        if (clipshare::endsWithMp4(facts.exportPath)) {
            add.SetType("video");
            add.SetSubtype(record.exportSource == "zevidazaraz" ? "edit" : "clip");
        } else {
            add.SetType("photo");
            add.SetSubtype("export");
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (mMedia != nullptr) {
            mMedia->AddMedia(add);
        }
        if (mShare != nullptr && !record.shareInfo.empty()) {
            share(record.shareInfo);
        }
    } else if (status == 1 || status == 3) {
        std::string exportPath;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            const auto found = mRecords.find(jobId);
            const std::string analytics = found != mRecords.end() ? found->second.analyticsInfo : std::string();
            if (found != mRecords.end()) {
                known = true;
                exportPath = clipshare::readExportFacts(found->second.exportInfo).exportPath;
                mRecords.erase(found);
            }
            const clipshare::AnalyticsFacts a = clipshare::readAnalyticsFacts(analytics);
            if (mAnalytics != nullptr && a.hasActionOrigin && a.hasSessionId && a.actionOrigin == kStoryOrigin) {
                mAnalytics->reportZevidazarazSaveError(a.sessionId, std::to_string(status));
            }
        }
        // Only for a job of this object: a status of an old or unknown job
        // names no file the page waits for.
        if (known) {
            emit ExportEnded(QString::fromStdString(exportPath), status);
        }
    }
}

void QtClipnShare::reportSaveFinish(const ShareObj& record, const ExportFacts& facts) {
    if (mAnalytics == nullptr || record.analyticsInfo.empty()) {
        return;
    }
    const clipshare::AnalyticsFacts a = clipshare::readAnalyticsFacts(record.analyticsInfo);
    const clipshare::Telemetry& t = a.telemetry;
    if (a.actionOrigin != kStoryOrigin) {
        mAnalytics->reportPlayerSaveContentFinish(a.sessionId, record.sourceKumi, t.enabledFlag, t.speedometer, t.gplot,
                                                  t.speedChart, t.smallWhiteMap, t.statBox, t.logo);
        return;
    }
    mAnalytics->reportZevidazarazSaveFinish(
        a.sessionId, std::to_string(facts.height) + "P", clipshare::dimensionsText(facts.width, facts.height),
        clipshare::durationText(facts.durationSeconds), clipshare::frameRateText(facts.frameRate, facts.frameScale),
        a.musicTitle, a.musicDuration, a.totalMoments, fileSize(facts.exportPath), a.outroUsed);
}

void QtClipnShare::share(const std::string& shareList) {
    clipshare::ShareRequest request;
    if (clipshare::readShareList(shareList, &request)) {
        mShare->enqueueFileForShare(request.service, request.info, request.title, request.description, request.tags, "",
                                    "", request.level, UploadCallbacks(), 50);
    }
}

void QtClipnShare::CancelExport() {
    std::vector<std::string> jobs;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& r : mRecords) {
            jobs.push_back(r.first);
        }
    }
    for (const auto& job : jobs) {
        mWorker->cancelJob(job);
    }
}

QString QtClipnShare::GetExportFilePath(QString exportsPath, QString fileName, QString inFileExtension) {
    const QString folder = removeTrailingSeparator(exportsPath) + "/" +
                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + "/clips/";
    QDir().mkpath(folder);
    const QString name = lastComponent(fileName);
    const QString prefix = name.isEmpty() ? QStringLiteral("PVExport") : name;
    const QString extension = inFileExtension.isEmpty() ? QStringLiteral(".mp4") : inFileExtension;
    for (int n = 1;; ++n) {
        const QString path = folder + prefix + fourDigits(n) + extension;
        if (!exists(path) || n == 9999999) {
            return path;
        }
    }
}

QString QtClipnShare::GetExportFilePathFromURL(QString url, QString fileName, QString inFileExtension,
                                               QString jsRequestId) {
    const int slash = url.lastIndexOf('/');
    const QString folder = url.left(slash + 1);
    const QString sourceName = url.mid(slash + 1);
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    const QString extension = inFileExtension.isEmpty() ? QStringLiteral(".mp4") : inFileExtension;
    QString base = lastComponent(fileName);
    if (base.isEmpty()) {
        const int dot = sourceName.lastIndexOf('.');
        base = dot < 0 ? sourceName : sourceName.left(dot);
    }
    QString path = folder + base + extension;
    for (int n = 1; exists(path) && n < 9999999; ++n) {
        path = folder + base + "-" + fourDigits(n) + extension;
    }
    emit ExportPathReady(path, jsRequestId);
    return path;
}

void QtClipnShare::GetUnusedFileName(QString requestedPath) {
    const int slash = requestedPath.lastIndexOf('/');
    const QString name = requestedPath.mid(slash + 1);
    const int dot = name.lastIndexOf('.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString folder = removeTrailingSeparator(requestedPath.left(slash + 1));
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    const QString prefix = slash < 0 ? QString() : folder + "/";
    QString file = base + extension;
    for (int n = 1; exists(prefix + file) && n < 9999999; ++n) {
        file = base + "-" + QString::number(n) + extension;
    }
    // The JSON writer's escaping: quotes, backslashes and control characters.
    cJSON* value = cJSON_CreateString(file.toUtf8().constData());
    char* quoted = cJSON_PrintUnformatted(value);
    const QString json = QStringLiteral("{ \"unusedFileName\": ") + QString::fromUtf8(quoted) + QStringLiteral(" }");
    cJSON_free(quoted);
    cJSON_Delete(value);
    emit UnusedFileNameReady(json);
}
