#ifndef YMODEMFILETRANSMIT_H
#define YMODEMFILETRANSMIT_H

#include "ymodem.h"

#include <QFile>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

// Sends one file with YMODEM over a serial port, driving the engine from a
// 10 ms timer on the calling thread.
class YmodemFileTransmit : public QObject, public Ymodem
{
    Q_OBJECT
public:
    explicit YmodemFileTransmit(QObject* parent = nullptr);
    ~YmodemFileTransmit() override;

    void SetFileName(const QString& strFileName);
    void SetPortName(const QString& strPortName);
    void SetPortBaudRate(qint32 nBaudRate);

    // Opens the port and starts waiting for the receiver. Returns false, with
    // nothing sent, when the file cannot be announced or the port cannot be opened.
    bool Start();
    // Cancels at once (five CAN bytes); the outcome Aborted follows in 100 ms.
    void Stop();

    // Why the last Start() failed.
    QString ErrorString() const { return m_strError; }

    // Whether block 0 can carry the name of this file with its size; if not,
    // pReason gets a text for the user.
    static bool CheckFileHeader(const QString& strFileName, QString* pReason = nullptr);

signals:
    void transmitProgress(int progress);
    void transmitStatus(YmodemFileTransmit::Status status);

private slots:
    void readTimeOut();
    void writeTimeOut();

private:
    uint32_t ReadLink(uint8_t* pBuff, uint32_t nSize) override;
    uint32_t WriteLink(const uint8_t* pBuff, uint32_t nSize) override;
    Code OnTransferEvent(Status status, uint8_t* pBuff, uint32_t* pLen) override;
    Code EndTransfer(Status status, bool bCloseFile);

    QFile* m_pFile;
    QSerialPort* m_pSerialPort;
    QTimer* m_pReadTimer;
    QTimer* m_pWriteTimer;
    qint64 m_nFileSize = 0;
    qint64 m_nFileCount = 0;
    int m_nProgress = 0;
    Status m_status = Establishing;
    QString m_strError;
};

Q_DECLARE_METATYPE(YmodemFileTransmit::Status)

#endif // YMODEMFILETRANSMIT_H
