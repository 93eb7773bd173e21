#ifndef MODALCLOSER_H
#define MODALCLOSER_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

// Closes every message box that opens while it lives and keeps "title|text"
// of each, so that tests never block on a modal box. A box that offers a
// button whose text is strPress is answered with that button.
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox)
                return;
            listSeen.append(pBox->windowTitle() + QLatin1Char('|') + pBox->text());
            listDetails.append(pBox->informativeText());
            if (fnSeen)
                fnSeen(listSeen.last());
            for (QAbstractButton* pButton : pBox->buttons()) {
                if (!strPress.isEmpty() && pButton->text() == strPress) {
                    pButton->click();
                    return;
                }
            }
            pBox->done(QMessageBox::Ok);
        });
        m_timer.start(5);
    }
    QStringList listSeen;
    QStringList listDetails; // informative texts, in the same order
    QString strPress;
    std::function<void(const QString&)> fnSeen; // called before a box is answered

private:
    QTimer m_timer;
};

#endif // MODALCLOSER_H
