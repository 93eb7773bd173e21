/*
 * Derives, stores and checks salted PBKDF2-SHA256 records of the access code, and paces wrong
 * tries. MakeRecord draws a random salt and joins scheme, round count, salt and key with '$'.
 * Verify splits such a record with ParseRecord, derives a key from the candidate with the same
 * salt and rounds, and compares the two in constant time. LoadRecord, StoreCode and ResetCode
 * read, write and remove the record under one INI key, and LoadRecord falls back to the
 * compiled-in record. Throttle keeps a process-wide count of wrong tries and the earliest time of
 * the next try.
 */
#include "accesscode.h"

#include "accesscodedefault.h"

#include <QElapsedTimer>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <limits>

namespace AccessCode {

static const char* const kScheme = "pbkdf2-sha256";

QString SettingsKey()
{
    return QStringLiteral("Debug/AccessCodeHash");
}

QString BuiltInRecord()
{
    return QStringLiteral(SERVO_ACCESS_CODE_HASH);
}

static QByteArray DeriveKey(const QString& strCode, const QByteArray& baSalt, int nIterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, strCode.toUtf8(), baSalt, nIterations, kKeyBytes);
}

// Splits a record; false when any part is missing or out of bounds.
static bool ParseRecord(
    const QString& strRecord, int& nIterations, QByteArray& baSalt, QByteArray& baKey)
{
    // Surrounding blanks from the INI file are trimmed first. A record
    // "pbkdf2-sha256$100000$<salt>$<key>" gives four parts; a missing part or an extra '$' changes
    // the count and fails.
    const QStringList listParts = strRecord.trimmed().split(QLatin1Char('$'));
    if (listParts.size() != 4 || listParts.at(0) != QLatin1String(kScheme))
        return false;
    bool bOk = false;
    nIterations = listParts.at(1).toInt(&bOk);
    if (!bOk || nIterations < kMinIterations || nIterations > kMaxIterations)
        return false;
    const auto options = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(listParts.at(2).toLatin1(), options);
    const auto key = QByteArray::fromBase64Encoding(listParts.at(3).toLatin1(), options);
    // AbortOnBase64DecodingErrors turns bad base64 into a failed result instead of a partial
    // decode. The salt needs at least 8 bytes, and the key exactly kKeyBytes (32), the length
    // DeriveKey produces.
    if (!salt || !key || salt.decoded.size() < 8 || key.decoded.size() != kKeyBytes)
        return false;
    baSalt = salt.decoded;
    baKey = key.decoded;
    return true;
}

bool IsWellFormed(const QString& strRecord)
{
    int nIterations = 0;
    QByteArray baSalt, baKey;
    return ParseRecord(strRecord, nIterations, baSalt, baKey);
}

QString MakeRecord(const QString& strCode, int nIterations)
{
    QByteArray baSalt(kSaltBytes, Qt::Uninitialized);
    // The system generator draws from the operating system's secure source.
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32*>(baSalt.data()), kSaltBytes / int(sizeof(quint32)));
    const QByteArray baKey = DeriveKey(strCode, baSalt, nIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(nIterations)
        .arg(QString::fromLatin1(baSalt.toBase64()), QString::fromLatin1(baKey.toBase64()));
}

bool ConstantTimeEqual(const QByteArray& baA, const QByteArray& baB)
{
    if (baA.size() != baB.size())
        return false;
    // Every byte is visited whatever differs, so the time does not tell where.
    volatile unsigned char cDiff = 0;
    for (int i = 0; i < baA.size(); ++i)
        cDiff |= static_cast<unsigned char>(baA.at(i) ^ baB.at(i));
    return cDiff == 0;
}

bool Verify(const QString& strRecord, const QString& strCode)
{
    int nIterations = 0;
    QByteArray baSalt, baKey;
    if (!ParseRecord(strRecord, nIterations, baSalt, baKey))
        return false;
    return ConstantTimeEqual(DeriveKey(strCode, baSalt, nIterations), baKey);
}

static void OpenIni(QSettings& settings)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#endif
}

QString LoadRecord(const QString& strIniPath)
{
    QSettings settings(strIniPath, QSettings::IniFormat);
    OpenIni(settings);
    if (settings.contains(SettingsKey()))
        return settings.value(SettingsKey()).toString();
    return BuiltInRecord();
}

bool StoreCode(const QString& strIniPath, const QString& strCode, int nIterations)
{
    // An empty code or an out-of-range round count writes nothing. Every record written here has
    // the scheme, a round count in range, a 16-byte salt and a 32-byte key, so ParseRecord accepts
    // it.
    if (strCode.isEmpty() || nIterations < kMinIterations || nIterations > kMaxIterations)
        return false;
    QSettings settings(strIniPath, QSettings::IniFormat);
    OpenIni(settings);
    settings.setValue(SettingsKey(), MakeRecord(strCode, nIterations));
    // sync() writes the file at once, so status() reports a write failure to the caller here.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool ResetCode(const QString& strIniPath)
{
    QSettings settings(strIniPath, QSettings::IniFormat);
    OpenIni(settings);
    // Once the key is gone, LoadRecord returns BuiltInRecord().
    settings.remove(SettingsKey());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

Throttle& Throttle::Instance()
{
    static Throttle s_throttle;
    return s_throttle;
}

Throttle::Throttle(Clock fnClock)
    : m_fnClock(std::move(fnClock))
{
}

void Throttle::SetClock(Clock fnClock)
{
    m_fnClock = std::move(fnClock);
    Reset();
}

void Throttle::Reset()
{
    m_nFailures = 0;
    m_nNextTryMs = 0;
}

qint64 Throttle::Now() const
{
    if (m_fnClock)
        return m_fnClock();
    // Without an injected clock, one QElapsedTimer shared by every Throttle starts on the first
    // call, so times count milliseconds from then.
    static QElapsedTimer s_timer;
    if (!s_timer.isValid())
        s_timer.start();
    return s_timer.elapsed();
}

int Throttle::WaitSeconds(int nFailures)
{
    constexpr int kFreeTries = 3;
    constexpr int kMaxWait = 30;
    if (nFailures < kFreeTries)
        return 0;
    const int nDoublings = nFailures - kFreeTries;
    // Failures 1 and 2 wait 0 s; 3 waits 1 s, 4 waits 2 s, 5 waits 4 s, 6 waits 8 s, 7 waits 16 s,
    // and 8 or more wait 30 s. The check at five doublings also keeps the shift from overflowing
    // for large counts.
    return nDoublings >= 5 ? kMaxWait : qMin(kMaxWait, 1 << nDoublings);
}

qint64 Throttle::RemainingMs() const
{
    // Zero means no pending wait. Reset sets it, and so does a failure still within the free
    // tries.
    if (m_nNextTryMs == 0)
        return 0;
    return qMax<qint64>(0, m_nNextTryMs - Now());
}

int Throttle::RecordFailure()
{
    // The count stops at INT_MAX instead of wrapping to a negative number, which would bring back
    // the free tries.
    if (m_nFailures < std::numeric_limits<int>::max())
        ++m_nFailures;
    const int nWait = WaitSeconds(m_nFailures);
    // A zero wait clears the deadline instead of storing the current time.
    m_nNextTryMs = nWait > 0 ? Now() + nWait * 1000 : 0;
    return nWait;
}

void Throttle::RecordSuccess()
{
    Reset();
}

} // namespace AccessCode
