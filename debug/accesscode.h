#ifndef ACCESSCODE_H
#define ACCESSCODE_H

#include <QByteArray>
#include <QString>

// The access code that guards protected debug functions. Only a salted
// PBKDF2-HMAC-SHA256 record of it is ever stored or compiled in:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>
// sysConfig.ini key Debug/AccessCodeHash overrides the built-in record.
namespace AccessCode {

constexpr int kDefaultIterations = 100000;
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

} // namespace AccessCode

#endif // ACCESSCODE_H
