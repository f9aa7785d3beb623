/*
 * Lets one process per display hold a lock and receive the argument lists of later starts over a
 * local socket beside it. claim() has to succeed before listen() opens that socket; each line
 * received then goes through take(), either to the handler or into a queue that setHandler()
 * empties. A start that finds the lock taken calls handOver(), which keeps trying both to claim
 * and to connect until one works or the time runs out.
 */
#include "SingleHost.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kavro::host {

namespace {

// A line longer than this is no argument list.
constexpr int kMaxLineBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Stops at 0 because Qt's wait functions read a negative timeout as no limit.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads up to the first newline. Returns: the line without it, or a null
// array when the peer closed or the time ran out first.
QByteArray readLine(QLocalSocket& socket, Clock::time_point deadline) {
    QByteArray got;
    while (true) {
        got += socket.readAll();
        const int end = got.indexOf('\n');
        if (end >= 0) {
            return got.left(end);
        }
        // Checked after the newline search, so the size limit only ends a line still without its
        // newline.
        if (got.size() > kMaxLineBytes || msLeft(deadline) == 0) {
            return QByteArray();
        }
        if (!socket.waitForReadyRead(msLeft(deadline))) {
            got += socket.readAll();  // what came with the close
            const int last = got.indexOf('\n');
            return last >= 0 ? got.left(last) : QByteArray();
        }
    }
}

}  // namespace

std::string CurrentDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty text counts as unset: DISPLAY="" with
        // WAYLAND_DISPLAY="wayland-0" gives "wayland-0".
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return std::string();
}

SingleHost::SingleHost(const std::string& display) : mIdentifier("com.Kavro.kavroapp.host-" + display) {
    const std::string lock = compat::RunningApplication::LockFilePath(mIdentifier);
    const std::string suffix = ".lock";
    // "x.lock" becomes "x.socket". A path too short to hold the suffix leaves mSocketPath empty,
    // which claim() reports as Unavailable.
    if (lock.size() > suffix.size()) {
        mSocketPath = lock.substr(0, lock.size() - suffix.size()) + ".socket";
    }
}

SingleHost::~SingleHost() {
    if (mServer) {
        // Runs while mClaim is still held, so the file removed cannot be the socket of a successor
        // that has just claimed the display.
        mServer->close();  // removes the socket file
    }
}

SingleHost::Claim SingleHost::claim() {
    if (mSocketPath.empty()) {
        return Claim::Unavailable;
    }
    compat::RunningApplication::Outcome outcome;
    mClaim = compat::RunningApplication::Register(mIdentifier, outcome);
    switch (outcome) {
        case compat::RunningApplication::Outcome::Registered:
            return Claim::Claimed;
        case compat::RunningApplication::Outcome::AlreadyRunning:
            return Claim::Taken;
        default:
            return Claim::Unavailable;
    }
}

bool SingleHost::listen() {
    // Without the claim, the removal below could delete the socket of the host that is running.
    if (!mClaim) {
        return false;
    }
    const QString path = QString::fromStdString(mSocketPath);
    QLocalServer::removeServer(path);  // one left by a host that did not end in order; the claim is ours
    mServer = std::make_unique<QLocalServer>();
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!mServer->listen(path)) {
        mServer.reset();
        return false;
    }
    QObject::connect(mServer.get(), &QLocalServer::newConnection, mServer.get(), [this] {
        // One signal may stand for several waiting connections, hence the loop.
        while (QLocalSocket* socket = mServer->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A line may arrive in pieces, so each connection gathers its own in buffer until the
            // newline is there.
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const int end = buffer->indexOf('\n');
                if (end < 0) {
                    if (buffer->size() > kMaxLineBytes) {
                        socket->abort();
                    }
                    return;
                }
                QStringList arguments;
                // Text that is not a JSON array yields an empty list, and elements that are not
                // strings are skipped: ["a",1,"b"] gives a and b.
                for (const QJsonValue& v : QJsonDocument::fromJson(buffer->left(end)).array()) {
                    if (v.isString()) {
                        arguments.append(v.toString());
                    }
                }
                buffer->clear();
                socket->write("ok " + QByteArray::number(static_cast<qlonglong>(getpid())) + "\n");
                socket->disconnectFromServer();  // after the answer has gone
                take(arguments);
            });
        }
    });
    return true;
}

void SingleHost::setHandler(std::function<void(const QStringList&)> handler) {
    mHandler = std::move(handler);
    std::vector<QStringList> pending;
    // Emptied before the loop because take() appends to mPending again when the new handler is
    // empty.
    pending.swap(mPending);
    for (const QStringList& arguments : pending) {
        take(arguments);
    }
}

void SingleHost::take(const QStringList& arguments) {
    if (mHandler) {
        mHandler(arguments);
    } else {
        mPending.push_back(arguments);
    }
}

// Keeps mClaim, so later starts still find the display taken but cannot connect, and go on
// retrying in handOver().
void SingleHost::stopListening() {
    if (mServer) {
        mServer->close();
        mServer.reset();
    }
}

SingleHost::HandOver SingleHost::handOver(const QStringList& arguments, int timeoutMs, long long* pid,
                                          std::string* problem) {
    // One deadline covers all attempts together; with timeoutMs at 0 or below none is made and the
    // result is Failed.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const QByteArray line = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + "\n";
    const QString path = QString::fromStdString(mSocketPath);
    *problem = "the running host could not be reached";
    // The running host may have claimed the display an instant ago and not
    // listen yet, or be quitting: then the display is this start's once it
    // has gone.
    while (msLeft(deadline) > 0) {
        if (claim() == Claim::Claimed) {
            return HandOver::Claimed;
        }
        QLocalSocket socket;
        socket.connectToServer(path);
        // Capped at one second so that the claim is tried again soon if the other host ends
        // meanwhile.
        if (!socket.waitForConnected(std::min(1000, msLeft(deadline)))) {
            // A missing socket file makes the connection fail at once; the pause keeps the loop
            // from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        socket.write(line);
        socket.waitForBytesWritten(msLeft(deadline));
        const QByteArray answer = readLine(socket, deadline);
        if (answer.isNull()) {
            *problem = "the running host did not take the arguments";
            continue;  // it closed without an answer: quitting, or gone
        }
        *pid = answer.startsWith("ok ") ? answer.mid(3).toLongLong() : 0;
        // "ok 4711" gives 4711; another prefix or a text that is no number gives 0 and ends the
        // attempts, as a retry is only for a missing answer.
        if (*pid <= 0) {
            *problem = "the running host's answer was not understood";
            return HandOver::Failed;
        }
        return HandOver::Handed;
    }
    return HandOver::Failed;
}

}  // namespace kavro::host
