// WebSocketClientWrapper: turns each connection that a web-socket server
// accepts into a WebSocketTransport for the web channel. Only connections
// whose request path is "/" followed by the wrapper's token get one: any
// other is closed, and its socket deleted later, before a transport is made,
// so that no other process on the machine can reach the channel's objects.
//
// Ownership: the server is not owned and must outlive the wrapper. Each
// transport belongs to its socket (see WebSocketTransport).
// Threading: GUI thread only, like the server.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class QWebSocketServer;
class WebSocketTransport;

class WebSocketClientWrapper : public QObject {
    Q_OBJECT
public:
    // token: the secret the page's address carries as its path; not empty.
    WebSocketClientWrapper(QWebSocketServer* server, QString token, QObject* parent = nullptr);

signals:
    void clientConnected(WebSocketTransport* client);

private slots:
    void handleNewConnection();

private:
    QWebSocketServer* mServer;
    QString mToken;
};
