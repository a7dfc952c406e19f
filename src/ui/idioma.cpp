#include "idioma.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace cribanel {

QLocale localeFechas()
{
    return QLocale(QLocale::Spanish, QLocale::Mexico);
}

QStringList carpetasTraducciones()
{
    const QString programa = QCoreApplication::applicationDirPath();
    return {programa, QDir(programa).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool instalarTraduccionesQt()
{
    // qtbase_es holds the texts of the widgets and dialogs; qt_es is the
    // catalogue windeployqt writes (or one that loads qtbase_es beside it).
    for (const QString& carpeta : carpetasTraducciones()) {
        for (const char* nombre : {"qtbase_es", "qt_es"}) {
            auto* traductor = new QTranslator(QCoreApplication::instance());
            if (traductor->load(QLatin1String(nombre), carpeta) && QCoreApplication::installTranslator(traductor))
                return true;
            delete traductor;
        }
    }
    return false;
}

}  // namespace cribanel
