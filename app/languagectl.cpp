#include "languagectl.h"

#include "qttranslation.h"
#include "servolog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

LanguageCtl* LanguageCtl::GetInstance()
{
    static LanguageCtl* s_pInstance = nullptr;
    if (!s_pInstance)
        s_pInstance = new LanguageCtl(QCoreApplication::instance());
    return s_pInstance;
}

LanguageCtl::LanguageCtl(QObject* parent)
    : QObject(parent)
{
}

QStringList LanguageCtl::CatalogueDirs()
{
    return ServoCatalogueDirs();
}

bool LanguageCtl::Apply(ServoLanguage language)
{
    m_strError.clear();
    // The new catalogue is loaded before anything is removed: a missing file
    // leaves the interface whole in the language it had.
    std::unique_ptr<QTranslator> pTool;
    if (language == ServoLanguage::English) {
        const QString strFile = QStringLiteral("servo_en.qm");
        for (const QString& strDir : CatalogueDirs()) {
            auto pLoaded = std::make_unique<QTranslator>();
            if (QFileInfo(strDir + QLatin1Char('/') + strFile).isFile()
                && pLoaded->load(strFile, strDir)) {
                pTool = std::move(pLoaded);
                break;
            }
        }
        if (!pTool) {
            m_strError = QStringLiteral("%1 not found in %2")
                             .arg(strFile, CatalogueDirs().join(QStringLiteral(", ")));
            qCWarning(lcServoApp, "English interface: %s", qPrintable(m_strError));
            return false;
        }
    }
    // Qt's own texts (OK/Cancel, file dialogs). English is Qt's source language:
    // without a catalogue its texts are English already.
    auto pQt = std::make_unique<QTranslator>();
    const QLocale locale = language == ServoLanguage::English
        ? QLocale(QLocale::English, QLocale::UnitedStates)
        : QLocale(QLocale::Chinese, QLocale::China);
    if (LoadQtTranslation(*pQt, locale).isEmpty()) {
        if (language == ServoLanguage::Chinese)
            qCWarning(
                lcServoApp, "Qt's Chinese translation was not found; dialogs keep Qt's texts");
        pQt.reset();
    }

    for (const auto* pOld : { &m_pToolTranslator, &m_pQtTranslator }) {
        if (*pOld)
            QCoreApplication::removeTranslator(pOld->get());
    }
    m_pToolTranslator = std::move(pTool);
    m_pQtTranslator = std::move(pQt);
    // Set before the catalogues go in, so that windows retranslating on the
    // event already take the description texts of the new language.
    SetCurrentServoLanguage(language);
    for (const auto* pNew : { &m_pToolTranslator, &m_pQtTranslator }) {
        if (*pNew)
            QCoreApplication::installTranslator(pNew->get());
    }
    // Removing and installing have each told the windows; one more event
    // covers a switch where neither had a catalogue to move.
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    emit sigLanguageChanged(language);
    return true;
}

static QSettings* OpenIni(const QString& strIniPath)
{
    auto* pSettings = new QSettings(strIniPath, QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    pSettings->setIniCodec("UTF-8");
#endif
    return pSettings;
}

ServoLanguage LanguageCtl::Remembered(const QString& strIniPath)
{
    QScopedPointer<QSettings> pSettings(OpenIni(strIniPath));
    ServoLanguage language = ServoLanguage::Chinese;
    ParseServoLanguageCode(
        pSettings->value(QStringLiteral("Language/Current")).toString(), language);
    return language;
}

bool LanguageCtl::Remember(ServoLanguage language, const QString& strIniPath)
{
    QScopedPointer<QSettings> pSettings(OpenIni(strIniPath));
    pSettings->setValue(QStringLiteral("Language/Current"), ServoLanguageCode(language));
    pSettings->sync();
    return pSettings->status() == QSettings::NoError;
}
