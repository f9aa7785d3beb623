// KavroPlugin: the interface through which the host drives a plug-in, and the
// C entry every plug-in file exports.
//
// The host calls every operation on its GUI thread, in this order for one
// run: setApplicationArguments, loadUi, (busPort written) uiReady, then
// showPlugin/hidePlugin any number of times, cleanup, startShutdown.
// The interface has no virtual destructor: the host never deletes a plug-in
// through it (it destroys the widget from getWidget instead), and the virtual
// table holds exactly the eighteen operations below, in slot order.
#pragma once

#include <QtCore/QString>

#include <map>
#include <memory>

class QWidget;
class KavroFileURIObj;
class KavroHost;

class KavroPlugin {
public:
    // The port of the local message broker; written by the host before uiReady.
    // Until then it holds the bus's usual port.
    int busPort = 1883;

    virtual QWidget* getWidget() = 0;
    virtual void setApplicationArguments(int argc, char** argv) = 0;
    // The plug-in name in UTF-8, kept alive by the plug-in.
    virtual const char* getPluginName() = 0;
    // roots: resource key -> "qrc:" (built-in resources) or a folder.
    virtual void loadUi(std::map<QString, QString>& roots) = 0;
    virtual void showPlugin(const QString& json) = 0;
    virtual void getConfigurationJSONSchema(QString& out) = 0;
    virtual void hidePlugin() = 0;
    virtual void getPreferences(QString& out) = 0;
    // Returns: a result code, 0 for success.
    virtual int setPreferences(const QString& json) = 0;
    virtual bool getUiLoaded() = 0;
    virtual void uiReady() = 0;
    virtual void setOffloadFolder(std::shared_ptr<KavroFileURIObj> folder) { (void)folder; }
    // index: the folder is to be indexed at once.
    virtual void setWatchFolder(std::shared_ptr<KavroFileURIObj> folder, bool index) {
        (void)folder;
        (void)index;
    }
    virtual void cleanup() {}
    virtual void windowSizeChanged() {}
    virtual void startShutdown() {}
    // A concrete plug-in declares these two as Qt signals, for its page.
    virtual void onPluginShow(const QString& json) = 0;
    virtual void onPluginHide() = 0;

protected:
    KavroPlugin() = default;
    ~KavroPlugin() = default;
    KavroPlugin(const KavroPlugin&) = default;
    KavroPlugin& operator=(const KavroPlugin&) = default;
};

// Exported by every plug-in file; the host finds it by name with dlsym.
// Returns: the plug-in for that host, or null when it cannot be made.
extern "C" KavroPlugin* makePluginWidget(KavroHost* host);
