/*
 * Turns the bytes of an INI file into text, then into a two-level map with lower-cased section and
 * key names. leer accepts only a regular file, reads all of it and passes it through
 * decodificarTextoIni (UTF-8, or code page 1252 when the bytes are not valid UTF-8) and
 * desdeTexto. leerTexto and tieneClave look names up in that map, lower-casing them the same way.
 */
#include "veltini.h"

#include "engine/paradox_codepages.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace cribanel {
namespace {

QString desdeCp1252(const QByteArray& bytes)
{
    const char16_t* alto = paradox::singleByteTable(1252);  // bytes 0x80..0xFF
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 keep their value; for example 0x41 stays 'A', while byte 0x9A reads
        // entry 0x1A of the table.
        out.append(QChar(b < 0x80 ? char16_t(b) : alto[b - 0x80]));
    }
    return out;
}

QString sinComillas(const QString& v)
{
    // Only a matching pair is stripped: "abc" in quotes gives abc, while a value opened with " and
    // closed with ', or a lone quote, stays as written.
    if (v.size() >= 2) {
        const QChar a = v.front(), z = v.back();
        if ((a == u'"' || a == u'\'') && a == z)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

}  // namespace

QString decodificarTextoIni(const QByteArray& bytesIn)
{
    QByteArray bytes = bytesIn;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // One pass over the whole buffer: a single invalid byte anywhere sends all of the text to code
    // page 1252, so the two encodings are never mixed.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    if (!utf8.hasError())
        return texto;
    return desdeCp1252(bytes);
}

ArchivoIni ArchivoIni::desdeTexto(const QString& texto)
{
    ArchivoIni ini;
    QHash<QString, QString>* actual = nullptr;
    // CRLF, a lone CR and LF each end a line.
    const QStringList lineas = QString(texto).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (const QString& bruta : lineas) {
        const QString linea = bruta.trimmed();
        if (linea.isEmpty() || linea.startsWith(QLatin1Char(';')))
            continue;
        if (linea.startsWith(QLatin1Char('['))) {
            const qsizetype fin = linea.indexOf(QLatin1Char(']'));
            // A header with no closing bracket is ignored, and the lines after it still go to the
            // previous section.
            if (fin < 0)
                continue;
            // A repeated section is skipped: the first one answers, as on Windows.
            const QString nombre = linea.mid(1, fin - 1).trimmed().toLower();
            // actual becomes null for a repeated section, so its key lines are dropped by the
            // check below until the next header.
            actual = ini.m_secciones.contains(nombre) ? nullptr : &ini.m_secciones[nombre];
            continue;
        }
        if (!actual)
            continue;
        const qsizetype igual = linea.indexOf(QLatin1Char('='));
        // Drops lines with no '=' and lines starting with it, such as "=x".
        if (igual <= 0)
            continue;
        const QString clave = linea.left(igual).trimmed().toLower();
        if (clave.isEmpty() || actual->contains(clave))
            continue;
        actual->insert(clave, sinComillas(linea.mid(igual + 1).trimmed()));
    }
    return ini;
}

ArchivoIni ArchivoIni::leer(const QString& ruta)
{
    // Only a regular file: opening a pipe may wait for ever.
    if (!QFileInfo(ruta).isFile())
        return ArchivoIni();
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return ArchivoIni();
    return desdeTexto(decodificarTextoIni(f.readAll()));
}

QString ArchivoIni::leerTexto(const QString& seccion, const QString& clave, const QString& omision) const
{
    // A missing section or key gives omision.
    const auto s = m_secciones.constFind(seccion.toLower());
    if (s == m_secciones.constEnd())
        return omision;
    const auto v = s->constFind(clave.toLower());
    return v == s->constEnd() ? omision : *v;
}

bool ArchivoIni::tieneClave(const QString& seccion, const QString& clave) const
{
    const auto s = m_secciones.constFind(seccion.toLower());
    return s != m_secciones.constEnd() && s->contains(clave.toLower());
}

}  // namespace cribanel
