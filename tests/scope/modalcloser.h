/*
 * Polls every 20 ms for an active modal widget. When it is a QMessageBox, it records the box as
 * title, text and first button joined by '|', then dismisses it. Texts returns only the middle
 * field of each record, and Clear empties the record.
 */
#ifndef MODALCLOSER_H
#define MODALCLOSER_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Closes every modal message box that appears while it lives and records
// "title|text|first button" of each.
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox)
                return;
            const QList<QAbstractButton*> buttons = pBox->buttons();
            m_listSeen.append(pBox->windowTitle() + '|' + pBox->text() + '|'
                + (buttons.isEmpty() ? QString() : buttons.first()->text()));
            // Clicking the first button ends the box's nested exec loop, and a box with no buttons
            // is rejected instead, so no box stays open past one poll.
            if (!buttons.isEmpty())
                buttons.first()->click();
            else
                pBox->reject();
        });
        m_timer.start(20);
    }
    QStringList Seen() const { return m_listSeen; }
    QStringList Texts() const
    {
        QStringList list;
        for (const QString& str : m_listSeen)
            list.append(str.section('|', 1, 1));
        return list;
    }
    void Clear() { m_listSeen.clear(); }

private:
    QTimer m_timer;
    QStringList m_listSeen;
};

#endif // MODALCLOSER_H
