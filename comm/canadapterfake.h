#ifndef CANADAPTERFAKE_H
#define CANADAPTERFAKE_H

#include "canadapter.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// An in-process adapter for tests: records every call, answers with results
// the test sets, and hands out the frame records the test queues.
class CanAdapterFake : public CanAdapter
{
public:
    QString Name() const override { return QStringLiteral("fake"); }

    // Results of the calls (1 is success).
    quint32 nOpenResult = 1;
    quint32 nClearResult = 1;
    quint32 nInitResult = 1;
    quint32 nStartResult = 1;
    quint32 nCloseResult = 1;
    quint32 nTransmitResult = 1;
    // Receive returns this without writing anything when bReceiveOverride is set.
    bool bReceiveOverride = false;
    quint32 nReceiveResult = 0;

    // What the link did.
    QStringList listCalls; // "OpenDevice", "InitCAN", ... in call order
    quint32 nLastDevType = 0;
    quint32 nLastDevIndex = 0;
    quint32 nLastCanIndex = 0;
    STU_CAN_INIT_CONFIG stuLastInit;
    QList<STU_CAN_OBJ> listSent;
    quint32 nLastCapacity = 0;
    qint32 nLastWaitMs = -1;
    bool bOpen = false;

    // Records handed out by the next Receive calls (as many as fit).
    QList<STU_CAN_OBJ> listToReceive;
    // Raw 20-byte serial numbers, one per adapter found.
    QList<QByteArray> listSerials;

    void QueueReceive(quint32 nId, const QByteArray& baData, quint8 nExternFlag = 0);
    int CallCount(const QString& strCall) const { return listCalls.count(strCall); }

    quint32 OpenDevice(quint32 nDevType, quint32 nDevIndex, quint32 nReserved) override;
    quint32 CloseDevice(quint32 nDevType, quint32 nDevIndex) override;
    quint32 InitCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        const STU_CAN_INIT_CONFIG& stuInit) override;
    quint32 ClearBuffer(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 StartCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 ResetCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 Transmit(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        const STU_CAN_OBJ* pSend, quint32 nCount) override;
    quint32 Receive(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex, STU_CAN_OBJ* pReceive,
        quint32 nCapacity, qint32 nWaitMs) override;
    quint32 FindUsbDevice(STU_CAN_BOARD_INFO* pInfo, int nCapacity) override;

private:
    void Note(const char* pszCall, quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex = 0);
};

#endif // CANADAPTERFAKE_H
