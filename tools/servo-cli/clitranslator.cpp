/*
 * Looks up servo-cli's own messages in a table of source-to-English pairs, built once from the
 * included list and answered only for the "servo-cli" context, and reads the locale variables to
 * decide whether English is wanted.
 */
#include "clitranslator.h"

#include <QHash>

namespace {

// Source text (UTF-8) -> English.
const QHash<QString, QString>& Table()
{
    // The table is built on first call; if a source text appears twice, the later pair wins
    // because insert replaces.
    static const QHash<QString, QString> s_table = [] {
        static const char* const kPairs[][2] = {
#include "clitranslations.inc"
        };
        QHash<QString, QString> table;
        for (const auto& pair : kPairs)
            table.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return table;
    }();
    return s_table;
}

} // namespace

QString CliTranslator::translate(
    const char* pContext, const char* pSource, const char* pDisambiguation, int n) const
{
    Q_UNUSED(pDisambiguation)
    Q_UNUSED(n)
    if (qstrcmp(pContext, "servo-cli") != 0 || !pSource)
        return QString();
    return Table().value(QString::fromUtf8(pSource));
}

bool CliTranslator::WantsEnglish()
{
    // The first of these that is set decides, as for any program.
    for (const char* pName : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const QByteArray baValue = qgetenv(pName);
        // An empty variable is skipped, so LANG=en_US.UTF-8 gives true, while LC_ALL=C decides
        // false.
        if (!baValue.isEmpty())
            return baValue.startsWith("en");
    }
    return false;
}
