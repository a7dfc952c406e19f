#pragma once
// Reading of velt.ini: a Windows INI file written by VELT's installer or by
// hand, in UTF-8 or in the Windows code page 1252.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace cribanel {

// Text of an INI file: UTF-8 when the bytes are valid UTF-8 (a leading byte
// order mark is dropped), otherwise code page 1252.
QString decodificarTextoIni(const QByteArray& bytes);

// Sections and keys are matched without regard to letter case; values are
// plain text (no escapes: backslashes stay as written). As the Windows
// profile functions do, blanks around keys and values are dropped, a value
// wrapped in a pair of matching quotes loses them, lines starting with ';'
// are comments, and the first occurrence of a section or key wins.
class ArchivoIni {
public:
    ArchivoIni() = default;
    static ArchivoIni desdeTexto(const QString& texto);
    // Reads the file; an unreadable file reads as empty.
    static ArchivoIni leer(const QString& ruta);

    QString leerTexto(const QString& seccion, const QString& clave, const QString& omision = QString()) const;
    bool tieneClave(const QString& seccion, const QString& clave) const;

private:
    QHash<QString, QHash<QString, QString>> m_secciones;  // lower-case names
};

}  // namespace cribanel
