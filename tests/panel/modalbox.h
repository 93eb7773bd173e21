#ifndef MODALBOX_H
#define MODALBOX_H

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

// Closes the next modal message box as soon as it shows and keeps its title and text.
class ModalBox : public QObject
{
public:
    ModalBox()
    {
        auto* pTimer = new QTimer(this);
        QObject::connect(pTimer, &QTimer::timeout, this, [this] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox)
                return;
            m_strTitle = pBox->windowTitle();
            m_strText = pBox->text();
            ++m_nShown;
            pBox->done(QMessageBox::Ok);
        });
        pTimer->start(10);
    }
    QString Title() const { return m_strTitle; }
    QString Text() const { return m_strText; }
    int Shown() const { return m_nShown; }

private:
    QString m_strTitle;
    QString m_strText;
    int m_nShown = 0;
};

#endif // MODALBOX_H
