#pragma once

// Helpers shared by the tests of the batch dialogs: building list items, emptying the tag
// manager's lists, and answering the message boxes the dialogs open.

#include "model/id3tagitem.h"
#include "model/id3tagmanager.h"
#include "widgets/tmessagebox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace batchtest {

inline ID3TagItem item(const QString &path)
{
    ID3TagItem it;
    it.filePath = path;
    it.fileName = ID3TagItem::fileNameOf(path);
    it.folderName = QFileInfo(path).dir().dirName();
    return it;
}

inline void clearLists()
{
    ID3TagManager *manager = ID3TagManager::instance();
    while (!manager->originalDataModel()->isEmpty())
        manager->removeItem(manager->originalDataModel()->first().filePath);
}

// The tag manager's displayed item of path, looked up afresh (the form edits it in place), or
// null when the file is not listed.
inline ID3TagItem *displayed(const QString &path)
{
    ID3TagManager *manager = ID3TagManager::instance();
    const int index = manager->findItem(path);
    return index < 0 ? nullptr : &(*manager->displayedDataModel())[index];
}

// A copy of the original (last read or saved) item of path; an empty item when not listed.
inline ID3TagItem original(const QString &path)
{
    ID3TagManager *manager = ID3TagManager::instance();
    const int index = manager->findItem(path);
    return index < 0 ? ID3TagItem() : manager->originalItems().at(index);
}

inline QStringList pathsOf(const QList<ID3TagItem> &items)
{
    QStringList paths;
    for (const ID3TagItem &it : items)
        paths << it.filePath;
    return paths;
}

// Waits until spy holds count signals. A spy on a worker's signals can return from wait()
// early (queued wake-ups of earlier signals), so only the count and a deadline decide.
inline bool waitForCount(QSignalSpy &spy, int count, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count && !deadline.hasExpired())
        spy.wait(50);
    return spy.count() >= count;
}

// The visible message box of that type, or null.
inline TMessageBox *visibleBox(TMessageBox::DialogType type)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *box = qobject_cast<TMessageBox *>(window);
        if (box && box->isVisible() && box->type() == type)
            return box;
    }
    return nullptr;
}

inline TPushButton *buttonWithId(QWidget *dialog, int id)
{
    const auto buttons = dialog->findChildren<TPushButton *>();
    for (TPushButton *button : buttons) {
        if (button->property("id").isValid() && button->property("id").toInt() == id)
            return button;
    }
    return nullptr;
}

// The message of a box: the text of its first label in the central widget.
inline QString messageOf(TMessageBox *box)
{
    const auto labels = box->centralWidget()->findChildren<TTextLabel *>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// Answers the next box of that type by pressing the button with id, once it shows up; what
// the box said lands in message. The answerer gives up after a few seconds, or as soon as the
// caller drops the returned answer.
struct BoxAnswer
{
    int answered = 0;
    QString message;
};

inline std::shared_ptr<BoxAnswer> answerNextBox(int id, TMessageBox::DialogType type = TMessageBox::Warning)
{
    auto answer = std::make_shared<BoxAnswer>();
    std::weak_ptr<BoxAnswer> weak = answer;
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, weak, tries, id, type] {
        const std::shared_ptr<BoxAnswer> pending = weak.lock();
        TMessageBox *box = pending ? visibleBox(type) : nullptr;
        if (box) {
            pending->message = messageOf(box);
            ++pending->answered;
            QTest::mouseClick(buttonWithId(box, id), Qt::LeftButton);
        }
        if (box || !pending || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return answer;
}

// Records what visible progress boxes say. It polls on a timer, so it also sees boxes that
// open and close inside the nested event loops of the dialogs (their closing delays).
class ProgressWatcher
{
public:
    ProgressWatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (TMessageBox *box = visibleBox(TMessageBox::Progress)) {
                const QString message = messageOf(box);
                if (messages.isEmpty() || messages.last() != message)
                    messages << message;
                const auto labels = box->centralWidget()->findChildren<TTextLabel *>();
                const QString count = labels.size() > 1 ? labels.at(1)->text() : QString();
                if (counts.isEmpty() || counts.last() != count)
                    counts << count;
                ++sightings;
            }
        });
        m_timer.start();
    }

    bool saw(const QString &text) const
    {
        return std::any_of(messages.cbegin(), messages.cend(), [&text](const QString &m) { return m.contains(text); });
    }

    QStringList messages;
    QStringList counts; // the "done/total" texts
    int sightings = 0;

private:
    QTimer m_timer;
};

} // namespace batchtest
