/*
 * Holds the interface language in one process-wide atomic that starts as Chinese, so plot loader
 * threads can read it without locks. The text helpers choose English only when English is selected
 * and the English text is not blank, and otherwise fall back to the Chinese text.
 */
#include "servolanguage.h"

#include <atomic>

namespace {
// Read from the loader threads of plot files as well.
std::atomic<ServoLanguage> g_language { ServoLanguage::Chinese };
} // namespace

ServoLanguage CurrentServoLanguage()
{
    return g_language.load();
}

void SetCurrentServoLanguage(ServoLanguage language)
{
    g_language.store(language);
}

QString ServoLanguageCode(ServoLanguage language)
{
    // Every value other than English maps to "zh_CN".
    return language == ServoLanguage::English ? QStringLiteral("en") : QStringLiteral("zh_CN");
}

bool ParseServoLanguageCode(const QString& strCode, ServoLanguage& language)
{
    // Surrounding blanks are ignored but case is not, so " en " is accepted and "EN" is rejected.
    const QString strKey = strCode.trimmed();
    if (strKey == QLatin1String("en")) {
        language = ServoLanguage::English;
        return true;
    }
    if (strKey == QLatin1String("zh_CN")) {
        language = ServoLanguage::Chinese;
        return true;
    }
    return false;
}

QString ServoText(const QString& strChinese, const QString& strEnglish)
{
    // An English text made only of blanks counts as missing and yields the Chinese text.
    if (CurrentServoLanguage() == ServoLanguage::English && !strEnglish.trimmed().isEmpty())
        return strEnglish;
    return strChinese;
}

QString EnglishAttr(const QString& strAttr)
{
    return strAttr + QStringLiteral("_en");
}

QString DescText(const QDomElement& element, const QString& strAttr)
{
    const QString strChinese = element.attribute(strAttr);
    // In Chinese the _en attribute is never read.
    if (CurrentServoLanguage() != ServoLanguage::English)
        return strChinese;
    return ServoText(strChinese, element.attribute(EnglishAttr(strAttr)));
}
