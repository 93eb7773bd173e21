/*
 * Writes a timestamped text record of link traffic and notes to one file, one line per event. A
 * mutex guards the file and the error text, so any thread may record. Until Open succeeds, and
 * after a failed write closes the file, lines are dropped silently and ErrorString tells why.
 */
#include "trafficlogger.h"

#include <QMutexLocker>

namespace {
QString Stamp(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}
}

bool TrafficLogger::Open(const QString& strPath)
{
    QMutexLocker locker(&m_mutex);
    // Opening again switches files: the previous one is closed first, so only one is ever open.
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(strPath);
    // Append keeps the lines of earlier sessions in the same file.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_strError = m_file.errorString();
        return false;
    }
    m_strError.clear();
    return true;
}

bool TrafficLogger::IsOpen() const
{
    QMutexLocker locker(&m_mutex);
    return m_file.isOpen();
}

QString TrafficLogger::ErrorString() const
{
    QMutexLocker locker(&m_mutex);
    return m_strError;
}

QString TrafficLogger::FileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_file.fileName();
}

QString TrafficLogger::FormatBytes(
    const QDateTime& time, Direction eDir, const QByteArray& baData, qint64 nCanId)
{
    QString strLine = Stamp(time) + (eDir == Out ? QLatin1String(" TX") : QLatin1String(" RX"));
    // A negative id means the frame has none; an id is printed as at least three hex digits, e.g.
    // 0x601 as 601 and 0x5 as 005.
    if (nCanId >= 0)
        strLine += QStringLiteral(" %1").arg(nCanId, 3, 16, QLatin1Char('0'));
    if (!baData.isEmpty())
        strLine += QLatin1Char(' ') + QString::fromLatin1(baData.toHex(' '));
    return strLine;
}

QString TrafficLogger::FormatNote(const QDateTime& time, const QString& strText)
{
    return Stamp(time) + QLatin1String(" -- ") + strText;
}

void TrafficLogger::Record(Direction eDir, const QByteArray& baData, qint64 nCanId)
{
    Write(FormatBytes(QDateTime::currentDateTime(), eDir, baData, nCanId));
}

void TrafficLogger::Note(const QString& strText)
{
    Write(FormatNote(QDateTime::currentDateTime(), strText));
}

void TrafficLogger::Write(const QString& strLine)
{
    QMutexLocker locker(&m_mutex);
    if (!m_file.isOpen())
        return;
    const QByteArray baLine = strLine.toUtf8() + '\n';
    // Each line is flushed at once, so the file stays current even if the program stops.
    if (m_file.write(baLine) != baLine.size() || !m_file.flush()) {
        // A full disk ends the record rather than every write failing in turn.
        m_strError = m_file.errorString();
        m_file.close();
    }
}
