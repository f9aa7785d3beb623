#include "kavro/larkview/WebSocketClientWrapper.h"

#include <QtCore/QDebug>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

#include "kavro/larkview/WebSocketTransport.h"

namespace {

// Compares in time that depends on the lengths only, so that a guessing
// client learns nothing from how fast it is refused.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer* server, QString token, QObject* parent)
    : QObject(parent), mServer(server), mToken(std::move(token)) {
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketClientWrapper::handleNewConnection);
}

void WebSocketClientWrapper::handleNewConnection() {
    while (QWebSocket* socket = mServer->nextPendingConnection()) {
        const QByteArray path = socket->requestUrl().path(QUrl::FullyEncoded).toUtf8();
        if (mToken.isEmpty() || !sameSecret(path, QByteArray("/") + mToken.toUtf8())) {
            qWarning() << "Refused a web channel connection from" << socket->peerAddress().toString()
                       << "without the page's token";
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        emit clientConnected(new WebSocketTransport(socket));
    }
}
