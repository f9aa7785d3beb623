#include "kavro/playerplugin/KavroEditQtGlobalStatics.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "kavro/fileutils/KavroFileManager.h"
#include "kavro/render/SXMediaPlayerRendererAudible.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/retiming/SXMediaPlayerPixelGenerator.h"

using namespace SXMediaPlayerError;

namespace {

// Set by the first set-up that succeeded in this process.
std::atomic<bool> gTelemetrySetUp{false};

// The folder of the running program, as UTF-8.
std::string ApplicationFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

KavroFileURIRef Child(const KavroFileURIRef& folder, const char* name) {
    return folder ? folder->KavroFileURIByAppendingPathComponent(name) : nullptr;
}

}  // namespace

KavroEditQtGlobalStatics::KavroEditQtGlobalStatics(QWebFrame* frame)
    : KavroJSInteropQt(frame, "KavroEditGlobalStatics") {}

KavroEditQtGlobalStatics::~KavroEditQtGlobalStatics() {
    SXMediaPlayerRendererVisual::ReleaseStatics();
}

bool KavroEditQtGlobalStatics::StaticsAcquired() {
    return acquired_;
}

bool KavroEditQtGlobalStatics::AcquireStatics(int pipeline) {
    if (acquired_)
        return false;
    SXMediaPlayerRendererVisual::SetPipelineAffinity(static_cast<SXMediaPlayerEnums::PipelineAffinity>(pipeline));
    if (SXMediaPlayerRendererVisual::AcquireStatics() != ERROR_OKAY ||
        SXMediaPlayerRendererAudible::AcquireStatics() != ERROR_OKAY)
        return false;
    if (SXMediaPlayerPixelGeneratorOpticalFlow::InitializeKronosLibrary(ApplicationFolder()) != ERROR_OKAY)
        return false;
    KavroFileURIRef install = KavroFileManager::CreateFileManager()->InstallDirectoryFor(1);
    if (!install)
        return false;
    if (SXMediaPlayerRendererVisual::InitializeTelemetryRenderEngine(install->Path()) != ERROR_OKAY)
        return false;
    acquired_ = true;
    return true;
}

bool KavroEditQtGlobalStatics::SetupTelemetry() {
    if (gTelemetrySetUp)
        return true;
    std::unique_ptr<KavroFileManager> files = KavroFileManager::CreateFileManager();
    KavroFileURIRef install = files->InstallDirectoryFor(1);
    if (!install)
        return true;
    KavroFileURIRef telemetry = Child(files->AppDataLocalDirectory(), "telemetry");
    KavroFileURIRef templates = Child(telemetry, "Templates");
    KavroFileURIRef profiles = Child(telemetry, "DataProfiles");
    KavroFileURIRef settings = Child(telemetry, "Settings/");
    KavroFileURIRef profile = Child(profiles, "KavroGPS5.xml");
    KavroFileURIRef dataTypes = Child(settings, "DataTypes.xml");
    KavroFileURIRef defaultTemplate = Child(templates, "KavroSpeedoMapAndElevation");
    if (!telemetry || !templates || !profiles || !settings || !profile || !dataTypes || !defaultTemplate)
        return false;
    for (const KavroFileURIRef& folder : {telemetry, settings, profiles}) {
        bool isFolder = false;
        if (!(files->Exists(folder, &isFolder) && isFolder) && !files->CreateDirectoryAt(folder))
            return false;
    }
    bool isFolder = false;
    if (files->Exists(profile, &isFolder) && !isFolder)
        files->RemoveItem(profile);
    KavroFileURIRef installTemplates = Child(install, "Templates");
    KavroFileURIRef installDataTypes = Child(Child(install, "Settings/"), "DataTypes.xml");
    KavroFileURIRef installProfile = Child(Child(install, "DataProfiles"), "KavroGPS5.xml");
    if (!installTemplates || !installDataTypes || !installProfile)
        return false;
    // CopyItem never replaces: only what is missing is copied, but the
    // profile was removed above and so is refreshed.
    files->CopyItem(installTemplates, templates);
    files->CopyItem(installDataTypes, dataTypes);
    files->CopyItem(installProfile, profile);
    gTelemetrySetUp = true;
    return true;
}
