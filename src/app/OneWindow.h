// "Use one window": the running window listens on a local socket that only its user can reach;
// a later start hands over the exact bytes of its file's (or folder's) absolute name and ends.
// The socket lives in the runtime folder and is named after the settings folder, so starts that
// share settings share the window. Plain AF_UNIX sockets watched by the event loop: the start
// of the program maps no network library for it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;

class COneWindow : public QObject
{
    Q_OBJECT
public:
    explicit COneWindow(QObject* parent = nullptr);
    ~COneWindow() override;

    static QString SocketPath();
    // A later start: passes `name` (empty: just show the window) to a listening window and waits
    // for its receipt. False when no window listens or it did not answer in time.
    static bool HandOver(const QByteArray& name, int timeoutMs = 5000);

    // The running window: starts or stops listening. Listening fails while another live window
    // listens; a socket left behind by a program that ended is replaced.
    bool Listen();
    void Stop();
    bool IsListening() const;

    static constexpr qsizetype kMaxName = 64 * 1024;

Q_SIGNALS:
    // A name handed over (its exact bytes; empty: show the window).
    void NameReceived(const QByteArray& name);

private:
    struct Caller;
    void OnConnection();
    void OnReadyRead(Caller* caller);
    void Drop(Caller* caller);

    int m_nListenFd = -1;
    ino_t m_nSocketInode = 0; // the socket file this window made, removed when it stops
    QSocketNotifier* m_pNotifier = nullptr;
    QList<Caller*> m_callers;
};
