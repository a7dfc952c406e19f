// velt.ini reading, the date source and the directory part of a path.
#include "filter/fechas.h"
#include "filter/veltini.h"

#include <QtTest>

using namespace cribanel;

class TstConfiguracion : public QObject {
    Q_OBJECT
private slots:
    void directorio_data();
    void directorio();
    void mesAnterior_data();
    void mesAnterior();
    void separadorFormato_data();
    void separadorFormato();
    void textosFecha();
    void ini_data();
    void ini();
    void codificacion_data();
    void codificacion();
    void archivoFaltante();
};

void TstConfiguracion::directorio_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("dir");
    QTest::newRow("barra final") << "C:\\tavrin\\velt\\datos\\DB\\Servidor\\" << "C:\\tavrin\\velt\\datos\\DB\\Servidor\\";
    QTest::newRow("sin barra final: el padre") << "C:\\tavrin\\velt\\datos\\DB\\Servidor" << "C:\\tavrin\\velt\\datos\\DB\\";
    QTest::newRow("archivo dentro") << "C:\\tavrin\\velt\\datos\\DB\\Servidor\\Planteles.DB" << "C:\\tavrin\\velt\\datos\\DB\\Servidor\\";
    QTest::newRow("unidad") << "D:Planteles.DB" << "D:";
    QTest::newRow("posix") << "/srv/velt/Servidor/Planteles.DB" << "/srv/velt/Servidor/";
    // Mixed separators: the last one, a backslash, decides.
    QTest::newRow("mixta") << "C:\\velt/Servidor\\x" << "C:\\velt/Servidor\\";
    QTest::newRow("sin separador") << "Planteles.DB" << "";
    QTest::newRow("vacia") << "" << "";
}

void TstConfiguracion::directorio()
{
    QFETCH(QString, ruta);
    QFETCH(QString, dir);
    QCOMPARE(directorioDe(ruta), dir);
}

// unMesAntes clamps the day to the end of the shorter previous month: 31 March 2018 gives 28
// February, and 29 February in a leap year. January goes back to December of the year before.
void TstConfiguracion::mesAnterior_data()
{
    QTest::addColumn<QDateTime>("ahora");
    QTest::addColumn<QDate>("desde");
    const QTime t(9, 41, 7);
    QTest::newRow("31 marzo") << QDateTime(QDate(2018, 3, 31), t) << QDate(2018, 2, 28);
    QTest::newRow("31 marzo bisiesto") << QDateTime(QDate(2020, 3, 31), t) << QDate(2020, 2, 29);
    QTest::newRow("31 mayo") << QDateTime(QDate(2018, 5, 31), t) << QDate(2018, 4, 30);
    QTest::newRow("15 enero") << QDateTime(QDate(2018, 1, 15), t) << QDate(2017, 12, 15);
    QTest::newRow("1 marzo") << QDateTime(QDate(2018, 3, 1), t) << QDate(2018, 2, 1);
}

void TstConfiguracion::mesAnterior()
{
    QFETCH(QDateTime, ahora);
    QFETCH(QDate, desde);
    // The fixed clock is cleared before any comparison, because a failing QCOMPARE returns early
    // and would leave the fixed time in place for later tests.
    fechas::fijarAhora(ahora);
    const QDateTime r = fechas::unMesAntes(fechas::ahora());
    fechas::fijarAhora(QDateTime());
    QCOMPARE(r.date(), desde);
    // Only the date moves; the time of day is kept.
    QCOMPARE(r.time(), ahora.time());
}

// The separator is the first separator character in the format. Quoted text such as 'de' is
// skipped. A blank is not taken as a separator, so "/" is used instead.
void TstConfiguracion::separadorFormato_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("sep");
    QTest::newRow("es-MX") << "dd/MM/yyyy" << "/";
    QTest::newRow("de") << "dd.MM.yy" << ".";
    QTest::newRow("iso") << "yyyy-MM-dd" << "-";
    QTest::newRow("espacio: no lo lee el motor") << "d MMM yyyy" << "/";
    QTest::newRow("comillas") << "d'de'/M/yy" << "/";
}

void TstConfiguracion::separadorFormato()
{
    QFETCH(QString, formato);
    QFETCH(QString, sep);
    QCOMPARE(fechas::separadorDeFormato(formato), sep);
}

void TstConfiguracion::textosFecha()
{
    // textoSQL writes month/day/year and textoTitulo writes day, month, year, each with the
    // separator given.
    QCOMPARE(fechas::textoSQL(QDate(2018, 2, 8), "/"), QString("02/08/2018"));
    QCOMPARE(fechas::textoTitulo(QDate(2018, 2, 8), "-"), QString("08-02-2018"));
    fechas::fijarSeparador("-");
    QCOMPARE(fechas::separador(), QString("-"));
    // An empty separator drops the fixed one. The separator read afterwards must be one of the
    // three supported.
    fechas::fijarSeparador(QString());
    QVERIFY(QStringList({"/", "-", "."}).contains(fechas::separador()));
}

// Section and key names ignore letter case, and blanks around keys and values are trimmed.
// Surrounding double quotes are removed, and an '=' inside a value is kept. The first occurrence
// of a key wins, and so does the first section when one repeats, so pathdbServidor in the second
// [conf11] is not seen. A UTF-8 BOM is skipped, and lines starting with ';' are comments.
void TstConfiguracion::ini_data()
{
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("clave");
    QTest::newRow("normal") << QByteArray("[conf11]\r\npathdbServidor=C:\\tavrin\\velt\\datos\\DB\\Servidor\\\r\nclavecorta=UVHG\r\n")
                            << "C:\\tavrin\\velt\\datos\\DB\\Servidor\\" << "UVHG";
    QTest::newRow("mayusculas y blancos") << QByteArray("; VELT\n[General]\nclavecorta=NO\n[CONF11]\n  PATHDBSERVIDOR = C:\\t\\n\\x.db  \nClaveCorta= tlax\n")
                                          << "C:\\t\\n\\x.db" << "tlax";
    QTest::newRow("sin clavecorta") << QByteArray("[conf11]\npathdbServidor=/srv/velt/\n") << "/srv/velt/" << "";
    QTest::newRow("sin path") << QByteArray("[conf11]\nclavecorta=UVHG\n") << "" << "UVHG";
    QTest::newRow("valor vacio") << QByteArray("[conf11]\npathdbServidor=\nclavecorta=\n") << "" << "";
    QTest::newRow("otra seccion") << QByteArray("[conf1]\nclavecorta=UVHG\n") << "" << "";
    QTest::newRow("comillas y signo igual") << QByteArray("[conf11]\npathdbServidor=\"C:\\a=b\\\"\nclavecorta=UVHG\nclavecorta=OTRA\n")
                                            << "C:\\a=b\\" << "UVHG";
    QTest::newRow("primera seccion gana") << QByteArray("[conf11]\nclavecorta=UVHG\n[conf11]\nclavecorta=OTRA\npathdbServidor=x\\\n")
                                          << "" << "UVHG";
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[conf11]\nclavecorta=UVHG\n") << "" << "UVHG";
}

// Writes the bytes to a temporary velt.ini and reads them back. The section name is given in a
// different letter case on each call.
void TstConfiguracion::ini()
{
    QFETCH(QByteArray, contenido);
    QFETCH(QString, path);
    QFETCH(QString, clave);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("velt.ini");
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenido);
    f.close();
    const ArchivoIni ini = ArchivoIni::leer(ruta);
    QCOMPARE(ini.leerTexto("conf11", "pathdbServidor"), path);
    QCOMPARE(ini.leerTexto("Conf11", "CLAVECORTA"), clave);
}

// The same path encoded as UTF-8 and as Windows-1252, where é, ó and € are single bytes. Both must
// decode to the same text.
void TstConfiguracion::codificacion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("utf8") << QByteArray("[conf11]\npathdbServidor=C:\\Administraci\xC3\xB3n\\Xicoht\xC3\xA9ncatl\xE2\x82\xAC\\\n");
    QTest::newRow("cp1252") << QByteArray("[conf11]\npathdbServidor=C:\\Administraci\xF3n\\Xicoht\xE9ncatl\x80\\\n");
}

void TstConfiguracion::codificacion()
{
    QFETCH(QByteArray, bytes);
    const ArchivoIni ini = ArchivoIni::desdeTexto(decodificarTextoIni(bytes));
    QCOMPARE(ini.leerTexto("conf11", "pathdbServidor"), QString::fromUtf8("C:\\Administración\\Xicohténcatl€\\"));
}

void TstConfiguracion::archivoFaltante()
{
    // A missing file gives an empty configuration, and leerTexto returns the default given, or an
    // empty string when none is given.
    const ArchivoIni ini = ArchivoIni::leer("/nonexistent/velt.ini");
    QCOMPARE(ini.leerTexto("conf11", "clavecorta"), QString());
    QCOMPARE(ini.leerTexto("conf11", "clavecorta", "d"), QString("d"));
}

// No application object is created; these functions need none.
QTEST_APPLESS_MAIN(TstConfiguracion)
#include "tst_configuracion.moc"
