/*
 * Holds the state, last error and traffic record that every link shares, with the error text and
 * the logger under one mutex so that different threads can set and read them.
 */
#include "servolink.h"

ServoLink::ServoLink(QObject* parent)
    : QObject(parent)
{
}

ServoLink::~ServoLink() = default;

QString ServoLink::LastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strLastError;
}

void ServoLink::SetState(State eState)
{
    // Only a real change is emitted, so setting the same state again stays silent.
    if (StoreState(eState))
        PublishState();
}

void ServoLink::SetLastError(const QString& strError)
{
    {
        // The lock is released before LogNote, which takes it again through Logger.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strLastError = strError;
    }
    LogNote(QStringLiteral("error: ") + strError);
    emit sigLinkError(strError);
}

void ServoLink::ClearLastError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strLastError.clear();
}

void ServoLink::SetTrafficLogger(std::shared_ptr<TrafficLogger> pLogger)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag changes under the lock together with the pointer; Logger reads it first so it can
    // skip the lock when there is no logger.
    m_bLogging = pLogger != nullptr;
    m_pLogger = std::move(pLogger);
}

std::shared_ptr<TrafficLogger> ServoLink::Logger() const
{
    if (!m_bLogging)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pLogger;
}

void ServoLink::LogTraffic(TrafficLogger::Direction eDir, const QByteArray& baData, qint64 nCanId)
{
    if (const auto pLogger = Logger())
        pLogger->Record(eDir, baData, nCanId);
}

void ServoLink::LogNote(const QString& strText)
{
    if (const auto pLogger = Logger())
        pLogger->Note(strText);
}
