#ifndef TRAFFICLOGGER_H
#define TRAFFICLOGGER_H

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>

// A record of what crosses the link, for support cases: one line per chunk
// read, frame written or event, with the time of day to the millisecond.
//
//   2026-12-17 15:11:10.123 TX 01 03 20 01 00 01 de 0a
//   2026-12-17 15:11:10.131 RX 01 03 02 12 34 b5 33
//   2026-12-17 15:11:10.210 TX 008 01 03 20 01 00 01 00 00      (CAN: identifier first)
//   2026-12-17 15:11:10.650 -- no answer in 400 ms
//
// Lines are written at once, so a crash loses nothing. Safe to use from the
// serial link's worker thread and the GUI thread at the same time.
class TrafficLogger
{
public:
    enum Direction
    {
        Out, // to the drive
        In, // from the drive
    };

    TrafficLogger() = default;
    TrafficLogger(const TrafficLogger&) = delete;
    TrafficLogger& operator=(const TrafficLogger&) = delete;

    // Opens (appends to) the file; false with ErrorString when it cannot be written.
    bool Open(const QString& strPath);
    bool IsOpen() const;
    QString ErrorString() const;
    QString FileName() const;

    // bytes as they crossed the line; nCanId >= 0 gives a CAN frame's identifier
    void Record(Direction eDir, const QByteArray& baData, qint64 nCanId = -1);
    // An event in words (open, close, time-out).
    void Note(const QString& strText);

    static QString FormatBytes(
        const QDateTime& time, Direction eDir, const QByteArray& baData, qint64 nCanId = -1);
    static QString FormatNote(const QDateTime& time, const QString& strText);

private:
    void Write(const QString& strLine);

    mutable QMutex m_mutex;
    QFile m_file;
    QString m_strError;
};

#endif // TRAFFICLOGGER_H
