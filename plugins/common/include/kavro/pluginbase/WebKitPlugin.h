// WebKitPlugin: what every web-kit plug-in (player, storyteller, media
// library, settings, devices, sign-in) shares on top of KavroWebView: its
// fixed description (plug-in name, bus client id, command-line option,
// entry page, resource key, configuration schema), the option scan that
// registers its resource root, the name kept for the process, showPlugin as
// the page's onPluginShow (held until the page is ready), the answers "{}" and 0 of the preference
// operations, and its bus: connected once at uiReady (the concrete plug-in
// is then told through busConnected) and disconnected at cleanup.
//
// A concrete plug-in makes its page objects (createServices) on bus(). Its
// destructor leaves the bus (leaveBus) before it frees them, so that no late
// reply reaches an object already gone, and destroys the bus after them
// (releaseBus). It overrides showPlugin, uiReady or cleanup to add its own
// steps, calling these.
//
// Ownership: owns the bus. Threading: GUI thread only.
#pragma once

#include <QtCore/QString>

#include "kavro/pluginshell/KavroWebView.h"
#include "kavro/pluginbase/PluginBus.h"

class WebKitPlugin : public KavroWebView {
    Q_OBJECT
public:
    // Every member is a string literal, kept for the life of the process.
    struct Description {
        const char* name;         // plug-in and window-object name
        const char* busClientId;  // the component on the bus
        const char* option;       // followed by the page folder
        const char* htmlIndex;    // the entry page below the root
        const char* resourceKey;  // such as "qrc-login"
        // The configuration schema with apostrophes for quotes, as the host
        // normalises it; null for "{}".
        const char* schema = nullptr;
    };

    WebKitPlugin(KavroHost* host, QWidget* parent, const Description& description);
    ~WebKitPlugin() override;

    QString getHtmlIndex() override { return QString::fromUtf8(mDescription.htmlIndex); }
    QString getResourceKey() override { return QString::fromUtf8(mDescription.resourceKey); }

    // Registers the resource key with the root readOptions gives.
    void setApplicationArguments(int argc, char** argv) override;
    const char* getPluginName() override { return mDescription.name; }
    void showPlugin(const QString& json) override;
    void getConfigurationJSONSchema(QString& out) override;
    void getPreferences(QString& out) override;
    int setPreferences(const QString& json) override;
    void uiReady() override;
    void cleanup() override;

    // Null once releaseBus has run.
    PVMsgBus* bus() const { return mBus.get(); }

signals:
    void onPluginShow(const QString& pluginConfigurationJSONStringOut) override;
    void onPluginHide() override;

protected:
    // Reads the plug-in's options. Returns: the resource root, the folder
    // after the first of the plug-in's option (":/" when there is none).
    virtual QString readOptions(int argc, char** argv);
    // Called by the uiReady that connected the bus.
    virtual void busConnected() {}
    // Disconnects the bus when it is connected; the destructor of a plug-in
    // with page objects calls it before freeing them.
    void leaveBus();
    // Destroys the bus; the concrete plug-in's destructor calls it after
    // destroying its page objects.
    void releaseBus() { mBus.reset(); }

private:
    Description mDescription;
    PluginBus mBus;
};
