/*
 * Stands in for the adapter library in tests: each call is logged by name with its device and
 * channel numbers and returns a result the test set. bOpen is the state the calls share:
 * OpenDevice sets it, CloseDevice clears it, and Receive hands out queued records only while it is
 * set, unless bReceiveOverride answers first.
 */
#include "canadapterfake.h"

#include <cstring>

void CanAdapterFake::QueueReceive(quint32 nId, const QByteArray& baData, quint8 nExternFlag)
{
    STU_CAN_OBJ stuObj;
    stuObj.nId = nId;
    stuObj.nExternFlag = nExternFlag;
    // Data beyond 8 bytes is dropped: a 10-byte array queues only its first 8.
    stuObj.nDataLen = quint8(qMin(baData.size(), 8));
    std::memcpy(stuObj.abData, baData.constData(), stuObj.nDataLen);
    listToReceive.append(stuObj);
}

void CanAdapterFake::Note(
    const char* pszCall, quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex)
{
    listCalls << QString::fromLatin1(pszCall);
    nLastDevType = nDevType;
    nLastDevIndex = nDevIndex;
    nLastCanIndex = nCanIndex;
}

quint32 CanAdapterFake::OpenDevice(quint32 nDevType, quint32 nDevIndex, quint32)
{
    Note("OpenDevice", nDevType, nDevIndex);
    // A later failed open does not clear an earlier success.
    bOpen = bOpen || nOpenResult == 1;
    return nOpenResult;
}

quint32 CanAdapterFake::CloseDevice(quint32 nDevType, quint32 nDevIndex)
{
    Note("CloseDevice", nDevType, nDevIndex);
    // A result of 0 is a failed close, and the device then stays open.
    if (nCloseResult != 0)
        bOpen = false;
    return nCloseResult;
}

quint32 CanAdapterFake::InitCan(
    quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex, const STU_CAN_INIT_CONFIG& stuInit)
{
    Note("InitCAN", nDevType, nDevIndex, nCanIndex);
    stuLastInit = stuInit;
    return nInitResult;
}

quint32 CanAdapterFake::ClearBuffer(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex)
{
    Note("ClearBuffer", nDevType, nDevIndex, nCanIndex);
    return nClearResult;
}

quint32 CanAdapterFake::StartCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex)
{
    Note("StartCAN", nDevType, nDevIndex, nCanIndex);
    return nStartResult;
}

quint32 CanAdapterFake::ResetCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex)
{
    Note("ResetCAN", nDevType, nDevIndex, nCanIndex);
    return 1;
}

quint32 CanAdapterFake::Transmit(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
    const STU_CAN_OBJ* pSend, quint32 nCount)
{
    Note("Transmit", nDevType, nDevIndex, nCanIndex);
    // Records are kept even when nTransmitResult reports failure.
    for (quint32 i = 0; i < nCount; ++i)
        listSent.append(pSend[i]);
    return nTransmitResult;
}

quint32 CanAdapterFake::Receive(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
    STU_CAN_OBJ* pReceive, quint32 nCapacity, qint32 nWaitMs)
{
    // Polls are frequent: recorded in the fields only, not in listCalls.
    nLastCapacity = nCapacity;
    nLastWaitMs = nWaitMs;
    Q_UNUSED(nDevType);
    Q_UNUSED(nDevIndex);
    Q_UNUSED(nCanIndex);
    if (bReceiveOverride)
        return nReceiveResult;
    if (!bOpen)
        return kCanReceiveFailed;
    quint32 nCount = 0;
    // Oldest first: with 3 queued and capacity 2 this returns 2, and the third waits for the next
    // call.
    while (nCount < nCapacity && !listToReceive.isEmpty())
        pReceive[nCount++] = listToReceive.takeFirst();
    return nCount;
}

quint32 CanAdapterFake::FindUsbDevice(STU_CAN_BOARD_INFO* pInfo, int nCapacity)
{
    listCalls << QStringLiteral("FindUsbDevice");
    for (int i = 0; i < listSerials.size() && i < nCapacity; ++i) {
        pInfo[i] = STU_CAN_BOARD_INFO();
        const QByteArray& baSerial = listSerials.at(i);
        // Longer serials are cut to the field's size; shorter ones leave the rest as reset above.
        std::memcpy(pInfo[i].szSerialNum, baSerial.constData(),
            size_t(qMin(baSerial.size(), int(sizeof(pInfo[i].szSerialNum)))));
    }
    // The full count, not the number written: 3 serials with room for 2 fill 2 entries and return
    // 3.
    return quint32(listSerials.size());
}
