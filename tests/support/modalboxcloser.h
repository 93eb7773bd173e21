#ifndef MODALBOXCLOSER_H
#define MODALBOXCLOSER_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>

// Answers every message box that shows while it lives, so that a test never
// blocks on one, and records what each box said.
//
// A box is answered with its button whose text is strPress when it has one,
// else with its first button when bPressFirst is set, else it is closed with
// QMessageBox::Ok and no button chosen (a question counts as declined).
class ModalBoxCloser : public QObject
{
public:
    ModalBoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { AnswerBoxes(); });
        m_timer.start(5);
    }

    QString strPress;
    bool bPressFirst = false;
    std::function<void(const QString&)> fnSeen; // gets "title|text" before a box is answered

    QStringList listSeen; // "title|text" of each box
    QStringList listDetails; // informative texts, in the same order

    // "title|text|first button" of each box.
    QStringList Seen() const { return m_listSeenWithButton; }
    // The texts alone.
    QStringList Texts() const
    {
        QStringList list;
        for (const QString& str : m_listSeenWithButton)
            list.append(str.section(QLatin1Char('|'), 1, 1));
        return list;
    }
    // The last box.
    QString Title() const { return m_strTitle; }
    QString Text() const { return m_strText; }
    int Shown() const { return m_nShown; }

    void Clear()
    {
        listSeen.clear();
        listDetails.clear();
        m_listSeenWithButton.clear();
        m_strTitle.clear();
        m_strText.clear();
        m_nShown = 0;
    }

private:
    void AnswerBoxes()
    {
        // A box that has gone away may be shown again and answered again.
        m_listAnswered.erase(
            std::remove_if(m_listAnswered.begin(), m_listAnswered.end(),
                [](const QPointer<QMessageBox>& p) { return !p || !p->isVisible(); }),
            m_listAnswered.end());
        // The active modal box first: a box under it can only return after it.
        QList<QMessageBox*> listBoxes;
        if (auto* pActive = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            listBoxes << pActive;
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            auto* pBox = qobject_cast<QMessageBox*>(pWidget);
            if (pBox && !listBoxes.contains(pBox))
                listBoxes << pBox;
        }
        for (QMessageBox* pBox : listBoxes) {
            if (pBox->isVisible() && !m_listAnswered.contains(pBox))
                Answer(pBox);
        }
    }

    void Answer(QMessageBox* pBox)
    {
        const QList<QAbstractButton*> listButtons = pBox->buttons();
        m_strTitle = pBox->windowTitle();
        m_strText = pBox->text();
        ++m_nShown;
        listSeen.append(m_strTitle + QLatin1Char('|') + m_strText);
        listDetails.append(pBox->informativeText());
        m_listSeenWithButton.append(m_strTitle + QLatin1Char('|') + m_strText + QLatin1Char('|')
            + (listButtons.isEmpty() ? QString() : listButtons.first()->text()));
        m_listAnswered << pBox;
        if (fnSeen)
            fnSeen(listSeen.last());
        for (QAbstractButton* pButton : listButtons) {
            if (!strPress.isEmpty() && pButton->text() == strPress) {
                pButton->click();
                return;
            }
        }
        if (bPressFirst && !listButtons.isEmpty())
            listButtons.first()->click();
        else
            pBox->done(QMessageBox::Ok);
    }

    QTimer m_timer;
    QStringList m_listSeenWithButton;
    QString m_strTitle;
    QString m_strText;
    int m_nShown = 0;
    // Boxes answered and still visible: not answered twice.
    QList<QPointer<QMessageBox>> m_listAnswered;
};

#endif // MODALBOXCLOSER_H
