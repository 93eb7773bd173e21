#ifndef YMODEMFILETRANSMIT_H
#define YMODEMFILETRANSMIT_H

#include "ymodem.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTimer>

// Sends one file with YMODEM over a serial port of its own or any other
// device (a pipe, a socket), driving the engine from a 10 ms timer on the
// calling thread.
class YmodemFileTransmit : public QObject, public Ymodem
{
    Q_OBJECT
public:
    explicit YmodemFileTransmit(QObject* parent = nullptr);
    ~YmodemFileTransmit() override;

    void SetFileName(const QString& strFileName);
    void SetPortName(const QString& strPortName);
    void SetPortBaudRate(qint32 nBaudRate);
    // Sends over this device instead of the serial port; nullptr goes back to
    // the port. The device stays the caller's: one that is closed is opened by
    // Start() and closed after the outcome, as the port is, one already open
    // (a connected socket, a running process) is left open. Set it between
    // transfers.
    void SetDevice(QIODevice* pDevice);

    // Opens the port and starts waiting for the receiver. Returns false, with
    // nothing sent, when the file cannot be announced or the port cannot be opened.
    bool Start();
    // Cancels a running transfer at once (five CAN bytes); the outcome Aborted
    // follows in 100 ms. Nothing happens once the outcome is known.
    void Stop();

    // Why the last Start() was refused or the last transfer did not finish;
    // empty after a transfer that finished.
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
    // A final outcome; strWhy says what went wrong when the engine cannot.
    Code EndTransfer(Status status, bool bCloseFile, const QString& strWhy = QString());
    QString CauseText(Status status) const;
    QIODevice* Device() const;

    QFile* m_pFile;
    QSerialPort* m_pSerialPort;
    QPointer<QIODevice> m_pDevice; // given by the caller; the serial port when null
    bool m_bDeviceGiven = false;
    bool m_bOpenedHere = false; // Start() opened the device, so the outcome closes it
    bool m_bActive = false; // from Start() until the outcome has been reported
    QTimer* m_pReadTimer;
    QTimer* m_pWriteTimer;
    qint64 m_nFileSize = 0;
    qint64 m_nFileCount = 0;
    int m_nProgress = 0;
    Status m_status = Establishing;
    QString m_strError;
    QString m_strWriteError; // the first write that failed in this transfer
};

Q_DECLARE_METATYPE(YmodemFileTransmit::Status)

#endif // YMODEMFILETRANSMIT_H
