// The telemetry engine's process-wide settings: the data folder and the
// folders and files below it, the paths of the external tools, and the user
// settings kept in "Settings/Settings.xml" under the data folder.
//
// One instance, made on first use and never destroyed. No lock: the engine's
// start-up sets the folders on one thread; afterwards they are only read.
#pragma once

#include <string>

namespace Kinetra {

// The user folders the defaults name (plain relative names).
extern const std::string myDocumentsFolder;
extern const std::string myVideosFolder;

namespace Settings {

class ApplicationSettings {
public:
    static const std::string SETTINGS_BASE_DIR_NAME;
    static const std::string TEMPLATE_BASE_DIR_NAME;
    static const std::string FONT_BASE_DIR_NAME;
    static const std::string APP_SETTINGS_FILENAME;
    static const std::string DATA_TYPES_FILENAME;
    static const std::string CUSTOM_DATA_TYPES_FILENAME;
    static const std::string PROJECT_BASE_DIR_NAME;
    static const std::string XDATA_RELATIVE_PATH;
    static const std::string FFMPEG_RELATIVE_PATH;
    static const std::string FFPROBE_RELATIVE_PATH;
    static const std::string FIT2KINETRACSV_RELATIVE_PATH;
    static const std::string PRODUCT_WEB_PAGE;
    static const double DEFAULT_CHASECAM_GPS_DATA_OFFSET;
    static const std::string SETTINGS_NODE_NAME;
    static const std::string VERSION_ATTRIBUTE_NAME;
    static const std::string PROJECTS_DIR_NODE_NAME;
    static const std::string VIDEO_EXPORT_DIR_NODE_NAME;
    static const std::string DEBUG_SETTINGS_NODE_NAME;
    static const std::string DEBUG_SETTINGS_WRITE_GRAPH_FILES_ATTRIBUTE_NAME;
    static const std::string CHASECAM_GPS_DATA_OFFSET_ATTRIBUTE_NAME;

    // Returns: the one instance, made with the initial values on first use.
    static ApplicationSettings& getSingleton();

    // Stores the absolute form of the path, and the templates and fonts
    // folders below it.
    void setDataDirectory(const std::string& path);
    const std::string& getDataDirectory() const { return dataDirectory_; }
    const std::string& getTemplatesDir() const { return templatesDirectory_; }
    void setTemplatesDir(const std::string& path) { templatesDirectory_ = path; }
    const std::string& getFontsDir() const { return fontsDirectory_; }
    void setFontsDir(const std::string& path) { fontsDirectory_ = path; }
    // Returns: data folder + "Settings".
    std::string getSettingsDir() const;
    // Returns: data folder + "Settings/DataTypes.xml".
    std::string getDataTypesFilename() const;
    // Returns: data folder + "Settings/CustomDataTypes.xml".
    std::string getCustomDataTypesFilename() const;

    // Stores the path unchanged and the four tool paths below it.
    void setApplicationDirectory(const std::string& path);
    const std::string& getApplicationDirectory() const { return applicationDirectory_; }
    const std::string& getXDataPath() const { return xdataPath_; }
    const std::string& getFFMpegPath() const { return ffmpegPath_; }
    const std::string& getFFProbePath() const { return ffprobePath_; }
    const std::string& getFIT2KinetraCSVPath() const { return fitConverterPath_; }

    const std::string& getProjectsDir() const { return projectsDirectory_; }
    void setProjectsDir(const std::string& path) { projectsDirectory_ = path; }
    const std::string& getVideoExportDir() const { return videoExportDirectory_; }
    void setVideoExportDir(const std::string& path) { videoExportDirectory_ = path; }
    bool getDebugWriteGraphFiles() const { return debugWriteGraphFiles_; }
    void setDebugWriteGraphFiles(bool flag) { debugWriteGraphFiles_ = flag; }
    double getChaseCamGPSDataOffset() const { return chaseCamGPSDataOffset_; }
    int getVersion() const { return version_; }
    // Returns: the product's web page address.
    const std::string& getProductWebURL() const { return PRODUCT_WEB_PAGE; }

    // The default projects and video export folders and GPS data offset;
    // version and debug flag stay.
    void SetDefaults();
    // Reads the settings file; a missing file gives the defaults silently, a
    // bad one trace lines and the defaults. Never throws.
    void Load();
    // Writes the settings file; a failure gives a trace line. Never throws.
    void Save();

private:
    ApplicationSettings() = default;
    // Reads the file's values; throws on a failure.
    void ReadFile(const std::string& file);

    int version_ = 1;
    std::string applicationDirectory_;
    std::string xdataPath_;
    std::string fitConverterPath_;
    std::string ffmpegPath_;
    std::string ffprobePath_;
    std::string dataDirectory_;
    std::string projectsDirectory_;
    std::string videoExportDirectory_;
    std::string templatesDirectory_;
    std::string fontsDirectory_;
    bool debugWriteGraphFiles_ = false;
    double chaseCamGPSDataOffset_ = -0.4;
};

}  // namespace Settings
}  // namespace Kinetra
