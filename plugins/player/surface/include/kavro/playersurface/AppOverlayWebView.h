// AppOverlayWebView: a second, translucent web view floating above the
// player as its own frameless top-level window. It shows the overlay page
// "qrc:/kavro/html/overlay.html" and gives that page the player facade and
// the plug-in view, so that the overlay's scrub bar moves the play head.
//
// Ownership: the owning plug-in view and the player facade are borrowed and
// outlive the overlay.
// Threading: GUI thread only.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWebKitWidgets/QWebView>

class KavroWebView;

class AppOverlayWebView : public QWebView {
    Q_OBJECT
public:
    // owner: the plug-in view; player: its player facade (may be null).
    AppOverlayWebView(KavroWebView* owner, QObject* player, QWidget* parent = nullptr);

    // Shows the window and emits showOverlay.
    void doShowOverlay();
    // Hides the window and emits hideOverlay.
    void doHideOverlay();
    // Sets the window's geometry and emits resizeOverlay.
    void doResizeOverlay(const QRect& rect);

signals:
    void showOverlay();
    void hideOverlay();
    void resizeOverlay();

protected:
    void paintEvent(QPaintEvent* e) override;

private slots:
    void addJSObject();

private:
    KavroWebView* owner_;
    QPointer<QObject> player_;
};
