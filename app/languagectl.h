#ifndef LANGUAGECTL_H
#define LANGUAGECTL_H

#include "servolanguage.h"
#include "servopaths.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

// Switches the interface between Chinese and English while the tool runs: the
// tool's catalogue (servo_en.qm; Chinese needs none, it is the source) and
// Qt's own texts for the same language. Installing or removing a catalogue
// makes Qt send every window a LanguageChange event, on which it retranslates.
class LanguageCtl : public QObject
{
    Q_OBJECT
public:
    // One per application, created on first use (after the application object).
    static LanguageCtl* GetInstance();

    // Installs the catalogues of the language and makes it current. False when
    // the tool's catalogue was not found: the interface then stays as it was.
    bool Apply(ServoLanguage language);
    ServoLanguage Current() const { return CurrentServoLanguage(); }
    // Why the last Apply failed.
    QString LastError() const { return m_strError; }

    // The choice remembered in sysConfig.ini (Language/Current); Chinese when
    // none or an unknown one is there.
    static ServoLanguage Remembered(const QString& strIniPath = ServoSettingsFile());
    static bool Remember(ServoLanguage language, const QString& strIniPath = ServoSettingsFile());

    // Folders searched for the tool's catalogue: translations/ beside the
    // executable, in the working directory, then in the installed share folder.
    static QStringList CatalogueDirs();

signals:
    void sigLanguageChanged(ServoLanguage language);

private:
    explicit LanguageCtl(QObject* parent);

    std::unique_ptr<QTranslator> m_pToolTranslator;
    std::unique_ptr<QTranslator> m_pQtTranslator;
    QString m_strError;
};

#endif // LANGUAGECTL_H
