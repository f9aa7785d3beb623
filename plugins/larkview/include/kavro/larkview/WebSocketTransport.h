// WebSocketTransport: the web channel's transport over one web-socket
// connection of a page. Each text message from the page is read as one JSON
// object and handed to the channel; each channel message goes out as one
// compact JSON text message. A message that is not JSON, or not a JSON
// object, is logged as a warning and dropped; the connection stays open.
//
// Ownership: the transport is a child of its socket. It deletes itself later
// when the socket disconnects, and asks the socket to delete itself later
// when it goes.
// Threading: GUI thread only, like the socket.
#pragma once

#include <QtWebChannel/QWebChannelAbstractTransport>

class QWebSocket;

class WebSocketTransport : public QWebChannelAbstractTransport {
    Q_OBJECT
public:
    explicit WebSocketTransport(QWebSocket* socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject& message) override;

private slots:
    void textMessageReceived(const QString& message);

private:
    QWebSocket* mSocket;
};
