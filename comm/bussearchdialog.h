#ifndef BUSSEARCHDIALOG_H
#define BUSSEARCHDIALOG_H

#include "busscan.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "搜索驱动器": searches the panel's port for drives at the chosen speeds and
// framings and lists each one as it answers; a double-click on a found drive
// hands it to the panel (sigDriveChosen) and closes the window.
class BusSearchDialog : public QDialog
{
    Q_OBJECT
public:
    // strPort: the port searched; strAddr: the model's register asked;
    // listSpeeds: the speeds offered (all chosen at first); stuCurrent: the
    // panel's framing, chosen at first.
    BusSearchDialog(const QString& strPort, const QString& strAddr, const QList<int>& listSpeeds,
        const STU_SERIAL_LINE& stuCurrent, QWidget* parent = nullptr);

    BusScanner* Scanner() const { return m_pScanner; }
    // The framings offered: 8N1, 8E1, 8O1, 8N2, 8E2, 8O2.
    static QList<STU_SERIAL_LINE> Framings();

signals:
    void sigDriveChosen(STU_BUS_DRIVE stuDrive);

public slots:
    void OnStart();
    void OnCancel();

protected:
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    // Where the search stands, shown under the progress bar.
    enum class SearchState
    {
        Idle,
        CannotStart,
        Running,
        Broken,
        Done,
        Cancelled,
    };

    void RetranslateTexts();
    void ShowState();
    static QString ReadValueText(const STU_BUS_DRIVE& stuDrive);
    void UpdateChoice();
    void AddFound(const STU_BUS_DRIVE& stuDrive);
    void OnFinished(bool bCancelled);

    BusScanner* m_pScanner = nullptr;
    QList<int> m_listSpeeds;
    QList<QCheckBox*> m_listSpeedBoxes;
    QList<QCheckBox*> m_listFramingBoxes;
    QLabel* m_pLabelDuration = nullptr;
    QLabel* m_pLabelState = nullptr;
    QPushButton* m_pBtnStart = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QTableWidget* m_pTable = nullptr;
    QList<STU_BUS_DRIVE> m_listFound;
    QString m_strPort;
    QString m_strAddr;
    QLabel* m_pLabelWhere = nullptr;
    QGroupBox* m_pBoxSpeeds = nullptr;
    QGroupBox* m_pBoxFramings = nullptr;
    SearchState m_eState = SearchState::Idle;
    QString m_strStateError;
};

#endif // BUSSEARCHDIALOG_H
