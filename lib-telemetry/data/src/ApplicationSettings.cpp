#include "kavro/telemetry_data/ApplicationSettings.h"

#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"
#include "kavro/telemetry_data/XMLTools.h"

#ifndef KINETRA_PRODUCT_WEB_PAGE
#define KINETRA_PRODUCT_WEB_PAGE ""
#endif

namespace Kinetra {

const std::string myDocumentsFolder = "Documents";
const std::string myVideosFolder = "Videos";

namespace Settings {

const std::string ApplicationSettings::SETTINGS_BASE_DIR_NAME = "Settings";
const std::string ApplicationSettings::TEMPLATE_BASE_DIR_NAME = "Templates";
const std::string ApplicationSettings::FONT_BASE_DIR_NAME = "Fonts";
const std::string ApplicationSettings::APP_SETTINGS_FILENAME = "Settings/Settings.xml";
const std::string ApplicationSettings::DATA_TYPES_FILENAME = "Settings/DataTypes.xml";
const std::string ApplicationSettings::CUSTOM_DATA_TYPES_FILENAME = "Settings/CustomDataTypes.xml";
const std::string ApplicationSettings::PROJECT_BASE_DIR_NAME = "Kinetra Projects";
const std::string ApplicationSettings::XDATA_RELATIVE_PATH = "xdata/xdata.exe";
const std::string ApplicationSettings::FFMPEG_RELATIVE_PATH = "ffmpeg.exe";
const std::string ApplicationSettings::FFPROBE_RELATIVE_PATH = "ffprobe.exe";
const std::string ApplicationSettings::FIT2KINETRACSV_RELATIVE_PATH = "FIT2KinetraCSV.exe";
const std::string ApplicationSettings::PRODUCT_WEB_PAGE = KINETRA_PRODUCT_WEB_PAGE;
const double ApplicationSettings::DEFAULT_CHASECAM_GPS_DATA_OFFSET = -0.4;
const std::string ApplicationSettings::SETTINGS_NODE_NAME = "Settings";
const std::string ApplicationSettings::VERSION_ATTRIBUTE_NAME = "version";
const std::string ApplicationSettings::PROJECTS_DIR_NODE_NAME = "ProjectsDir";
const std::string ApplicationSettings::VIDEO_EXPORT_DIR_NODE_NAME = "VideoExportDir";
const std::string ApplicationSettings::DEBUG_SETTINGS_NODE_NAME = "DebugSettings";
const std::string ApplicationSettings::DEBUG_SETTINGS_WRITE_GRAPH_FILES_ATTRIBUTE_NAME = "DebugWriteGraphFiles";
const std::string ApplicationSettings::CHASECAM_GPS_DATA_OFFSET_ATTRIBUTE_NAME = "chaseCamGPSDataOffset";

namespace {

std::string DefaultProjectsDir() {
    return Path::Combine(myDocumentsFolder, ApplicationSettings::PROJECT_BASE_DIR_NAME);
}

}  // namespace

ApplicationSettings& ApplicationSettings::getSingleton() {
    // Never destroyed: the engine may read it until the process ends.
    static ApplicationSettings* const instance = new ApplicationSettings();
    return *instance;
}

void ApplicationSettings::setDataDirectory(const std::string& path) {
    dataDirectory_ = FileInfo(path).getFullName();
    templatesDirectory_ = Path::Combine(dataDirectory_, TEMPLATE_BASE_DIR_NAME);
    fontsDirectory_ = Path::Combine(dataDirectory_, FONT_BASE_DIR_NAME);
}

std::string ApplicationSettings::getSettingsDir() const {
    return Path::Combine(dataDirectory_, SETTINGS_BASE_DIR_NAME);
}

std::string ApplicationSettings::getDataTypesFilename() const {
    return Path::Combine(dataDirectory_, DATA_TYPES_FILENAME);
}

std::string ApplicationSettings::getCustomDataTypesFilename() const {
    return Path::Combine(dataDirectory_, CUSTOM_DATA_TYPES_FILENAME);
}

void ApplicationSettings::setApplicationDirectory(const std::string& path) {
    applicationDirectory_ = path;
    xdataPath_ = Path::Combine(path, XDATA_RELATIVE_PATH);
    fitConverterPath_ = Path::Combine(path, FIT2KINETRACSV_RELATIVE_PATH);
    ffmpegPath_ = Path::Combine(path, FFMPEG_RELATIVE_PATH);
    ffprobePath_ = Path::Combine(path, FFPROBE_RELATIVE_PATH);
}

void ApplicationSettings::SetDefaults() {
    projectsDirectory_ = DefaultProjectsDir();
    videoExportDirectory_ = myVideosFolder;
    chaseCamGPSDataOffset_ = DEFAULT_CHASECAM_GPS_DATA_OFFSET;
}

void ApplicationSettings::ReadFile(const std::string& file) {
    XMLTools::Doc doc;
    try {
        doc = XMLTools::LoadXPathDocSafely(file);
    } catch (const std::exception& e) {
        Trace::WriteLine("Error opening settings file '" + FileInfo(file).getFullName() + "': " + e.what());
        throw;
    }
    const auto root = XMLTools::GetRequiredSingleNode(*doc, SETTINGS_NODE_NAME);
    version_ = XMLTools::GetInt32Attribute(*root, VERSION_ATTRIBUTE_NAME, 1);
    projectsDirectory_ = XMLTools::GetStringValue(*root, PROJECTS_DIR_NODE_NAME, DefaultProjectsDir());
    videoExportDirectory_ = XMLTools::GetStringValue(*root, VIDEO_EXPORT_DIR_NODE_NAME, myVideosFolder);
    const auto debug = XMLTools::GetSingleNode(*root, DEBUG_SETTINGS_NODE_NAME);
    debugWriteGraphFiles_ =
        debug ? XMLTools::GetBoolAttribute(*debug, DEBUG_SETTINGS_WRITE_GRAPH_FILES_ATTRIBUTE_NAME, false) : false;
    chaseCamGPSDataOffset_ =
        XMLTools::GetDoubleAttribute(*root, CHASECAM_GPS_DATA_OFFSET_ATTRIBUTE_NAME, DEFAULT_CHASECAM_GPS_DATA_OFFSET);
}

void ApplicationSettings::Load() {
    const std::string file = Path::Combine(dataDirectory_, APP_SETTINGS_FILENAME);
    try {
        if (!File::Exists(file)) {
            SetDefaults();
            return;
        }
        ReadFile(file);
    } catch (const std::exception& e) {
        Trace::WriteLine(std::string("Error restoring application settings: ") + e.what());
        SetDefaults();
    }
}

void ApplicationSettings::Save() {
    const std::string file = Path::Combine(dataDirectory_, APP_SETTINGS_FILENAME);
    std::string failure;
    try {
        auto doc = std::make_shared<pugi::xml_document>();
        const auto root = XMLTools::AddSubNode(doc, *doc, SETTINGS_NODE_NAME);
        XMLTools::AddAttribute<int>(doc, *root, VERSION_ATTRIBUTE_NAME, version_);
        XMLTools::AddNodeText(doc, *XMLTools::AddSubNode(doc, *root, PROJECTS_DIR_NODE_NAME), projectsDirectory_);
        XMLTools::AddNodeText(doc, *XMLTools::AddSubNode(doc, *root, VIDEO_EXPORT_DIR_NODE_NAME),
                              videoExportDirectory_);
        const auto debug = XMLTools::AddSubNode(doc, *root, DEBUG_SETTINGS_NODE_NAME);
        XMLTools::AddAttribute(doc, *debug, DEBUG_SETTINGS_WRITE_GRAPH_FILES_ATTRIBUTE_NAME, debugWriteGraphFiles_);
        XMLTools::AddAttribute<double>(doc, *root, CHASECAM_GPS_DATA_OFFSET_ATTRIBUTE_NAME, chaseCamGPSDataOffset_);
        if (XMLTools::SaveDocSafely(doc, file)) {
            return;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    Trace::WriteLine("Error: writing settings file " + file + (failure.empty() ? "" : " " + failure));
}

}  // namespace Settings
}  // namespace Kinetra
