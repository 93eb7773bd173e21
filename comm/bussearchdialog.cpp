/*
 * Builds the drive-search window around a BusScanner it owns. Check boxes for speeds and framings
 * feed UpdateChoice, which passes the checked ones to the scanner and shows the request count and
 * the worst-case time. OnStart clears the results and starts the scanner. While it runs, sigFound
 * rows go to the table and to m_listFound in the same order, sigProgress moves the bar, and
 * sigFinished leads to OnFinished, which sets the final state and unlocks the choice. The boxes
 * line up by index with m_listSpeeds and Framings(), and the table rows line up with m_listFound.
 */
#include "bussearchdialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Rounds up to whole seconds, then splits off minutes from one minute on: 1001 ms gives 2 s, and
// 61500 ms gives 62 s, shown as 1 min 2 s.
QString DurationText(qint64 nMs)
{
    const qint64 nSec = (nMs + 999) / 1000;
    if (nSec < 60)
        return BusSearchDialog::tr("%1 秒").arg(nSec);
    return BusSearchDialog::tr("%1 分 %2 秒").arg(nSec / 60).arg(nSec % 60);
}
}

// Stop bits vary in the outer loop and parity in the inner one, so the order is N1, E1, O1, N2,
// E2, O2; UpdateChoice relies on this order matching the framing boxes, which are built from the
// same call.
QList<STU_SERIAL_LINE> BusSearchDialog::Framings()
{
    QList<STU_SERIAL_LINE> list;
    for (int nStop : { 1, 2 }) {
        for (int nParity : { PARITY_NONE, PARITY_EVEN, PARITY_ODD }) {
            STU_SERIAL_LINE stu;
            stu.nParity = nParity;
            stu.nStopBits = nStop;
            list.append(stu);
        }
    }
    return list;
}

BusSearchDialog::BusSearchDialog(const QString& strPort, const QString& strAddr,
    const QList<int>& listSpeeds, const STU_SERIAL_LINE& stuCurrent, QWidget* parent)
    : QDialog(parent)
    , m_pScanner(new BusScanner(this))
    , m_listSpeeds(listSpeeds)
    , m_strPort(strPort)
    , m_strAddr(strAddr)
{
    setFont(QFont(QStringLiteral("微软雅黑"), 10));
    // Port and register stay fixed for the dialog's life; speeds and framings reach the scanner
    // only through UpdateChoice, first via RetranslateTexts at the end of the constructor.
    m_pScanner->SetPort(strPort);
    m_pScanner->SetRegister(strAddr);

    auto* pLayout = new QVBoxLayout(this);
    m_pLabelWhere = new QLabel;
    m_pLabelWhere->setWordWrap(true);
    pLayout->addWidget(m_pLabelWhere);

    m_pBoxSpeeds = new QGroupBox;
    auto* pSpeeds = m_pBoxSpeeds;
    auto* pSpeedGrid = new QGridLayout(pSpeeds);
    for (int i = 0; i < listSpeeds.size(); ++i) {
        auto* pBox = new QCheckBox(QString::number(listSpeeds.at(i)));
        pBox->setObjectName(QStringLiteral("checkBox_Baud%1").arg(listSpeeds.at(i)));
        pBox->setChecked(true);
        connect(pBox, &QCheckBox::toggled, this, &BusSearchDialog::UpdateChoice);
        // Five boxes to a row: the eighth speed (index 7) lands at row 1, column 2.
        pSpeedGrid->addWidget(pBox, i / 5, i % 5);
        m_listSpeedBoxes.append(pBox);
    }
    pLayout->addWidget(pSpeeds);

    m_pBoxFramings = new QGroupBox;
    auto* pFramings = m_pBoxFramings;
    auto* pFramingGrid = new QGridLayout(pFramings);
    const QList<STU_SERIAL_LINE> listFramings = Framings();
    for (int i = 0; i < listFramings.size(); ++i) {
        STU_SERIAL_LINE stu = listFramings.at(i);
        auto* pBox = new QCheckBox(FramingText(stu));
        pBox->setObjectName(QStringLiteral("checkBox_") + FramingText(stu));
        // Copying the current station into the candidate keeps the station from making the
        // comparison fail, so a framing starts checked only when it matches the panel's.
        stu.nStation = stuCurrent.nStation;
        pBox->setChecked(stu == stuCurrent);
        connect(pBox, &QCheckBox::toggled, this, &BusSearchDialog::UpdateChoice);
        // Three to a row puts the one-stop-bit framings on the first row and the two-stop-bit ones
        // on the second.
        pFramingGrid->addWidget(pBox, i / 3, i % 3);
        m_listFramingBoxes.append(pBox);
    }
    pLayout->addWidget(pFramings);

    m_pLabelDuration = new QLabel;
    m_pLabelDuration->setObjectName(QStringLiteral("label_Duration"));
    m_pLabelDuration->setWordWrap(true);
    pLayout->addWidget(m_pLabelDuration);

    auto* pButtons = new QHBoxLayout;
    m_pBtnStart = new QPushButton;
    m_pBtnStart->setObjectName(QStringLiteral("pushBtn_Start"));
    m_pBtnCancel = new QPushButton;
    m_pBtnCancel->setObjectName(QStringLiteral("pushBtn_Cancel"));
    m_pBtnCancel->setEnabled(false);
    for (QPushButton* pButton : { m_pBtnStart, m_pBtnCancel }) {
        pButton->setFixedHeight(30);
        pButtons->addWidget(pButton);
    }
    pLayout->addLayout(pButtons);
    connect(m_pBtnStart, &QPushButton::clicked, this, &BusSearchDialog::OnStart);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &BusSearchDialog::OnCancel);

    m_pProgress = new QProgressBar;
    m_pProgress->setObjectName(QStringLiteral("progressBar_Search"));
    m_pProgress->setValue(0);
    pLayout->addWidget(m_pProgress);
    m_pLabelState = new QLabel;
    m_pLabelState->setObjectName(QStringLiteral("label_State"));
    m_pLabelState->setWordWrap(true);
    pLayout->addWidget(m_pLabelState);

    m_pTable = new QTableWidget(0, 4);
    m_pTable->setObjectName(QStringLiteral("tableWidget_Found"));
    m_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_pTable->verticalHeader()->hide();
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    pLayout->addWidget(m_pTable, 1);
    // The row index doubles as the index into m_listFound, which holds because AddFound appends to
    // both together and OnStart clears both; a double-click during a search is ignored.
    connect(m_pTable, &QTableWidget::cellDoubleClicked, this, [this](int nRow, int) {
        if (nRow < 0 || nRow >= m_listFound.size() || m_pScanner->IsRunning())
            return;
        emit sigDriveChosen(m_listFound.at(nRow));
        accept();
    });

    connect(m_pScanner, &BusScanner::sigFound, this, &BusSearchDialog::AddFound);
    connect(m_pScanner, &BusScanner::sigProgress, this, [this](int nDone, int nTotal) {
        m_pProgress->setMaximum(nTotal);
        m_pProgress->setValue(nDone);
    });
    connect(m_pScanner, &BusScanner::sigFinished, this, &BusSearchDialog::OnFinished);
    resize(520, 560);
    // Runs last because it writes to every label, button and header built above.
    RetranslateTexts();
}

void BusSearchDialog::RetranslateTexts()
{
    setWindowTitle(tr("搜索驱动器"));
    m_pLabelWhere->setText(tr("端口：%1　读取寄存器：%2　站号 %3–%4")
                               .arg(m_strPort, m_strAddr.isEmpty() ? tr("无") : m_strAddr)
                               .arg(kMinStation)
                               .arg(kMaxStation));
    m_pBoxSpeeds->setTitle(tr("波特率"));
    m_pBoxFramings->setTitle(tr("数据格式"));
    m_pBtnStart->setText(tr("开始搜索"));
    m_pBtnCancel->setText(tr("取消"));
    m_pTable->setHorizontalHeaderLabels({ tr("站号"), tr("波特率"), tr("数据格式"), tr("读取值") });
    m_pTable->setToolTip(tr("双击一行，把该驱动器的设置填入设备连接窗口"));
    // Column 3 is rewritten because an exception's text comes from tr; the loop stops at the
    // shorter of the row count and m_listFound.
    for (int nRow = 0; nRow < m_pTable->rowCount() && nRow < m_listFound.size(); ++nRow) {
        if (QTableWidgetItem* pItem = m_pTable->item(nRow, 3))
            pItem->setText(ReadValueText(m_listFound.at(nRow)));
    }
    ShowState();
    // Also rewrites the duration line in the new language and refreshes the Start button.
    UpdateChoice();
}

void BusSearchDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateTexts();
    QDialog::changeEvent(event);
}

QString BusSearchDialog::ReadValueText(const STU_BUS_DRIVE& stuDrive)
{
    // A nonzero exception wins over the value and is shown as two upper-case hex digits (2 becomes
    // 02, 139 becomes 8B); with no exception, the register value is shown in decimal.
    return stuDrive.nException ? tr("异常码 %1")
                                     .arg(QString::number(stuDrive.nException, 16)
                                              .rightJustified(2, QLatin1Char('0'))
                                              .toUpper())
                               : QString::number(stuDrive.nValue);
}

void BusSearchDialog::ShowState()
{
    QString strText;
    // Idle leaves the label empty; the two error states append the reason saved in
    // m_strStateError.
    switch (m_eState) {
    case SearchState::Idle:
        break;
    case SearchState::CannotStart:
        strText = tr("无法开始搜索：") + m_strStateError;
        break;
    case SearchState::Running:
        strText = tr("正在搜索…");
        break;
    case SearchState::Broken:
        strText = tr("搜索中断：") + m_strStateError;
        break;
    case SearchState::Done:
    case SearchState::Cancelled:
        // Done and Cancelled differ only in the first phrase; the double-click hint appears only
        // when something was found.
        strText = tr("%1，找到 %2 个驱动器%3")
                      .arg(m_eState == SearchState::Cancelled ? tr("搜索已取消") : tr("搜索完成"))
                      .arg(m_listFound.size())
                      .arg(m_listFound.isEmpty() ? QString() : tr("；双击一行填入设置"));
        break;
    }
    m_pLabelState->setText(strText);
}

void BusSearchDialog::UpdateChoice()
{
    QList<int> listSpeeds;
    for (int i = 0; i < m_listSpeedBoxes.size(); ++i) {
        if (m_listSpeedBoxes.at(i)->isChecked())
            listSpeeds.append(m_listSpeeds.at(i));
    }
    QList<STU_SERIAL_LINE> listFramings;
    const QList<STU_SERIAL_LINE> listAll = Framings();
    for (int i = 0; i < m_listFramingBoxes.size(); ++i) {
        if (m_listFramingBoxes.at(i)->isChecked())
            listFramings.append(listAll.at(i));
    }
    m_pScanner->SetSpeeds(listSpeeds);
    m_pScanner->SetFramings(listFramings);
    // When nCount is zero, Start is disabled and the estimate gives way to a prompt to pick a
    // speed and a framing; the per-request figure uses the first checked speed.
    const int nCount = m_pScanner->RequestCount();
    // Said before the search starts: every station silent is the longest case.
    m_pLabelDuration->setText(nCount > 0
            ? tr("共 %1 次请求（每次最长 %2 ms），预计最长用时 %3")
                  .arg(nCount)
                  .arg(listSpeeds.isEmpty() ? 0 : m_pScanner->RequestMs(listSpeeds.first()))
                  .arg(DurationText(m_pScanner->ExpectedMs()))
            : tr("请至少选择一个波特率和一个数据格式"));
    // The running check matters when RetranslateTexts calls this mid-search.
    m_pBtnStart->setEnabled(nCount > 0 && !m_pScanner->IsRunning());
}

void BusSearchDialog::OnStart()
{
    m_listFound.clear();
    m_pTable->setRowCount(0);
    // At least 1, so a failed start never leaves minimum and maximum both 0, which a QProgressBar
    // shows as a busy indicator.
    m_pProgress->setMaximum(qMax(1, m_pScanner->RequestCount()));
    m_pProgress->setValue(0);
    // On failure, the controls stay unlocked so the choice can be changed and the search retried.
    if (!m_pScanner->Start()) {
        m_strStateError = m_pScanner->LastError();
        m_eState = SearchState::CannotStart;
        ShowState();
        return;
    }
    m_eState = SearchState::Running;
    ShowState();
    m_pBtnStart->setEnabled(false);
    m_pBtnCancel->setEnabled(true);
    // Locked while running, because a toggle would call UpdateChoice and change the scanner's
    // speeds and framings mid-search.
    for (QCheckBox* pBox : m_listSpeedBoxes + m_listFramingBoxes)
        pBox->setEnabled(false);
}

void BusSearchDialog::OnCancel()
{
    // The state change comes later, from OnFinished when sigFinished arrives.
    m_pScanner->Cancel();
}

void BusSearchDialog::reject()
{
    // Closing the window ends a search that is still running.
    m_pScanner->Cancel();
    QDialog::reject();
}

void BusSearchDialog::AddFound(const STU_BUS_DRIVE& stuDrive)
{
    m_listFound.append(stuDrive);
    const int nRow = m_pTable->rowCount();
    m_pTable->insertRow(nRow);
    // Cell order matches the headers set in RetranslateTexts.
    const QStringList listCells { QString::number(stuDrive.stuLine.nStation),
        QString::number(stuDrive.nBaud), FramingText(stuDrive.stuLine), ReadValueText(stuDrive) };
    for (int i = 0; i < listCells.size(); ++i)
        m_pTable->setItem(nRow, i, new QTableWidgetItem(listCells.at(i)));
}

void BusSearchDialog::OnFinished(bool bCancelled)
{
    m_strStateError = m_pScanner->LastError();
    // A stored error wins over cancellation, so a search broken off by a failure reads as broken
    // even if bCancelled is true.
    m_eState = !m_strStateError.isEmpty() ? SearchState::Broken
        : bCancelled                      ? SearchState::Cancelled
                                          : SearchState::Done;
    ShowState();
    m_pBtnCancel->setEnabled(false);
    for (QCheckBox* pBox : m_listSpeedBoxes + m_listFramingBoxes)
        pBox->setEnabled(true);
    // Recomputes the estimate and the Start button now that the search has ended.
    UpdateChoice();
}
