#ifndef MODALCLOSER_H
#define MODALCLOSER_H

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Closes every message box that opens while it lives and keeps "title|text"
// of each, so that tests never block on a modal box.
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
            pBox->done(QMessageBox::Ok);
        });
        m_timer.start(5);
    }
    QStringList listSeen;

private:
    QTimer m_timer;
};

#endif // MODALCLOSER_H
