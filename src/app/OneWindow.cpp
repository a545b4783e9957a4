#include "app/OneWindow.h"

#include "platform/NativeName.h"
#include "platform/RegHive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>

namespace
{
// Request: the magic line, the name's length (4 bytes, big endian) and its bytes.
// Receipt: "OK\n" once the window has taken the name.
const QByteArray kMagic = QByteArrayLiteral("VevivedUdi open 1\n");
const QByteArray kReceipt = QByteArrayLiteral("OK\n");
constexpr int kClientTimeoutMs = 5000;
} // namespace

COneWindow::COneWindow(QObject* parent) : QObject(parent) {}

COneWindow::~COneWindow() { Stop(); }

QString COneWindow::SocketPath()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = NativeName::FromText(QDir::tempPath());
    const QByteArray settings = NativeName::FromText(CRegHive::ConfigRoot());
    const QByteArray tag = QCryptographicHash::hash(settings, QCryptographicHash::Sha1).toHex().left(12);
    return NativeName::ToText(runtime) + QStringLiteral("/vevivedudi-%1-%2.socket").arg(uint(::getuid())).arg(QLatin1String(tag));
}

bool COneWindow::HandOver(const QByteArray& name, int timeoutMs)
{
    if (name.size() > kMaxName) return false;
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray request = kMagic;
    char length[4];
    qToBigEndian(quint32(name.size()), length);
    request.append(length, 4).append(name);
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray reply;
    while (reply.size() < kReceipt.size() && socket.waitForReadyRead(timeoutMs)) reply += socket.readAll();
    return reply.startsWith(kReceipt);
}

bool COneWindow::Listen()
{
    if (IsListening()) return true;
    const QString path = SocketPath();
    {
        // Another window answers there: it is the one window. (Qt's listen with access options
        // would put its own socket in that one's place.)
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) return false;
    }
    // What is left there is a socket file of a window that ended.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
    {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &COneWindow::OnConnection);
    m_pServer = server;
    return true;
}

void COneWindow::Stop()
{
    if (!m_pServer) return;
    m_pServer->close(); // removes the socket file
    delete m_pServer;
    m_pServer = nullptr;
}

bool COneWindow::IsListening() const { return m_pServer && m_pServer->isListening(); }

void COneWindow::OnConnection()
{
    while (QLocalSocket* socket = m_pServer->nextPendingConnection())
    {
        socket->setParent(this);
        // A caller that never finishes its request is dropped.
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void COneWindow::OnReadyRead(QLocalSocket* socket)
{
    if (socket->property("done").toBool()) return;
    const qsizetype header = kMagic.size() + 4;
    if (socket->bytesAvailable() < header) return;
    const QByteArray head = socket->peek(header);
    if (!head.startsWith(kMagic))
    {
        socket->abort();
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(head.constData() + kMagic.size());
    if (length > quint32(kMaxName))
    {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < header + qint64(length)) return;
    socket->read(header);
    const QByteArray name = socket->read(length);
    socket->setProperty("done", true);
    // The caller is answered first: the window may ask the user something about the name.
    socket->write(kReceipt);
    socket->flush();
    socket->disconnectFromServer();
    QMetaObject::invokeMethod(this, [this, name] { Q_EMIT NameReceived(name); }, Qt::QueuedConnection);
}
