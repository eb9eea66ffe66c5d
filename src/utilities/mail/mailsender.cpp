/*
 * Runs an SMTP send or check on a std::thread while the interface thread keeps the progress window
 * alive. Exchange is the state they share. The worker's observer callbacks append labels, captions
 * and byte counts under the mutex, and read the atomic cancel flag. About every 20 ms the
 * interface thread drains them through show(), sets the bar and turns a pressed Cancel into that
 * flag, until the worker sets done.
 */
#include "utilities/mail/mailsender.h"

#include "core/interaction.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <thread>

namespace mail {

namespace {

// What the worker reports, taken by the interface thread at its own pace.
struct Exchange {
    QMutex mutex;
    QStringList labels;
    QStringList captions;
    qint64 sent = 0;
    qint64 total = 0;
    bool bytesMoved = false;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};

    TransportObserver observer() {
        TransportObserver o;
        o.status = [this](const QString& s) {
            // Messages that are already complete sentences are shown as they are. Others get the
            // status prefix.
            const bool own = s.startsWith(QStringLiteral("Falha no endereço")) ||
                             s == QStringLiteral("Conexão segura indisponível, é impossível "
                                                 "continuar!");
            QMutexLocker lock(&mutex);
            labels << (own ? s : QStringLiteral("Status da conexão = ") + s);
        };
        o.caption = [this](const QString& s) {
            QMutexLocker lock(&mutex);
            captions << s;
        };
        o.bytes = [this](qint64 now, qint64 all) {
            QMutexLocker lock(&mutex);
            // Repeated counts are dropped, so the caption list does not fill with duplicates.
            if (now == sent && all == total)
                return;
            sent = now;
            total = all;
            bytesMoved = true;
            captions << QStringLiteral("Bytes enviados = ") + QString::number(now);
        };
        o.cancelled = [this] {
            return cancel.load();
        };
        return o;
    }

    // Shows what came since the last call; the bar's position (returned) lets events through.
    int show(int position) {
        QStringList newLabels;
        QStringList newCaptions;
        {
            QMutexLocker lock(&mutex);
            // Swapped under the lock and shown after it, so the worker is never held up by
            // interface calls.
            newLabels.swap(labels);
            newCaptions.swap(captions);
            if (bytesMoved && total > 0)
                position = static_cast<int>(sent * 100 / total);
            bytesMoved = false;
        }
        Interaction& ui = interaction();
        for (const QString& c : std::as_const(newCaptions))
            ui.progressSetCaption(c);
        for (const QString& l : std::as_const(newLabels))
            ui.progressSetLabel(l);
        return position;
    }
};

template <typename Result>
Result runOnWorker(bool cancellable, const std::function<Result(const TransportObserver&)>& job) {
    // Written by the worker and read only after join.
    Result result{};
    Exchange exchange;
    interaction().progressShow(cancellable, true, [&] {
        const TransportObserver observer = exchange.observer();
        // A window closed before the exchange began cancels it before the first byte.
        interaction().progressSetPosition(0);
        if (interaction().progressCancelled())
            exchange.cancel = true;
        // Captures by reference. The join inside the same lambda keeps result, job and exchange
        // alive until the worker ends.
        std::thread worker([&] {
            result = job(observer);
            exchange.done = true;
        });
        int position = 0;
        while (!exchange.done) {
            position = exchange.show(position);
            if (interaction().progressCancelled())
                exchange.cancel = true;
            QThread::msleep(20);
            // Events go on (and Cancel can be pressed) while the worker waits on the network.
            interaction().progressSetPosition(position);
        }
        worker.join();
        // A last drain after the join, so the worker's final messages reach the window.
        exchange.show(position);
    });
    return result;
}

} // namespace

QList<SendResult> sendWithProgress(const ServerAccount& account, const QList<Outgoing>& batch,
                                   bool cancellable) {
    return runOnWorker<QList<SendResult>>(cancellable, [&](const TransportObserver& o) {
        SmtpTransport transport(account);
        return transport.send(batch, o);
    });
}

SendResult checkWithProgress(const ServerAccount& account) {
    // A check can always be cancelled.
    return runOnWorker<SendResult>(true, [&](const TransportObserver& o) {
        SmtpTransport transport(account);
        return transport.check(o);
    });
}

} // namespace mail
