#pragma once

#include "widgets/uihelper.h"

#include <QSignalSpy>
#include <QtTest>

// Checks that widget answers the editing screen's keys: Space asks to toggle playback and
// Ctrl+O (Ctrl alone) to add files, both through the event bus with an empty value; other
// combinations send nothing.
inline void verifyShortcutKeys(QWidget *widget)
{
    struct KeyCase
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int event; // -1: none
    };
    const KeyCase cases[] = {
        {Qt::Key_Space, Qt::NoModifier, Uihelper::TogglePlayPause},
        {Qt::Key_O, Qt::ControlModifier, Uihelper::AddMusicFiles},
        {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_O, Qt::AltModifier, -1},
        {Qt::Key_O, Qt::NoModifier, -1},
    };
    for (const KeyCase &keyCase : cases) {
        QSignalSpy spy(Uihelper::getSingleton(), &Uihelper::eventChanged);
        QTest::keyClick(widget, keyCase.key, keyCase.modifiers);
        const QByteArray what = QByteArray("key ") + QByteArray::number(int(keyCase.key), 16) + " modifiers " +
            QByteArray::number(int(keyCase.modifiers), 16);
        QVERIFY2(spy.count() == (keyCase.event < 0 ? 0 : 1), what.constData());
        if (keyCase.event >= 0) {
            QVERIFY2(spy.at(0).at(0).value<Uihelper::EventType>() == keyCase.event, what.constData());
            QVERIFY2(!spy.at(0).at(1).isValid(), what.constData());
        }
    }
}
