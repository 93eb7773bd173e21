#ifndef ACCESSCODE_H
#define ACCESSCODE_H

#include <QByteArray>
#include <QString>
#include <functional>

// The access code that guards protected debug functions. Only a salted
// PBKDF2-HMAC-SHA256 record of it is ever stored or compiled in:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>
// sysConfig.ini key Debug/AccessCodeHash overrides the built-in record.
namespace AccessCode {

constexpr int kDefaultIterations = 100000;
// A record derived with fewer rounds is too cheap to guess against and counts
// as malformed; more than the maximum would stall the dialog.
constexpr int kMinIterations = 100000;
constexpr int kMaxIterations = 10000000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

// The settings key that holds an administrator's record.
QString SettingsKey();

// The record compiled into the program (the factory code).
QString BuiltInRecord();

// A fresh record for strCode with a random salt.
QString MakeRecord(const QString& strCode, int nIterations = kDefaultIterations);

// True when the record is well formed and was made from strCode. The derived
// keys are compared in constant time. A malformed record matches nothing.
bool Verify(const QString& strRecord, const QString& strCode);

// True when strRecord has the layout above with sane figures.
bool IsWellFormed(const QString& strRecord);

// The record in force: the one in the INI file when the key is present, the
// built-in one otherwise.
QString LoadRecord(const QString& strIniPath);

// Writes a new record for strCode into the INI file; false when it could not be written.
bool StoreCode(
    const QString& strIniPath, const QString& strCode, int nIterations = kDefaultIterations);

// Removes the key, so the built-in code applies again.
bool ResetCode(const QString& strIniPath);

// Constant-time equality of two byte strings of the same length.
bool ConstantTimeEqual(const QByteArray& baA, const QByteArray& baB);

// Paces the tries of the access code for the whole program, so that closing
// and reopening the dialog does not start afresh: after the third wrong code
// in a row each try waits, 1 s first and twice as long after every further
// wrong code, at most 30 s. A right code ends the waiting.
class Throttle
{
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    static Throttle& Instance();
    explicit Throttle(Clock fnClock = Clock());

    // Tests drive the time themselves.
    void SetClock(Clock fnClock);
    void Reset();

    // The wait after the nFailures-th wrong code in a row, in seconds.
    static int WaitSeconds(int nFailures);

    int Failures() const { return m_nFailures; }
    // How long the next try still has to wait, in milliseconds (0: now).
    qint64 RemainingMs() const;
    // A wrong code; returns the wait before the next try, in seconds.
    int RecordFailure();
    void RecordSuccess();

private:
    qint64 Now() const;

    Clock m_fnClock;
    int m_nFailures = 0;
    qint64 m_nNextTryMs = 0;
};

} // namespace AccessCode

#endif // ACCESSCODE_H
