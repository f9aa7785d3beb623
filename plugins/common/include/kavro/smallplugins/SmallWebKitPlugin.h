// SmallWebKitPlugin: what the small web-kit plug-ins (settings, devices,
// sign-in) share on top of KavroWebView: their fixed description (plug-in
// name, bus client id, command-line option, entry page, resource key), the
// option scan that registers their resource root, the name kept for the
// process, showPlugin as the page's onPluginShow, the answers "{}" and 0 of
// the preference operations, and their bus: connected once at uiReady (the
// concrete plug-in is then told through busConnected) and disconnected at
// cleanup. The concrete plug-in makes its page objects (createServices) on
// bus(), and destroys them before the bus (releaseBus).
//
// Ownership: owns the bus. Threading: GUI thread only.
#pragma once

#include <QtCore/QString>

#include "kavro/pluginshell/KavroWebView.h"
#include "kavro/smallplugins/PluginBus.h"

class SmallWebKitPlugin : public KavroWebView {
    Q_OBJECT
public:
    // Every member is a string literal, kept for the life of the process.
    struct Description {
        const char* name;         // plug-in and window-object name
        const char* busClientId;  // the component on the bus
        const char* option;       // followed by the page folder
        const char* htmlIndex;    // the entry page below the root
        const char* resourceKey;  // such as "qrc-login"
    };

    SmallWebKitPlugin(KavroHost* host, QWidget* parent, const Description& description);
    ~SmallWebKitPlugin() override;

    QString getHtmlIndex() override { return QString::fromUtf8(mDescription.htmlIndex); }
    QString getResourceKey() override { return QString::fromUtf8(mDescription.resourceKey); }

    void setApplicationArguments(int argc, char** argv) override;
    const char* getPluginName() override { return mDescription.name; }
    void showPlugin(const QString& json) override;
    // "{}": a plug-in with a schema overrides it.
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
    // Called by the uiReady that connected the bus.
    virtual void busConnected() {}
    // Destroys the bus; the concrete plug-in's destructor calls it after
    // destroying its page objects.
    void releaseBus() { mBus.reset(); }

private:
    Description mDescription;
    PluginBus mBus;
};
