#ifndef SERVOLANGUAGE_H
#define SERVOLANGUAGE_H

#include <QDomElement>
#include <QString>

// The language of the interface. Chinese is the language of the sources and
// of description files; English comes from the tool's catalogue and from the
// optional English attributes of a description file.
enum class ServoLanguage
{
    Chinese,
    English,
};

ServoLanguage CurrentServoLanguage();
// Only records the choice; installing the catalogues is the application's job.
void SetCurrentServoLanguage(ServoLanguage language);

// "zh_CN" or "en", as remembered in sysConfig.ini.
QString ServoLanguageCode(ServoLanguage language);
// A remembered code; false for anything else (language left unchanged).
bool ParseServoLanguageCode(const QString& strCode, ServoLanguage& language);

// The text for the interface's language: strEnglish when the interface is in
// English and there is one, otherwise the Chinese text.
QString ServoText(const QString& strChinese, const QString& strEnglish);

// Attribute strAttr of a description element for the interface's language: in
// English its English form (strAttr + "_en", e.g. name_en, unit_en) where the
// file gives one, otherwise the attribute itself.
QString DescText(const QDomElement& element, const QString& strAttr);

// Name of the English form of an attribute ("name" -> "name_en").
QString EnglishAttr(const QString& strAttr);

#endif // SERVOLANGUAGE_H
