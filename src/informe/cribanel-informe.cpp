// cribanel-informe: the monthly report without windows. The command line
// picks the campuses, the period and the filter options; the report goes
// through the same query generator, engine, "Resumir" and writers as the
// windows.
#include "informe/argumentos.h"
#include "informe/corrida.h"
#include "informe/libroinforme.h"
#include "informe/pdfinforme.h"

#include "engine/types.h"
#include "filter/fechas.h"
#include "filter/veltini.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace cribanel;

namespace {

// Decides whether the \r-rewritten progress line is shown. Redirected output never receives it.
bool stderrEsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void escribir(std::FILE* f, const QString& texto)
{
    // Text is sent in the local 8-bit encoding and flushed at once, so each \r rewrite appears
    // immediately and stays in order with the error messages.
    const QByteArray b = texto.toLocal8Bit();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fflush(f);
}

// One line of progress, rewritten in place; only on a terminal.
class Progreso {
public:
    Progreso() : m_activo(stderrEsTerminal()) {}
    ~Progreso() { terminar(); }
    void mostrar(const QString& texto)
    {
        // Repeating the same text writes nothing.
        if (!m_activo || texto == m_ultimo)
            return;
        m_ultimo = texto;
        // The line is padded to the previous width, so a shorter text covers what remains of a
        // longer one. For example, a 21-character "Escribiendo a.xlsx..." after a 32-character
        // line is padded with 11 spaces.
        const QString linea = texto.leftJustified(std::max(m_ancho, int(texto.size())));
        m_ancho = int(texto.size());
        escribir(stderr, QLatin1Char('\r') + linea);
    }
    void terminar()
    {
        // Blanks the line and returns to its start, so the next message begins in column one.
        // Resetting the width makes a second call, such as the one in the destructor, write
        // nothing.
        if (m_activo && m_ancho > 0)
            escribir(stderr, QLatin1Char('\r') + QString(m_ancho, QLatin1Char(' ')) + QLatin1Char('\r'));
        m_ancho = 0;
        m_ultimo.clear();
    }

private:
    bool m_activo;
    int m_ancho = 0;
    QString m_ultimo;
};

// The server database, the default campus and the password, from the
// command line or velt.ini (beside the program unless --ini names one).
void fuenteDeDatos(const ArgumentosInforme& a, PeticionInforme& p)
{
    QString passwordIni;
    // --db takes precedence: velt.ini is then not read, the default campus comes from --clave, and
    // the only password source is the environment variable.
    if (!a.db.isEmpty()) {
        p.dirServidor = a.db;
        p.claveDefault = a.clave;
    } else {
        const QString ruta = a.ini.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velt.ini"))
                                             : a.ini;
        if (!QFileInfo(ruta).isFile())
            throw Error(QStringLiteral("No se encuentra el archivo de configuración %1.").arg(QDir::toNativeSeparators(ruta)));
        const ArchivoIni ini = ArchivoIni::leer(ruta);
        p.dirServidor = directorioDe(ini.leerTexto(QStringLiteral("conf11"), QStringLiteral("pathdbServidor")));
        p.claveDefault = ini.leerTexto(QStringLiteral("conf11"), QStringLiteral("clavecorta"));
        passwordIni = ini.leerTexto(QStringLiteral("conf11"), QStringLiteral("passwordTablas"));
        // Both keys are required, and a missing or empty one is reported with the file's path in
        // native form.
        if (p.dirServidor.isEmpty() || p.claveDefault.isEmpty())
            throw Error(QStringLiteral("El archivo %1 no indica la base de datos del servidor (pathdbServidor) y la "
                                       "clave corta del plantel (clavecorta) en la sección [conf11].")
                            .arg(QDir::toNativeSeparators(ruta)));
    }
    // The environment variable wins over velt.ini, and an empty variable counts as unset.
    p.password = qEnvironmentVariable("CRIBANEL_TABLE_PASSWORD");
    if (p.password.isEmpty())
        p.password = passwordIni;
}

// Only this command's own messages go to standard error: the toolkit's
// notes (in English, about the environment) are dropped, its errors kept.
void mensajesQt(QtMsgType tipo, const QMessageLogContext&, const QString& texto)
{
    // Warnings, info and debug messages are discarded, and critical and fatal ones are prefixed
    // like the command's own errors.
    if (tipo == QtCriticalMsg || tipo == QtFatalMsg)
        escribir(stderr, QStringLiteral("cribanel-informe: %1\n").arg(texto));
}

}  // namespace

int main(int argc, char** argv)
{
    // The handler is installed before QApplication is constructed, so messages produced during its
    // start-up are filtered too.
    qInstallMessageHandler(mensajesQt);
#ifndef Q_OS_WIN
    // No window is ever shown; the PDF's fonts and charts need no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    ArgumentosInforme a;
    // The program name is dropped from the arguments, and today's date anchors the default period
    // and --mes-anterior.
    const QString error = leerArgumentosInforme(app.arguments().mid(1), fechas::ahora().date(), a);
    if (!error.isEmpty()) {
        escribir(stderr, QStringLiteral("cribanel-informe: %1\nUse --help para ver las opciones.\n").arg(error));
        // The exit status is 2 for a wrong command line, 1 for a failure during the run, and 0
        // otherwise. A parse error is reported before --help is looked at.
        return 2;
    }
    if (a.ayuda) {
        escribir(stdout, ayudaInforme());
        return 0;
    }
    Progreso progreso;
    try {
        fuenteDeDatos(a, a.peticion);
        // The temporary directory is declared before the run, so the run and its session are
        // destroyed first while the directory still exists. QTemporaryDir then deletes the
        // directory.
        QTemporaryDir trabajo;
        if (!trabajo.isValid())
            throw Error(QStringLiteral("No se pudo crear una carpeta temporal: %1").arg(trabajo.errorString()));
        CorridaInforme corrida(trabajo.path());
        progreso.mostrar(QStringLiteral("Consultando los alumnos..."));
        corrida.consultar(a.peticion);
        corrida.resumir([&progreso](int n, int total) {
            // Progress is shown only when the total is known, and only every 1000th row and at the
            // last row, to keep terminal writes rare.
            if (total > 0 && (n % 1000 == 0 || n == total))
                progreso.mostrar(QStringLiteral("Resumiendo: %1 de %2 alumnos").arg(n).arg(total));
        });
        progreso.mostrar(QStringLiteral("Escribiendo %1...").arg(QDir::toNativeSeparators(a.salida)));
        // The row source reads the open student query and must outlive c, which holds only its raw
        // pointer, until both writers have finished.
        const std::unique_ptr<RowSource> alumnos = filasTabla(corrida.alumnos());
        ContenidoInforme c{corrida.titulo(), fechas::ahora().date(), alumnos.get(), corrida.tablas()};
        // The workbook is always written, while the PDF is written only when --pdf names a file.
        escribirLibroInforme(c, a.salida);
        if (!a.pdf.isEmpty()) {
            progreso.mostrar(QStringLiteral("Escribiendo %1...").arg(QDir::toNativeSeparators(a.pdf)));
            escribirPdfInforme(c, a.pdf);
        }
        progreso.terminar();
    } catch (const Error& e) {
        progreso.terminar();
        escribir(stderr, QStringLiteral("cribanel-informe: %1\n").arg(e.message()));
        return 1;
    } catch (const std::exception& e) {
        progreso.terminar();
        escribir(stderr, QStringLiteral("cribanel-informe: error inesperado: %1\n").arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
    return 0;
}
