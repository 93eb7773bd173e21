#ifndef CLITRANSLATOR_H
#define CLITRANSLATOR_H

#include <QTranslator>

// English for servo-cli's own messages when LANG (or LC_ALL, LC_MESSAGES)
// starts with "en". Texts without an entry, and the texts the shared
// libraries produce (check reasons, exception meanings), stay Chinese.
class CliTranslator : public QTranslator
{
public:
    QString translate(const char* pContext, const char* pSource, const char* pDisambiguation,
        int n) const override;
    bool isEmpty() const override { return false; }

    // Whether the environment asks for English.
    static bool WantsEnglish();
};

#endif // CLITRANSLATOR_H
