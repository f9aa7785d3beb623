// PendingShow: keeps the host's show of a plug-in until its page can take it.
//
// The host shows a plug-in as soon as it has started its page load (the
// first page at start, any page a user or another page switches to right
// after), long before the page's script has connected to onPluginShow; a
// signal emitted then reaches no one. A view therefore hands its shows and
// hides to this object: until the page's framework reports ready (the
// page's pageReady call, once its listeners are connected) the latest show
// waits here and reaches the page at ready, exactly once. A hide while a
// show waits cancels it: the page was shown and hidden before it could see
// either, and a late show would act for a page that is no longer in front
// (its host menu over the front page's). A hide with no show waiting, and
// every show and hide after ready, reach the page at once.
//
// Threading: GUI thread only, like the view that owns it.
#pragma once

#include <QtCore/QString>

#include <optional>

#include "kavro/pluginshell/KavroPlugin.h"

class PendingShow {
public:
    explicit PendingShow(KavroPlugin& plugin) : mPlugin(plugin) {}

    void show(const QString& json) {
        if (mReady)
            mPlugin.onPluginShow(json);
        else
            mShow = json;
    }
    void hide() {
        if (mShow)
            mShow.reset();
        else
            mPlugin.onPluginHide();
    }
    // The page's script is ready: the waiting show, if any, reaches it.
    // Later calls (a page loaded again) find nothing waiting.
    void ready() {
        mReady = true;
        if (!mShow)
            return;
        const QString json = *mShow;
        mShow.reset();
        mPlugin.onPluginShow(json);
    }
    bool isReady() const { return mReady; }

private:
    KavroPlugin& mPlugin;
    bool mReady = false;
    std::optional<QString> mShow;
};
