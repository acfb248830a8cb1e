#include "ui/batchprogress.h"

#include "widgets/tmessagebox.h"
#include "widgets/uihelper.h"

#include <QPointer>

class BatchProgress::BatchProgressImpl
{
public:
    explicit BatchProgressImpl(BatchProgress *owner) : q(owner) {}

    void update(const QString &message);

    BatchProgress *q;
    QPointer<TMessageBox> box;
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

BatchProgress::BatchProgress() : m_impl(std::make_unique<BatchProgressImpl>(this)) {}

BatchProgress::~BatchProgress()
{
    // A box still open belongs to no one once its batch's owner is gone.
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
    if (!d.box) {
        d.box = new TMessageBox(TMessageBox::Progress);
        d.box->setAutoDeleteOnClose(true);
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

void BatchProgress::closeBox(int delayMs)
{
    Uihelper::delay(delayMs);
    if (m_impl->box)
        m_impl->box->close();
}
