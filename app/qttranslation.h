#ifndef QTTRANSLATION_H
#define QTTRANSLATION_H

#include <QString>

// Installs Qt's own Chinese texts (file dialogs, OK/Cancel, context menus) in
// the application: from a folder "translations" beside the executable where a
// deployed copy brings one, else from Qt's installed translations. Returns the
// folder the catalogue came from, empty when none was found.
QString InstallQtTranslation();

#endif // QTTRANSLATION_H
