#include "ui/batchprogress.h"

#include "widgets/tmessagebox.h"

#include <QPointer>
#include <QTimer>

#include <utility>

class BatchProgress::BatchProgressImpl
{
public:
    BatchProgressImpl()
    {
        closeTimer.setSingleShot(true);
        QObject::connect(&closeTimer, &QTimer::timeout, &closeTimer, [this] { closeNow(); });
    }

    void update(const QString &message);
    // Ends a pending closeBox at once: closes the box, then runs what was to follow.
    void closeNow();

    QPointer<TMessageBox> box;
    QTimer closeTimer; // the box's delayed close, from closeBox
    std::function<void()> afterClose;
    int done = 0;
    int total = 0;
};

void BatchProgress::BatchProgressImpl::update(const QString &message)
{
    if (!box)
        return;
    box->setMessage(message);
    box->setProgressValue(done);
    box->setProgressText(QStringLiteral("%1/%2").arg(done).arg(total));
    if (box->isHidden()) {
        box->show();
        box->raise();
    }
}

void BatchProgress::BatchProgressImpl::closeNow()
{
    closeTimer.stop();
    // Closed, the box deletes itself later: it is no longer this batch's, even before it goes.
    if (box)
        box->close();
    box.clear();
    // Taken out first: it may open the next batch's box.
    if (const std::function<void()> then = std::exchange(afterClose, nullptr))
        then();
}

BatchProgress::BatchProgress() : m_impl(std::make_unique<BatchProgressImpl>()) {}

BatchProgress::~BatchProgress()
{
    // A box still open belongs to no one once its batch's owner is gone; what was to follow
    // its close belonged to that owner and is dropped.
    m_impl->afterClose = nullptr;
    m_impl->closeTimer.stop();
    if (m_impl->box)
        m_impl->box->close();
}

void BatchProgress::reset(int total)
{
    m_impl->done = 0;
    m_impl->total = total;
}

int BatchProgress::done() const
{
    return m_impl->done;
}

int BatchProgress::total() const
{
    return m_impl->total;
}

bool BatchProgress::isComplete() const
{
    return m_impl->done == m_impl->total;
}

void BatchProgress::openBox(const QString &title, const QString &cancelText, const std::function<void()> &onCancel)
{
    BatchProgressImpl &d = *m_impl;
    // A batch that starts while the last one's box waits to close: that box closes now and
    // what was to follow it runs first.
    if (d.closeTimer.isActive())
        d.closeNow();
    if (!d.box) {
        d.box = new TMessageBox(TMessageBox::Progress);
        d.box->setAutoDeleteOnClose(true);
        // It has no parent but must not keep the program running once the user closed the
        // main window: the program ends, and its work stops as it does at any quit.
        d.box->setAttribute(Qt::WA_QuitOnClose, false);
        d.box->setTitle(title);
        d.box->setButtons({cancelText});
        QObject::connect(d.box.data(), &TBaseDialog::clicked, d.box.data(), [onCancel](int buttonId) {
            if (buttonId == 1 && onCancel)
                onCancel();
        });
    }
    d.box->setProgressRange(0, d.total);
    d.box->setProgressValue(0);
}

TMessageBox *BatchProgress::box() const
{
    return m_impl->box.data();
}

void BatchProgress::count(const QString &message)
{
    ++m_impl->done;
    m_impl->update(message);
}

void BatchProgress::showMessage(const QString &message)
{
    m_impl->update(message);
}

void BatchProgress::closeBox(int delayMs, const std::function<void()> &then)
{
    BatchProgressImpl &d = *m_impl;
    if (d.closeTimer.isActive())
        d.closeNow();
    d.afterClose = then;
    d.closeTimer.start(qMax(0, delayMs));
}
