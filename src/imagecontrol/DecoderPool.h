// Decoding in sandboxed decoder processes, as the window's process sees it. The zygote is
// forked at the start of main (StartZygote), while the program has one thread; decoders are
// forked from it ahead of need, so no decode waits for a process to start. A decode hands the
// decoder the open file's descriptor and maps the pixels it sends back as the image's memory.
// A decoder that crashes, breaks its sandbox's rules or takes longer than the time limit is
// killed and the image fails with the reason; a decode made stale kills its decoder at once
// (which also stops libraries that cannot stop in the middle of a file).
//
// Off (decoding in this process) when the setting "SandboxDecoders" is 0, when the environment
// has VEVIVEDUDI_SANDBOX=0, or when the zygote was not started.
#pragma once

#include "imagecontrol/DecodeWire.h"
#include "imagecontrol/PixelDecode.h"

#include <QImage>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class CImageFile;
struct ModuleHeader;
struct DecoderProcess;

class CDecoderPool
{
  public:
    // Forks the zygote. Call first thing in main, before any thread or Qt object exists.
    // `decoderSoon`: the start names something to show, so the zygote makes its first decoder
    // at once, beside Qt's own start, and the first decode does not wait for it.
    static void StartZygote(bool decoderSoon = false);
    static CDecoderPool& Instance();

    bool Enabled();
    // The setting; the environment's VEVIVEDUDI_SANDBOX=0 turns it off whatever it says.
    void SetEnabled(bool on);
    // Milliseconds a decoder may take for one request before it is killed.
    void SetTimeLimit(int msecs) { m_nTimeLimitMs = msecs; }
    int TimeLimit() const { return m_nTimeLimitMs; }

    // One decoder held for several requests about the same file (a header, then its pixels;
    // the frames of an animation in order).
    class CSession
    {
      public:
        CSession() = default;
        ~CSession();
        CSession(const CSession&) = delete;
        CSession& operator=(const CSession&) = delete;
        PixelDecode::ReaderHeader Header(CImageFile& file, const std::atomic<bool>* cancel = nullptr);
        // `reuse`: from the reader the previous request of this session left (its header read).
        QImage Decode(CImageFile& file, int page, int denominator, QSize render, const std::atomic<bool>* cancel,
                      QString* error, bool reuse = false);
        // The next frame of an animation; `restart` reads from the first again.
        QImage NextFrame(CImageFile& file, bool restart, const std::atomic<bool>* cancel, int* delayMs, QString* error);
        // The size of a photo format's file as its library reads the header; empty on success,
        // else the reason.
        QString ModuleHeader(int kind, const QByteArray& format, int fd, ::ModuleHeader* header);
        // A test-only request; the reason the decoder ended (empty when it did not).
        QString Test(DecodeWire::Ask ask);
        void Close();
        // The decoder held now (-1: none); may be asked from another thread.
        int Pid() const { return m_nPid; }

      private:
        struct Outcome;
        bool Exchange(DecodeWire::Request request, CImageFile* file, const std::atomic<bool>* cancel, Outcome* out,
                      int descriptor = -1);
        DecoderProcess* m_pDecoder = nullptr;
        std::atomic<int> m_nPid{-1};
    };

    // The reader's header and a page's pixels where decoding belongs: in a decoder taken for
    // the request when the sandbox is on, else here. A decode stops once the file's cancel flag is set.
    static PixelDecode::ReaderHeader HeaderOf(CImageFile& file);
    static QImage DecodeFile(CImageFile& file, int page, int denominator, QSize render, QString* error);

    // Kills every decoder and lets the zygote go; nothing waits.
    void Shutdown();

    // Decoders started so far (for tests and benchmarks); pids of the ones working or idle.
    int StartedCount() const { return m_nStarted; }
    QList<int> DecoderPids();
    // The sandbox layers the decoders run without (said once on stderr); empty when all hold.
    QString MissingLayers();

    inline static constexpr int kSpare = 2;       // idle fresh decoders kept ready
    inline static constexpr int kMaxIdle = 4;     // idle decoders kept at most
    inline static constexpr int kMaxUses = 64;    // requests a decoder serves before it is replaced
    inline static constexpr int kDefaultTimeLimitMs = 10000;

  private:
    CDecoderPool();
    friend class CSession;
    DecoderProcess* Acquire(const QByteArray& format, bool fresh);
    void Release(DecoderProcess* decoder, bool healthy);
    void Kill(DecoderProcess* decoder);
    DecoderProcess* Spawn();
    void TopUp(); // spare fresh decoders
    void MakeSpares();
    // Why decoder `pid` ended, as its exit status tells; waits a little for the zygote to say.
    QString EndOf(int pid);
    void ReadZygoteLocked(int waitMs);
    void SayMissing(const QString& missing);

    QMutex m_mutex; // the decoders
    QList<DecoderProcess*> m_idle;
    QList<DecoderProcess*> m_busy;
    QWaitCondition m_spareWanted; // a spare was taken
    bool m_bSpareMaker = false;
    // Spares are made once the first decode is done: until then its decoder and the window's
    // first paint have the processors to themselves.
    std::atomic<bool> m_bSparing{false};
    QMutex m_zygoteMutex; // the zygote's channel
    QHash<int, int> m_ends; // pid -> exit status, as the zygote reported
    std::atomic<int> m_nStarted{0};
    std::atomic<bool> m_bEnabled{true}; // the setting
    std::atomic<int> m_nTimeLimitMs{kDefaultTimeLimitMs};
    bool m_bSaidMissing = false;
    QString m_strMissing;
    bool m_bZygoteGone = false; // zygote mutex
    bool m_bShutDown = false;
};
