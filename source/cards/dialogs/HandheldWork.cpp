/*
 * Runs work on a separate thread and spins a local event loop under a window-modal progress dialog
 * without a cancel button, returning once the thread has finished.
 */
#include "cards/dialogs/HandheldWork.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

#include <memory>

void RunHandheldWork(QWidget *parent, const QString &label, int maximum,
                     const std::function<void(const std::function<void(int)> &step)> &work)
{
    // qMax keeps the range at least 0 to 1 when maximum is 0 or less.
    QProgressDialog progress(label, QString(), 0, qMax(1, maximum), parent);
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Called from the worker, so setValue is queued to the dialog's thread instead of touching the
    // widget there.
    const auto step = [&progress](int done) {
        QMetaObject::invokeMethod(
            &progress, [&progress, done] { progress.setValue(done); }, Qt::QueuedConnection);
    };
    std::unique_ptr<QThread> worker(QThread::create([&] { work(step); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    progress.show();
    loop.exec();
    worker->wait();
}
