#ifndef REGISTERTYPE_H
#define REGISTERTYPE_H

#include <QByteArray>
#include <QString>

// Data types of drive registers, as the type attributes of description files
// name them. Every width, sign, range and display rule of a type is a row of
// the table in registertype.cpp; code elsewhere asks the table and never
// compares type texts.
//
// A text that names no row is one of the two unknown kinds: two registers when
// the text contains "32", one otherwise. Their registers are read as one plain
// big-endian number.
enum class RegType
{
    U16,
    I16,
    U32,
    I32,
    H16,
    Unknown,
    Unknown32,
};

// One row of the register-type table.
struct RegTypeInfo
{
    RegType eType;
    const char* pszName; // the type text; empty for the unknown kinds
    int nRegisters; // 16-bit registers per value; several go low word first
    bool bSigned; // two's complement
    bool bHex; // shown, typed and stored as hexadecimal text
    // Raw values of the type. For the unknown kinds: what their plain reading
    // can give (0 to 0xFFFF, or 0 to 2^31 - 1 for two registers).
    qint64 nMin;
    qint64 nMax;

    // A type of its own (not one of the unknown kinds): its registers are read
    // by width and sign, and parameters of it can be converted and written.
    bool IsKnown() const { return pszName[0] != '\0'; }
    int Bytes() const { return 2 * nRegisters; }
};

// The table row of a type (the row of Unknown for a value outside the enumeration).
const RegTypeInfo& RegTypeInfoOf(RegType eType);

// The type a text names, compared exactly and case-sensitively.
RegType ParseRegType(const QString& strText);

// The raw value of one value's register bytes, as they travel: each register
// high byte first, the low register first. The bytes of a known type's width
// are read by its width and sign; anything else (an unknown type, or bytes of
// another count) is read as one big-endian number, 0 when that does not fit a
// signed 32-bit value.
qint64 RegRawValue(RegType eType, const QByteArray& baBytes);

// The value a register pattern, held as a signed 32-bit number (as requests
// carry it), stands for in the type: read unsigned when the type's range
// reaches above 2^31 - 1 (U32), else the number itself.
qint64 RegPatternValue(RegType eType, qint32 nPattern);

// Register bytes as the text of a hexadecimal type: "0x" and the value
// RegRawValue reads, in lower-case hexadecimal with four digits per register
// (01 F4 gives 0x01f4); bytes of another count than the type's, two digits per
// byte in the order given.
QString RegHexText(RegType eType, const QByteArray& baBytes);

// A type text as a file gives it, with the type parsed from it once, when the
// text is set. Records keep it where they keep the text: it reads as the text
// wherever a QString is wanted (display, files), and Type()/Info() give the
// parsed type without comparing texts again.
class RegTypeText
{
public:
    RegTypeText() = default;
    // Implicit: records are filled from the texts of their files.
    RegTypeText(const QString& strText)
        : m_strText(strText)
        , m_eType(ParseRegType(strText))
    {
    }

    const QString& Text() const { return m_strText; }
    RegType Type() const { return m_eType; }
    const RegTypeInfo& Info() const { return RegTypeInfoOf(m_eType); }
    operator const QString&() const { return m_strText; }

    bool operator==(const RegTypeText& other) const { return m_strText == other.m_strText; }
    bool operator!=(const RegTypeText& other) const { return !(*this == other); }

private:
    QString m_strText;
    RegType m_eType = RegType::Unknown;
};

#endif // REGISTERTYPE_H
