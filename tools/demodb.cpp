// make-demo-db: writes a VELT-like server directory of Paradox 7 tables with
// invented but plausible data, deterministic for a seed.
//
//   make-demo-db DIR [--campuses N] [--enrolments M] [--seed S] [--csv CSVDIR]
//                    [--password P] [--wide ROWS] [--today YYYY-MM-DD]
//
// The courses run over the three years up to today (or the --today date), some
// of them begun in the last weeks, so that the program's start-up period (the
// last month) finds rows; nothing is dated after that day except the end of the
// courses still running. The data depend only on the seed and that date.
//
// --csv also writes every table as UTF-8 CSV from the generator's own data
// (the truth tests compare against). --wide writes only DIR/Ancha.DB, one table
// of ROWS rows and 20 fields, for the reader benchmark.
#include "demodb_writer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace demodb;

namespace {

// ---------------------------------------------------------------- randomness
// splitmix64: the same sequence on every platform and standard library.
class Rng {
public:
    // Distinct seeds always give distinct starting states, because the multiplier is odd and so
    // invertible modulo 2^64.
    explicit Rng(quint64 seed) : m_s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    quint64 next()
    {
        // The state moves by a fixed step on each call, and the output is a mix of that state, so
        // the sequence depends only on the seed and on how many values were drawn before.
        quint64 z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // For n of 0 or 1 this returns 0 without drawing, so no value of the stream is used up.
    // Callers that change a count to 1 therefore also shift every later draw.
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    // Both bounds are included: between(7, 240) gives any of 234 values.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Keeps the top 53 bits and scales them into [0, 1). A p of 0 or less is never true and a p of
    // 1 or more is always true.
    bool chance(double p) { return double(next() >> 11) * (1.0 / 9007199254740992.0) < p; }
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }
    // Index by weights.
    int weighted(const std::vector<int>& w)
    {
        // Example: with weights {80, 12, 8}, r lies in 0..99. An r below 80 gives 0, 80..91 gives
        // 1 and 92..99 gives 2. If every weight is zero, r is 0, no test passes and the last index
        // comes back.
        int total = 0;
        for (int x : w)
            total += x;
        int r = below(total);
        for (size_t i = 0; i < w.size(); ++i) {
            if (r < w[i])
                return int(i);
            r -= w[i];
        }
        // Reached only when the weights sum to zero or less.
        return int(w.size()) - 1;
    }

private:
    quint64 m_s;
};

// ---------------------------------------------------------------- catalogues
struct Municipality {
    // State number, as in the CURP state table and the CEstado columns.
    int state;
    // Number of the municipality within its state; municipalityKey combines it with the state.
    int number;
    QString name;
    QString code;  // campus short code when a campus stands there
};

const std::vector<Municipality>& municipalities()
{
    // Built once, on the first call. Entries with an empty code still go into every Municipios
    // table, but they are never chosen as a campus place by writeServer.
    static const std::vector<Municipality> list = {
        {13, 28, QStringLiteral("Huejutla de Reyes"), QStringLiteral("UVHG")},
        {29, 33, QStringLiteral("Tlaxcala de Xicohténcatl"), QStringLiteral("TLAX")},
        {17, 7, QStringLiteral("Cuernavaca"), QStringLiteral("MORE")},
        {21, 114, QStringLiteral("Puebla"), QStringLiteral("PUEB")},
        {20, 67, QStringLiteral("Oaxaca de Juárez"), QStringLiteral("OAXA")},
        {30, 87, QStringLiteral("Xalapa"), QStringLiteral("XALA")},
        {13, 48, QStringLiteral("Pachuca de Soto"), QStringLiteral("PACH")},
        {13, 77, QStringLiteral("Tulancingo de Bravo"), QStringLiteral("TULA")},
        {13, 30, QStringLiteral("Ixmiquilpan"), QStringLiteral("IXMI")},
        {13, 84, QStringLiteral("Zimapán"), QStringLiteral("ZIMA")},
        {29, 5, QStringLiteral("Apizaco"), QStringLiteral("APIZ")},
        {29, 13, QStringLiteral("Huamantla"), QStringLiteral("HUAM")},
        {17, 6, QStringLiteral("Cuautla"), QStringLiteral("CUAU")},
        {17, 11, QStringLiteral("Jiutepec"), QStringLiteral("JIUT")},
        {21, 156, QStringLiteral("Tehuacán"), QStringLiteral("TEHU")},
        {21, 19, QStringLiteral("Atlixco"), QStringLiteral("ATLI")},
        {21, 174, QStringLiteral("Teziutlán"), QStringLiteral("TEZI")},
        {20, 79, QStringLiteral("Salina Cruz"), QStringLiteral("SALI")},
        {20, 43, QStringLiteral("Juchitán de Zaragoza"), QStringLiteral("JUCH")},
        {30, 193, QStringLiteral("Veracruz"), QStringLiteral("VERA")},
        {30, 39, QStringLiteral("Coatzacoalcos"), QStringLiteral("COAT")},
        {30, 44, QStringLiteral("Córdoba"), QStringLiteral("CORD")},
        {30, 118, QStringLiteral("Orizaba"), QStringLiteral("ORIZ")},
        {30, 131, QStringLiteral("Poza Rica de Hidalgo"), QStringLiteral("POZA")},
        {30, 124, QStringLiteral("Papantla"), QStringLiteral("PAPA")},
        {22, 14, QStringLiteral("Querétaro"), QStringLiteral("QUER")},
        {22, 16, QStringLiteral("San Juan del Río"), QStringLiteral("SJRI")},
        {11, 20, QStringLiteral("León"), QStringLiteral("LEON")},
        {11, 7, QStringLiteral("Celaya"), QStringLiteral("CELA")},
        {11, 17, QStringLiteral("Irapuato"), QStringLiteral("IRAP")},
        {15, 106, QStringLiteral("Toluca"), QStringLiteral("TOLU")},
        {15, 99, QStringLiteral("Texcoco"), QStringLiteral("TEXC")},
        {15, 54, QStringLiteral("Metepec"), QStringLiteral("METE")},
        {16, 53, QStringLiteral("Morelia"), QStringLiteral("MORL")},
        {16, 102, QStringLiteral("Uruapan"), QStringLiteral("URUA")},
        {16, 66, QStringLiteral("Pátzcuaro"), QStringLiteral("PATZ")},
        {31, 50, QStringLiteral("Mérida"), QStringLiteral("MERI")},
        {31, 102, QStringLiteral("Valladolid"), QStringLiteral("VALL")},
        {7, 101, QStringLiteral("Tuxtla Gutiérrez"), QStringLiteral("TUXT")},
        {7, 89, QStringLiteral("Tapachula"), QStringLiteral("TAPA")},
        {7, 78, QStringLiteral("San Cristóbal de las Casas"), QStringLiteral("SCRI")},
        {14, 39, QStringLiteral("Guadalajara"), QStringLiteral("GUAD")},
        {14, 120, QStringLiteral("Zapopan"), QStringLiteral("ZAPO")},
        {14, 67, QStringLiteral("Puerto Vallarta"), QStringLiteral("PVAL")},
        {19, 39, QStringLiteral("Monterrey"), QStringLiteral("MONT")},
        {19, 6, QStringLiteral("Apodaca"), QStringLiteral("APOD")},
        {32, 10, QStringLiteral("Fresnillo"), QStringLiteral("FRES")},
        {32, 56, QStringLiteral("Zacatecas"), QStringLiteral("ZACA")},
        {24, 28, QStringLiteral("San Luis Potosí"), QStringLiteral("SLPO")},
        {24, 13, QStringLiteral("Ciudad Valles"), QStringLiteral("CVAL")},
        {24, 20, QStringLiteral("Matehuala"), QStringLiteral("MATE")},
        {26, 30, QStringLiteral("Hermosillo"), QStringLiteral("HERM")},
        {26, 43, QStringLiteral("Nogales"), QStringLiteral("NOGA")},
        {10, 5, QStringLiteral("Durango"), QStringLiteral("DURA")},
        {10, 7, QStringLiteral("Gómez Palacio"), QStringLiteral("GOME")},
        {13, 69, QStringLiteral("Tizayuca"), QString()},
        {13, 3, QStringLiteral("Actopan"), QString()},
        {13, 76, QStringLiteral("Tula de Allende"), QString()},
        {13, 8, QStringLiteral("Apan"), QString()},
        {29, 10, QStringLiteral("Chiautempan"), QString()},
        {17, 28, QStringLiteral("Temixco"), QString()},
        {21, 132, QStringLiteral("San Martín Texmelucan"), QString()},
        {21, 140, QStringLiteral("San Pedro Cholula"), QString()},
        {30, 189, QStringLiteral("Tuxpan"), QString()},
        {20, 184, QStringLiteral("San Juan Bautista Tuxtepec"), QString()},
    };
    // Campus places, extra-campus placement and the wide table all read this one list, so
    // reordering it changes which place each campus gets.
    return list;
}

// Municipality key as VELT keeps it: state * 1000 + number (the INEGI code).
int municipalityKey(const Municipality& m) { return m.state * 1000 + m.number; }

struct Specialty {
    // key is the text Clave written where the campus keeps specialties as text; area must match a
    // key in areas(); abbrev forms the middle part of course codes.
    QString key, name, area, abbrev;
    // Course names; each becomes one Cursos row, in this order.
    std::vector<QString> courses;
};

const std::vector<std::pair<QString, QString>>& areas()
{
    // The keys here are what Especialidades.CArea refers to.
    static const std::vector<std::pair<QString, QString>> list = {
        {QStringLiteral("ADM"), QStringLiteral("Administración y contabilidad")},
        {QStringLiteral("INF"), QStringLiteral("Informática y computación")},
        {QStringLiteral("IND"), QStringLiteral("Industrial y mantenimiento")},
        {QStringLiteral("SAL"), QStringLiteral("Salud y belleza")},
        {QStringLiteral("ALI"), QStringLiteral("Alimentos y turismo")},
        {QStringLiteral("CON"), QStringLiteral("Confección y artesanías")},
    };
    return list;
}

const std::vector<Specialty>& specialties()
{
    // Order matters: when specialties are numbered, the numbers 1, 2, ... follow this list, both
    // in Especialidades and in Cursos.CEspecialidad.
    static const std::vector<Specialty> list = {
        {QStringLiteral("ADM-CONT"), QStringLiteral("Contabilidad"), QStringLiteral("ADM"), QStringLiteral("CON"),
         {QStringLiteral("Contabilidad básica"), QStringLiteral("Nómina y prestaciones"),
          QStringLiteral("Declaraciones fiscales de personas físicas")}},
        {QStringLiteral("ADM-ASIS"), QStringLiteral("Asistencia ejecutiva"), QStringLiteral("ADM"), QStringLiteral("ASI"),
         {QStringLiteral("Asistente administrativo"), QStringLiteral("Atención al cliente y ventas")}},
        {QStringLiteral("INF-OFIM"), QStringLiteral("Ofimática"), QStringLiteral("INF"), QStringLiteral("OFI"),
         {QStringLiteral("Procesador de textos"), QStringLiteral("Hoja de cálculo intermedia"),
          QStringLiteral("Presentaciones electrónicas"), QStringLiteral("Internet y correo electrónico")}},
        {QStringLiteral("INF-PROG"), QStringLiteral("Programación"), QStringLiteral("INF"), QStringLiteral("PRO"),
         {QStringLiteral("Lógica de programación"), QStringLiteral("Diseño de páginas web"),
          QStringLiteral("Bases de datos")}},
        {QStringLiteral("INF-SOPT"), QStringLiteral("Soporte técnico y redes"), QStringLiteral("INF"), QStringLiteral("RED"),
         {QStringLiteral("Ensamble y mantenimiento de computadoras"), QStringLiteral("Instalación de redes locales")}},
        {QStringLiteral("IND-ELEC"), QStringLiteral("Electricidad"), QStringLiteral("IND"), QStringLiteral("ELE"),
         {QStringLiteral("Instalaciones eléctricas residenciales"), QStringLiteral("Electricidad industrial"),
          QStringLiteral("Energía solar fotovoltaica")}},
        {QStringLiteral("IND-SOLD"), QStringLiteral("Soldadura"), QStringLiteral("IND"), QStringLiteral("SOL"),
         {QStringLiteral("Soldadura por arco eléctrico"), QStringLiteral("Soldadura MIG y TIG"),
          QStringLiteral("Pailería básica")}},
        {QStringLiteral("IND-MAUT"), QStringLiteral("Mecánica automotriz"), QStringLiteral("IND"), QStringLiteral("MEC"),
         {QStringLiteral("Afinación de motores a gasolina"), QStringLiteral("Frenos y suspensión"),
          QStringLiteral("Electricidad automotriz")}},
        {QStringLiteral("IND-REFR"), QStringLiteral("Refrigeración y aire acondicionado"), QStringLiteral("IND"),
         QStringLiteral("REF"),
         {QStringLiteral("Refrigeración doméstica"), QStringLiteral("Aire acondicionado tipo minisplit")}},
        {QStringLiteral("SAL-ESTI"), QStringLiteral("Estilismo y bienestar personal"), QStringLiteral("SAL"),
         QStringLiteral("EST"),
         {QStringLiteral("Corte de cabello"), QStringLiteral("Colorimetría"), QStringLiteral("Maquillaje profesional"),
          QStringLiteral("Uñas acrílicas y manicura")}},
        {QStringLiteral("SAL-ENFE"), QStringLiteral("Auxiliar de enfermería"), QStringLiteral("SAL"), QStringLiteral("ENF"),
         {QStringLiteral("Primeros auxilios"), QStringLiteral("Cuidado del adulto mayor")}},
        {QStringLiteral("ALI-COCI"), QStringLiteral("Cocina"), QStringLiteral("ALI"), QStringLiteral("COC"),
         {QStringLiteral("Cocina mexicana tradicional"), QStringLiteral("Cocina internacional"),
          QStringLiteral("Conservas y encurtidos")}},
        {QStringLiteral("ALI-REPO"), QStringLiteral("Repostería y panadería"), QStringLiteral("ALI"), QStringLiteral("REP"),
         {QStringLiteral("Panadería básica"), QStringLiteral("Repostería fina"), QStringLiteral("Chocolatería")}},
        {QStringLiteral("ALI-HOTE"), QStringLiteral("Hotelería"), QStringLiteral("ALI"), QStringLiteral("HOT"),
         {QStringLiteral("Recepción hotelera"), QStringLiteral("Servicio de meseros y bar")}},
        {QStringLiteral("CON-CORT"), QStringLiteral("Corte y confección"), QStringLiteral("CON"), QStringLiteral("COR"),
         {QStringLiteral("Confección de ropa para dama"), QStringLiteral("Bordado a máquina"),
          QStringLiteral("Patronaje industrial")}},
        {QStringLiteral("CON-ARTE"), QStringLiteral("Artesanías"), QStringLiteral("CON"), QStringLiteral("ART"),
         {QStringLiteral("Bisutería"), QStringLiteral("Cartonería y papel maché"), QStringLiteral("Alfarería")}},
        {QStringLiteral("CON-CARP"), QStringLiteral("Carpintería"), QStringLiteral("CON"), QStringLiteral("CAR"),
         {QStringLiteral("Carpintería básica"), QStringLiteral("Fabricación de muebles de madera")}},
    };
    return list;
}

// Pools for random names; both student rows and wide-table rows draw from them with pick.
const std::vector<QString> kFemaleNames = {
    QStringLiteral("María"), QStringLiteral("Guadalupe"), QStringLiteral("Juana"), QStringLiteral("Margarita"),
    QStringLiteral("Verónica"), QStringLiteral("Leticia"), QStringLiteral("Rosa María"), QStringLiteral("Francisca"),
    QStringLiteral("Alejandra"), QStringLiteral("Patricia"), QStringLiteral("Gabriela"), QStringLiteral("Elizabeth"),
    QStringLiteral("Adriana"), QStringLiteral("Araceli"), QStringLiteral("Claudia"), QStringLiteral("Fernanda"),
    QStringLiteral("Ximena"), QStringLiteral("Valeria"), QStringLiteral("Citlali"), QStringLiteral("Itzel"),
    QStringLiteral("Nayeli"), QStringLiteral("Sofía"), QStringLiteral("Mónica"), QStringLiteral("Beatriz"),
    QStringLiteral("Ana Belén"), QStringLiteral("Martha"), QStringLiteral("Lucía"), QStringLiteral("Yesenia"),
};
const std::vector<QString> kMaleNames = {
    QStringLiteral("José"), QStringLiteral("Juan"), QStringLiteral("Miguel Ángel"), QStringLiteral("Francisco"),
    QStringLiteral("Jesús"), QStringLiteral("Alejandro"), QStringLiteral("Luis"), QStringLiteral("Pedro"),
    QStringLiteral("Ricardo"), QStringLiteral("Fernando"), QStringLiteral("Jorge"), QStringLiteral("Roberto"),
    QStringLiteral("Martín"), QStringLiteral("Raúl"), QStringLiteral("Óscar"), QStringLiteral("Sergio"),
    QStringLiteral("Iván"), QStringLiteral("Emiliano"), QStringLiteral("Santiago"), QStringLiteral("Efraín"),
    QStringLiteral("Joaquín"), QStringLiteral("Héctor"), QStringLiteral("Rubén"), QStringLiteral("Cuauhtémoc"),
};
const std::vector<QString> kSurnames = {
    QStringLiteral("Hernández"), QStringLiteral("García"), QStringLiteral("Martínez"), QStringLiteral("López"),
    QStringLiteral("González"), QStringLiteral("Pérez"), QStringLiteral("Rodríguez"), QStringLiteral("Sánchez"),
    QStringLiteral("Ramírez"), QStringLiteral("Cruz"), QStringLiteral("Flores"), QStringLiteral("Gómez"),
    QStringLiteral("Morales"), QStringLiteral("Vázquez"), QStringLiteral("Reyes"), QStringLiteral("Jiménez"),
    QStringLiteral("Torres"), QStringLiteral("Díaz"), QStringLiteral("Gutiérrez"), QStringLiteral("Ruiz"),
    QStringLiteral("Mendoza"), QStringLiteral("Aguilar"), QStringLiteral("Ortiz"), QStringLiteral("Moreno"),
    QStringLiteral("Castillo"), QStringLiteral("Romero"), QStringLiteral("Álvarez"), QStringLiteral("Méndez"),
    QStringLiteral("Chávez"), QStringLiteral("Rivera"), QStringLiteral("Juárez"), QStringLiteral("Ramos"),
    QStringLiteral("Domínguez"), QStringLiteral("Herrera"), QStringLiteral("Medina"), QStringLiteral("Castro"),
    QStringLiteral("Vargas"), QStringLiteral("Guzmán"), QStringLiteral("Velázquez"), QStringLiteral("Muñoz"),
    QStringLiteral("Rojas"), QStringLiteral("Contreras"), QStringLiteral("Salazar"), QStringLiteral("Luna"),
    QStringLiteral("Ortega"), QStringLiteral("Santiago"), QStringLiteral("Bautista"), QStringLiteral("Xochitl"),
    QStringLiteral("Peña"), QStringLiteral("Ibáñez"), QStringLiteral("Nava"), QStringLiteral("Olvera"),
};

// Two-letter state abbreviations used by the CURP, by state number.
QString curpState(int state)
{
    // Indexed by state number; any state outside 1..32 falls back to entry 0.
    static const char* const codes[] = {"NE", "AS", "BC", "BS", "CC", "CL", "CM", "CS", "CH", "DF", "DG",
                                        "GT", "GR", "HG", "JC", "MC", "MN", "MS", "NT", "NL", "OC", "PL",
                                        "QT", "QR", "SP", "SL", "SR", "TC", "TS", "TL", "VZ", "YN", "ZS"};
    // A null place is handled by the caller, which passes 13 instead.
    return QString::fromLatin1(codes[(state >= 1 && state <= 32) ? state : 0]);
}

// Decomposes accented letters and drops the combining marks, then upper-cases, so "Gómez" becomes
// "GOMEZ".
QString plainUpper(const QString& s)
{
    QString out = s.normalized(QString::NormalizationForm_D).toUpper();
    QString r;
    for (QChar c : out) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        r.append(c == QChar(u'Ñ') ? QChar(u'X') : c);
    }
    return r;
}

QString firstInnerVowel(const QString& s)
{
    // Starts at index 1 so the first letter is skipped: "HERNANDEZ" gives "E". A name with no
    // later vowel gives "X".
    for (int i = 1; i < s.size(); ++i)
        if (QStringLiteral("AEIOU").contains(s.at(i)))
            return QString(s.at(i));
    return QStringLiteral("X");
}

QString innerConsonant(const QString& s)
{
    // Like firstInnerVowel but for the first later letter that is not a vowel; spaces and other
    // non-letters are passed over, so "ROSA MARIA" gives "S" and "HERNANDEZ" gives "R".
    for (int i = 1; i < s.size(); ++i)
        if (s.at(i).isLetter() && !QStringLiteral("AEIOU").contains(s.at(i)))
            return QString(s.at(i));
    return QStringLiteral("X");
}

// ---------------------------------------------------------------- output
const char kDigits36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class CsvWriter {
public:
    // The header row is built at once but only reaches the file when the buffer is flushed.
    CsvWriter(const QString& path, const std::vector<Column>& cols) : m_file(path), m_cols(cols)
    {
        // Truncate means an existing CSV of the same name is replaced.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(QStringLiteral("No se pudo escribir \"%1\"").arg(path).toStdString());
        QStringList names;
        for (const Column& c : cols)
            names << quoted(c.name);
        // Lines end in CRLF, header included.
        m_buf = names.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    ~CsvWriter() { flush(true); }

    // Values are written in the order of the row; a null (a Value holding none of the handled
    // types) matches no branch and leaves an empty field between the commas.
    void add(const std::vector<Value>& row)
    {
        QString line;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                line += QLatin1Char(',');
            const Value& v = row[i];
            if (const auto* s = std::get_if<QString>(&v))
                line += quoted(*s);
            else if (const auto* n = std::get_if<qint64>(&v))
                line += QString::number(*n);
            else if (const auto* d = std::get_if<double>(&v))
                line += QString::number(*d, 'g', 15);
            else if (const auto* dt = std::get_if<QDate>(&v))
                line += dt->toString(Qt::ISODate);
            else if (const auto* b = std::get_if<bool>(&v))
                line += *b ? QStringLiteral("true") : QStringLiteral("false");
        }
        m_buf += line.toUtf8();
        m_buf += "\r\n";
        // Writes only once the buffer reaches 64 KiB; smaller tables reach the disk in the
        // destructor.
        flush(false);
    }

private:
    static QString quoted(const QString& s)
    {
        // Text is quoted only when it holds a comma, a quote or a line break; inner quotes are
        // doubled, so a"b becomes "a""b".
        if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))
            && !s.contains(QLatin1Char('\r')))
            return s;
        QString q = s;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    }
    void flush(bool all)
    {
        // With all set, whatever is buffered is written, even an empty buffer.
        if (m_buf.size() < (1 << 16) && !all)
            return;
        // A short write is treated as failure and thrown, naming the file.
        if (m_file.write(m_buf) != m_buf.size())
            throw std::runtime_error(QStringLiteral("No se pudo escribir \"%1\"").arg(m_file.fileName()).toStdString());
        m_buf.clear();
    }

    QFile m_file;
    std::vector<Column> m_cols;
    QByteArray m_buf;
};

// One table being written: the .DB and, with --csv, its CSV twin. Text values
// are cut to the field size and empty text is stored as NULL (Paradox keeps
// no difference), so both files hold the same values.
class TableOut {
public:
    // `expectedRows` picks a block size (4 KiB up to 32 KiB) that leaves room
    // for them within the 65535 blocks a table can have.
    TableOut(const QString& dir, const QString& csvDir, const QString& fileBase, std::vector<Column> cols,
             const QString& password, qint64 expectedRows = 0)
        : m_cols(cols)
    {
        // The directory is created here, so campus directories need not exist beforehand.
        QDir().mkpath(dir);
        // Bytes per record: Alpha fields take their size, Short 2, Long and Date 4, Logical 1, and
        // the other kinds 8.
        int recordSize = 0;
        for (const Column& c : cols)
            recordSize += c.kind == Kind::Alpha ? c.size
                          : c.kind == Kind::Short ? 2
                          : (c.kind == Kind::Long || c.kind == Kind::Date) ? 4
                          : c.kind == Kind::Logical ? 1 : 8;
        int blockKiB = 4;
        // Records per block are (block bytes - 6) / record size. For Alumnos (127 bytes) a 4 KiB
        // block holds 32 records, so 3,000,000 rows would need 93,750 blocks; at 8 KiB it holds 64
        // and needs 46,875, which is under 60000, so 8 KiB is chosen. With expectedRows 0 the loop
        // never runs.
        while (blockKiB < 32 && expectedRows / ((blockKiB * 1024 - 6) / recordSize) > 60000)
            blockKiB *= 2;
        m_db = std::make_unique<PxWriter>(dir + QLatin1Char('/') + fileBase, cols, password, blockKiB);
        if (!csvDir.isEmpty()) {
            QDir().mkpath(csvDir);
            // The CSV takes the base name without extension, so "MUNICIPIOS.DB" becomes
            // "MUNICIPIOS.csv" in the campus's CSV directory.
            const QString base = fileBase.left(fileBase.lastIndexOf(QLatin1Char('.')));
            m_csv = std::make_unique<CsvWriter>(csvDir + QLatin1Char('/') + base + QStringLiteral(".csv"), cols);
        }
    }

    void add(std::vector<Value> row)
    {
        // Applies the same changes to the row before either writer sees it, so the CSV holds
        // exactly what the .DB holds. Cutting counts QString characters.
        for (size_t i = 0; i < row.size(); ++i) {
            if (auto* s = std::get_if<QString>(&row[i])) {
                if (s->isEmpty())
                    row[i] = std::monostate();
                else if (m_cols[i].kind == Kind::Alpha && s->size() > m_cols[i].size)
                    *s = s->left(m_cols[i].size);
            }
        }
        // The row is taken by value, so these changes never reach the caller's vector.
        m_db->add(row);
        if (m_csv)
            m_csv->add(row);
    }
    // Must be called before the TableOut goes away; resetting the CSV writer runs its destructor,
    // which writes out its buffer.
    void close()
    {
        m_db->close();
        m_csv.reset();
    }

private:
    std::vector<Column> m_cols;
    std::unique_ptr<PxWriter> m_db;
    std::unique_ptr<CsvWriter> m_csv;
};

// Short builders for column lists; only Alpha takes a size, the other kinds get 0.
Column A(const char* name, int size) { return {QString::fromLatin1(name), Kind::Alpha, size}; }
Column S(const char* name) { return {QString::fromLatin1(name), Kind::Short, 0}; }
Column I(const char* name) { return {QString::fromLatin1(name), Kind::Long, 0}; }
Column N(const char* name) { return {QString::fromLatin1(name), Kind::Number, 0}; }
Column D(const char* name) { return {QString::fromLatin1(name), Kind::Date, 0}; }
Column C(const char* name) { return {QString::fromLatin1(name), Kind::Currency, 0}; }
Column L(const char* name) { return {QString::fromLatin1(name), Kind::Logical, 0}; }

// Empty text gives a default-constructed Value; TableOut also turns empty text into NULL, so both
// paths end in the same null.
Value txt(const QString& s) { return s.isEmpty() ? Value() : Value(s); }
Value num(qint64 v) { return Value(v); }

// File names in the letter case a campus uses (real Windows data mixes them).
QString styledName(const QString& camel, int style)
{
    // Only style modulo 4 counts: campus index 5 uses style 1 and gets "MUNICIPIOS.DB", index 6
    // gets "municipios.db".
    switch (style % 4) {
    case 0: return camel + QStringLiteral(".DB");
    case 1: return camel.toUpper() + QStringLiteral(".DB");
    case 2: return camel.toLower() + QStringLiteral(".db");
    default: return camel + QStringLiteral(".db");
    }
}

struct Campus {
    // Short code: the place's code for the first campuses, an extraCode beyond them. It also names
    // the campus directory.
    QString code;
    // Long key of the form state, three letters of the code, serial; Autorizaciones.COrigen and
    // CDestino refer to it.
    QString clave;
    const Municipality* place = nullptr;
    // Usually municipalityKey(*place), but writeServer breaks it on the second campus.
    int municipioKey = 0;
    // This campus's share of the enrolment total; it also sets the number of groups and students.
    qint64 enrolments = 0;
};

struct Options {
    // The password is also written to DIR/.password by main.
    QString dir, csvDir, password = QStringLiteral("tavrin7");
    int campuses = 6;
    qint64 enrolments = 12000;
    quint64 seed = 1;
    // A value of -1 means the normal server layout; zero or more selects the single wide table.
    qint64 wideRows = -1;
    // Without --today the output depends on the day the program runs.
    QDate today = QDate::currentDate();

    // The three years of data: from firstDay() to today, both included.
    QDate firstDay() const { return today.addYears(-3).addDays(1); }
    // Birth dates are drawn by age at the middle of those years.
    QDate ageReference() const { return QDate(today.year() - 1, 7, 1); }
};

// Codes for campuses beyond the named places: "X" and three letters.
QString extraCode(int i)
{
    // Digits in base 26 are inserted at position 1, so the most significant ends up first: i = 27
    // goes "XB", "XBB", "XABB".
    QString s = QStringLiteral("X");
    for (int k = 0; k < 3; ++k) {
        s.insert(1, QChar(u'A' + i % 26));
        i /= 26;
    }
    return s;
}

// Share of the groups that begin in the last weeks before the day of the data.
constexpr double kRecentGroups = 0.05;
// Upper bound, exclusive, on how many days before today a recent group starts.
constexpr int kRecentDays = 45;

// Columns whose type depends on the VELT version a campus runs. The first two
// campuses written stand on opposite sides for every column; the others take
// each side at random (per seed), so a UNION over campuses mixes types.
struct Versions {
    // Each flag picks one of two column types; false is the type in brackets.
    bool registroTexto = false;       // Alumnos.Registro, AlumnosCursos.RegistroAlumno: Alpha (else Long)
    bool escolaridadTexto = false;    // AlumnosCursos.CEscolaridad: Alpha (else Short)
    bool horasEnteras = false;        // Autorizaciones.NHoras: Short (else Number)
    bool tipoLargo = false;           // Autorizaciones.TipoCurso: Long (else Short)
    bool especialidadTexto = false;   // Especialidades.Clave, Cursos.CEspecialidad: Alpha (else Short)
};

Versions campusVersions(quint64 seed, int index)
{
    Versions v;
    // Campus 0 keeps every default, so it always holds the numeric or non-text side.
    if (index == 0)
        return v;
    if (index == 1)
        return {true, true, true, true, true};
    // A generator of its own, so the draws of writeCampus do not depend on these flags and the
    // reverse.
    Rng rng(seed * 7777777ull + quint64(index) * 104729ull + 3);
    v.registroTexto = rng.chance(0.5);
    v.escolaridadTexto = rng.chance(0.5);
    v.horasEnteras = rng.chance(0.5);
    v.tipoLargo = rng.chance(0.5);
    v.especialidadTexto = rng.chance(0.5);
    return v;
}

void writeCampus(const Options& o, const Campus& c, int index, const std::vector<Campus>& all)
{
    // Each campus has its own stream, so one campus's data does not depend on how many rows
    // earlier campuses drew. Inside a campus every table draws from this one stream in order, so
    // any added or removed draw shifts all later values of the campus.
    Rng rng(o.seed * 1000003ull + quint64(index) * 7919ull + 17);
    const QString dir = o.dir + QLatin1Char('/') + c.code;
    // CSV files go into a directory per campus, mirroring the tables' layout.
    const QString csv = o.csvDir.isEmpty() ? QString() : o.csvDir + QLatin1Char('/') + c.code;
    // The file-name letter case follows the campus index through styledName.
    const int style = index;
    const Versions ver = campusVersions(o.seed, index);
    // A student's record key as the campus keeps it: a number, or a text
    // that starts with the campus code.
    auto registro = [&](qint64 n) {
        // In text form code "UVHG" and n = 1234 give "UVHG001234"; numbers with more than six
        // digits simply grow longer.
        return ver.registroTexto ? txt(QStringLiteral("%1%2").arg(c.code).arg(n, 6, 10, QLatin1Char('0'))) : num(n);
    };
    // Shared by Alumnos; AlumnosCursos builds its own column with the same choice.
    const Column registroCol = ver.registroTexto ? A("Registro", 12) : I("Registro");

    {  // Municipios: every place of the catalogue
        TableOut t(dir, csv, styledName(QStringLiteral("Municipios"), style),
                   {S("CEstado"), S("Clave"), A("Municipio", 60)}, o.password);
        // The key in Clave is the full state-and-number key, for example 13028 for Huejutla de
        // Reyes; every key in the catalogue stays within the range of Short.
        for (const Municipality& m : municipalities())
            t.add({num(m.state), num(municipalityKey(m)), txt(m.name)});
        t.close();
    }
    {  // Areas, Especialidades
        TableOut t(dir, csv, styledName(QStringLiteral("Areas"), style), {A("Clave", 10), A("Area", 40)}, o.password);
        for (const auto& [key, name] : areas())
            t.add({txt(key), txt(name)});
        t.close();
        TableOut e(dir, csv, styledName(QStringLiteral("Especialidades"), style),
                   {ver.especialidadTexto ? A("Clave", 15) : S("Clave"), A("Especialidad", 50), A("CArea", 10)},
                   o.password);
        // Counts up with the loop, giving 1 to the first specialty; Cursos counts the same way, so
        // the numbers agree.
        qint64 n = 0;
        for (const Specialty& s : specialties())
            e.add({ver.especialidadTexto ? txt(s.key) : num(++n), txt(s.name), txt(s.area)});
        e.close();
    }

    // Cursos: course codes mostly with CCO or EBC, a few with neither or in lower case.
    struct Course {
        QString code;
        int hours;
    };
    std::vector<Course> courses;
    {
        TableOut t(dir, csv, styledName(QStringLiteral("Cursos"), style),
                   {A("Clave", 20), A("Curso", 100), ver.especialidadTexto ? A("CEspecialidad", 15) : S("CEspecialidad")},
                   o.password);
        // The first course gets serial 101; serials run on across specialties.
        int serial = 100;
        qint64 specialtyNumber = 0;
        for (const Specialty& s : specialties()) {
            ++specialtyNumber;
            for (const QString& name : s.courses) {
                ++serial;
                // Weights out of 100: 60 CCO, 28 EBC, 8 TAL and 4 the lower-case form.
                const int kind = rng.weighted({60, 28, 8, 4});
                QString prefix = kind == 0 ? QStringLiteral("CCO") : kind == 1 ? QStringLiteral("EBC")
                                 : kind == 2 ? QStringLiteral("TAL") : QStringLiteral("cco");
                // Example: "CCO-CON-101"; the lower-case kind gives "cco-con-101", with the
                // abbreviation lower-cased too.
                QString code = QStringLiteral("%1-%2-%3").arg(prefix, kind == 3 ? s.abbrev.toLower() : s.abbrev).arg(serial);
                static const std::vector<int> hours = {20, 30, 40, 60, 80, 90, 120, 150, 200, 240};
                // Hours are drawn here but not written to Cursos; they become the base of
                // Autorizaciones.NHoras. courses keeps the same order as the rows.
                courses.push_back({code, rng.pick(hours)});
                t.add({txt(code), txt(name), ver.especialidadTexto ? txt(s.key) : num(specialtyNumber)});
            }
        }
        t.close();
    }

    // Autorizaciones: groups of a course, over three years.
    struct Group {
        QString key;
        QDate start;
    };
    std::vector<Group> groups;
    {
        TableOut t(dir, csv, styledName(QStringLiteral("Autorizaciones"), style),
                   {A("Autorizacion", 10), A("CCurso", 20), D("Finicio"), D("FFin"),
                    ver.tipoLargo ? I("TipoCurso") : S("TipoCurso"), A("COrigen", 10), A("CDestino", 10),
                    ver.horasEnteras ? S("NHoras") : N("NHoras"), A("Estado", 12)},
                   o.password, std::max<qint64>(3, c.enrolments / 18 + 1));
        // Roughly one group per 18 enrolments, never fewer than 3: 2000 enrolments give 112
        // groups. The same value sizes the table's blocks above.
        const qint64 count = std::max<qint64>(3, c.enrolments / 18 + 1);
        // Serials start at a random point from 1 to 40 and then increase by one per group, so
        // group keys within a campus never repeat.
        int serial = rng.between(1, 40);
        // Which groups are recent comes from a stream of its own, so that the
        // other values do not depend on it.
        Rng recent(o.seed * 2654435761ull + quint64(index) * 40503ull + 29);
        const QDate firstDay = o.firstDay();
        static const std::vector<int> tipos = {1, 2, 4, 3, 5};
        static const std::vector<QString> estados = {QStringLiteral("TERMINADO"), QStringLiteral("ACTIVO"),
                                                     QStringLiteral("APARTADO"), QStringLiteral("CANCELADO")};
        for (qint64 i = 0; i < count; ++i) {
            // Example "UVHG-00017": four letters, a dash and five digits fill the 10 of the field.
            const QString key = QStringLiteral("%1-%2").arg(c.code).arg(serial++, 5, 10, QLatin1Char('0'));
            const Course& course = rng.pick(courses);
            const int length = rng.between(7, 240);
            // The span from firstDay to today holds about 1095 days, and length is at most 240, so
            // the offset range is always positive and the ordinary group ends on or before today.
            QDate start = firstDay.addDays(rng.below(int(firstDay.daysTo(o.today)) - length + 1));
            // The last group of a campus and a few others begin in the last
            // weeks; they may still be running.
            if (i == count - 1 || recent.chance(kRecentGroups))
                start = o.today.addDays(-recent.below(i == count - 1 ? 28 : kRecentDays));
            // Lengths run from 7 to 240 days; recent groups can therefore end after today.
            const QDate end = start.addDays(length);
            // The campus drawn may be this one, so an "other" origin can equal the own clave.
            auto other = [&] { return all[size_t(rng.below(int(all.size())))].clave; };
            const int o1 = rng.weighted({80, 12, 8});
            const int o2 = rng.weighted({70, 20, 10});
            // Some groups run a few hours more or less: half hours where the
            // column keeps fractions, whole hours where it keeps integers.
            double hours = course.hours;
            // Example: a 40-hour course with a Number column and a draw of +3 becomes 41.5; with a
            // Short column it becomes 43.
            if (rng.chance(0.1))
                hours += (ver.horasEnteras ? 1.0 : 0.5) * rng.between(1, 9) * (rng.chance(0.5) ? 1 : -1);
            // A braced list evaluates its elements left to right, so the draws for tipo, origin,
            // destination and estado always come in this order. Estado is drawn without regard to
            // the dates.
            t.add({txt(key), txt(course.code), Value(start), Value(end),
                   num(tipos[size_t(rng.weighted({40, 25, 25, 5, 5}))]),
                   o1 == 0 ? txt(c.clave) : o1 == 1 ? txt(other()) : Value(),
                   o2 == 0 ? txt(c.clave) : o2 == 1 ? txt(other()) : Value(),
                   ver.horasEnteras ? num(qint64(hours)) : Value(hours),
                   txt(estados[size_t(rng.weighted({50, 20, 15, 15}))])});
            groups.push_back({key, start});
        }
        t.close();
    }

    // Students and prospects, then enrolments.
    const qint64 students = std::max<qint64>(1, c.enrolments * 2 / 3);
    // Student s has Registro firstStudent + s and RegistroProspecto firstProspect + s, so the
    // shared offset s links Alumnos, Prospectos and AlumnosCursos.
    const qint64 firstStudent = 1000 + rng.below(5000);
    const qint64 firstProspect = 50000 + rng.below(5000);
    {
        TableOut al(dir, csv, styledName(QStringLiteral("Alumnos"), style),
                    {registroCol, A("Nombre", 40), A("APaterno", 30), A("AMaterno", 30), A("Sexo", 1),
                     D("fnacimiento"), A("CURP", 18)},
                    o.password, students);
        TableOut pr(dir, csv, styledName(QStringLiteral("Prospectos"), style),
                    {I("RegistroProspecto"), A("Nombre", 40), S("beca")}, o.password, students);
        static const std::vector<int> becas = {0, 25, 50, 100, 150, -5};
        for (qint64 s = 0; s < students; ++s) {
            const bool female = rng.chance(0.55);
            const QString name = female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames);
            const QString pat = rng.pick(kSurnames), mat = rng.pick(kSurnames);
            // Ages 12..80 in the middle of the years, most between 15 and 35.
            const int ageBand = rng.weighted({8, 55, 22, 10, 5});
            static const int lo[] = {12, 15, 36, 50, 65}, hi[] = {14, 35, 49, 64, 80};
            const int age = rng.between(lo[ageBand], hi[ageBand]);
            // Birth dates fall up to 364 days before the day of that age at ageReference.
            const QDate birth = o.ageReference().addYears(-age).addDays(-rng.below(365));
            // Out of 1000: 995 give F or M as the student's sex, 2 a lower-case "m", 2 an "X" and
            // 1 NULL.
            const int sx = rng.weighted({995, 2, 2, 1});
            const Value sexo = sx == 0 ? txt(female ? QStringLiteral("F") : QStringLiteral("M"))
                               : sx == 1 ? txt(QStringLiteral("m"))
                               : sx == 2 ? txt(QStringLiteral("X"))
                                         : Value();
            const QString up = plainUpper(pat), um = plainUpper(mat), un = plainUpper(name);
            // Eighteen characters: four letters, yyMMdd, H or M, two state letters, three
            // consonants and two random characters, the last of them a digit. It follows the drawn
            // sex and birth date even when the row stores an odd Sexo or no date.
            const QString curp = up.left(1) + firstInnerVowel(up) + um.left(1) + un.left(1)
                                 + birth.toString(QStringLiteral("yyMMdd")) + (female ? QStringLiteral("M") : QStringLiteral("H"))
                                 + curpState(c.place ? c.place->state : 13) + innerConsonant(up) + innerConsonant(um)
                                 + innerConsonant(un) + QChar::fromLatin1(kDigits36[rng.below(36)])
                                 + QChar::fromLatin1(kDigits36[rng.below(10)]);
            // About 1% of the students have no stored birth date.
            al.add({registro(firstStudent + s), txt(name), txt(pat), txt(mat), sexo,
                    rng.chance(0.01) ? Value() : Value(birth), txt(curp)});
            // About 3% of the students never got a prospect row.
            if (!rng.chance(0.03)) {
                // Indexes 0 to 5 pick from becas; index 6, weight 5 out of 100, leaves beca NULL.
                const int b = rng.weighted({70, 10, 8, 5, 1, 1, 5});
                // Enrolments still refer to the prospect numbers of the students skipped here, so
                // AlumnosCursos then points to a prospect row that does not exist.
                pr.add({num(firstProspect + s), txt(name + QLatin1Char(' ') + pat + QLatin1Char(' ') + mat),
                        b < 6 ? num(becas[size_t(b)]) : Value()});
            }
        }
        al.close();
        pr.close();
    }
    {
        TableOut t(dir, csv, styledName(QStringLiteral("AlumnosCursos"), style),
                   {ver.registroTexto ? A("RegistroAlumno", 12) : I("RegistroAlumno"), I("RegistroProspecto"),
                    A("Autorizacion", 10), A("Status", 15),
                    ver.escolaridadTexto ? A("CEscolaridad", 2) : S("CEscolaridad"), D("FInscripcion")},
                   o.password, c.enrolments);
        // The empty status becomes NULL, and "Baja" differs from "BAJA" only in case.
        static const std::vector<QString> statuses = {
            QStringLiteral("ACREDITADO"), QStringLiteral("NO ACREDITADO"), QStringLiteral("BAJA"),
            QStringLiteral("CURSO"), QStringLiteral("Baja"), QStringLiteral("PENDIENTE"), QString()};
        // Texts that are no plain number ("03", "12") stand only where the
        // column is Alpha; a Short column keeps their numbers.
        static const std::vector<QString> schooling = {
            QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QString(),
            QStringLiteral("03"), QStringLiteral("12")};
        // The first enrolments each take a different student in order; later ones repeat students
        // at random. When enrolments are fewer than 3 every student still appears, since students
        // never exceed enrolments.
        for (qint64 e = 0; e < c.enrolments; ++e) {
            // Every student once, the rest again at random.
            const qint64 s = e < students ? e : qint64(rng.next() % quint64(students));
            // Any group of the campus can be picked, whatever its Estado.
            const Group& g = rng.pick(groups);
            // Sign-up falls 0 to 20 days before the group starts and is clamped to firstDay, so no
            // date is earlier than the three years.
            const QDate signedUp = g.start.addDays(-rng.below(21));
            // Weights out of 100, in the order of statuses; the three odd values each take 1.
            const QString& status = statuses[size_t(rng.weighted({45, 15, 15, 22, 1, 1, 1}))];
            const QString& esco = schooling[size_t(rng.weighted({3, 4, 6, 12, 10, 14, 12, 10, 8, 2, 1, 1}))];
            // A Short column converts the text, so "03" is stored as 3; empty schooling stays NULL
            // either way.
            t.add({registro(firstStudent + s), num(firstProspect + s), txt(g.key), txt(status),
                   ver.escolaridadTexto || esco.isEmpty() ? txt(esco) : num(esco.toLongLong()),
                   Value(std::max(signedUp, o.firstDay()))});
        }
        t.close();
    }
}

void writeWide(const Options& o)
{
    // Draws only from the seed, not from any campus stream.
    Rng rng(o.seed);
    // Written straight into DIR, not into a campus directory; CSV, if asked for, goes straight
    // into CSVDIR.
    TableOut t(o.dir, o.csvDir, QStringLiteral("Ancha.DB"),
               {I("Id"), A("Clave", 10), A("Nombre", 40), A("APaterno", 30), A("AMaterno", 30), A("Sexo", 1),
                D("FNacimiento"), S("Edad"), S("Beca"), N("Horas"), C("Importe"), L("Activo"), D("FAlta"),
                A("Status", 15), A("Municipio", 60), S("CEstado"), I("CMunicipio"), A("Curso", 40),
                N("Calificacion"), I("Registro")},
               o.password, o.wideRows);
    static const std::vector<QString> statuses = {QStringLiteral("ACREDITADO"), QStringLiteral("NO ACREDITADO"),
                                                  QStringLiteral("BAJA"), QStringLiteral("CURSO")};
    // Every row has 20 values, one per column, in column order.
    for (qint64 i = 0; i < o.wideRows; ++i) {
        const bool female = rng.chance(0.55);
        const Municipality& m = rng.pick(municipalities());
        const Specialty& s = rng.pick(specialties());
        const int age = rng.between(12, 80);
        // Clave uses "XXXX" for places without a code, and i % 100000 makes the five digits wrap:
        // row 100042 repeats "-00042". Beca is NULL 5% of the time, otherwise 0, 25, 50, 75 or
        // 100. Importe runs from 0 to 5000.00, Calificacion from 5.0 to 10.0, FAlta from firstDay
        // over 1095 days, and Registro has seven digits.
        t.add({num(i + 1), txt(QStringLiteral("%1-%2").arg(m.code.isEmpty() ? QStringLiteral("XXXX") : m.code).arg(i % 100000, 5, 10, QLatin1Char('0'))),
               txt(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames)), txt(rng.pick(kSurnames)),
               txt(rng.pick(kSurnames)), txt(female ? QStringLiteral("F") : QStringLiteral("M")),
               rng.chance(0.02) ? Value() : Value(o.ageReference().addYears(-age).addDays(-rng.below(365))),
               num(age), rng.chance(0.05) ? Value() : num(25 * rng.below(5)), Value(double(rng.between(20, 240))),
               Value(rng.between(0, 500000) / 100.0), Value(rng.chance(0.8)),
               Value(o.firstDay().addDays(rng.below(1095))), txt(rng.pick(statuses)), txt(m.name), num(m.state),
               num(municipalityKey(m)), txt(rng.pick(s.courses)), Value(rng.between(50, 100) / 10.0),
               num(1000000 + rng.below(9000000))});
    }
    t.close();
}

void writeServer(const Options& o)
{
    // Used here for the extra campuses' places, the enrolment weights, the Planteles order and the
    // campus types, in that order.
    Rng rng(o.seed);
    std::vector<Campus> campuses;
    const auto& places = municipalities();
    std::vector<const Municipality*> named;
    // Named places keep their catalogue order, so campus i takes the i-th place that has a code.
    for (const Municipality& m : places)
        if (!m.code.isEmpty())
            named.push_back(&m);
    for (int i = 0; i < o.campuses; ++i) {
        Campus c;
        if (i < int(named.size())) {
            c.place = named[size_t(i)];
            c.code = c.place->code;
        } else {
            // Extra campuses share a place with a named campus but get their own code.
            c.place = named[size_t(rng.below(int(named.size())))];
            c.code = extraCode(i);
        }
        c.municipioKey = municipalityKey(*c.place);
        // Example: campus 0 at UVHG in state 13 gets "13UVH0001"; the field has room for nine
        // characters plus one.
        c.clave = QStringLiteral("%1%2%3").arg(c.place->state, 2, 10, QLatin1Char('0')).arg(c.code.left(3)).arg(i + 1, 4, 10, QLatin1Char('0'));
        campuses.push_back(c);
    }
    // One campus (the second) has a municipality missing from the catalogue.
    if (campuses.size() > 1)
        campuses[1].municipioKey = campuses[1].place->state * 1000 + 999;

    // Enrolments: uneven shares that add up exactly.
    std::vector<int> weights;
    for (int i = 0; i < o.campuses; ++i)
        weights.push_back(i == 0 ? 160 : rng.between(40, 140));
    long long total = 0;
    for (int w : weights)
        total += w;
    qint64 given = 0;
    for (int i = 0; i < o.campuses; ++i) {
        // Each share is rounded down: 1000 enrolments with weights 160 and 100 give 615 and 384.
        campuses[size_t(i)].enrolments = o.enrolments * weights[size_t(i)] / total;
        given += campuses[size_t(i)].enrolments;
    }
    // The rounding remainder goes to campus 0, so in the example it gets 616 and the total stays
    // exactly 1000.
    campuses[0].enrolments += o.enrolments - given;

    {  // Planteles, in a shuffled order that is not the order of Clave
        std::vector<int> order(campuses.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // Fisher-Yates shuffle from the end; every order of the campuses can come out.
        for (size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[size_t(rng.below(int(i)))]);
        // A shuffle that comes out in index order is broken by swapping the first two.
        if (std::is_sorted(order.begin(), order.end()) && order.size() > 1)
            std::swap(order[0], order[1]);
        // Planteles lives in DIR itself, next to the campus directories.
        TableOut t(o.dir, o.csvDir, QStringLiteral("Planteles.DB"),
                   {A("ClaveCorta", 4), A("Clave", 10), A("CTipo", 10), A("Nombre", 60), S("CEstado"), S("CMunicipio")},
                   o.password);
        static const std::vector<QString> tipos = {QStringLiteral("PLANTEL"), QStringLiteral("EXTENSION"),
                                                   QStringLiteral("ACC MOVIL")};
        for (int i : order) {
            const Campus& c = campuses[size_t(i)];
            t.add({txt(c.code), txt(c.clave), txt(tipos[size_t(rng.weighted({80, 12, 8}))]),
                   txt(QStringLiteral("Plantel %1").arg(c.place->name)), num(c.place->state), num(c.municipioKey)});
        }
        t.close();
    }
    // Campuses are written in index order, after Planteles; each gets the full list for its
    // other-campus draws.
    for (int i = 0; i < o.campuses; ++i)
        writeCampus(o, campuses[size_t(i)], i, campuses);
}

[[noreturn]] void usage(const QString& why)
{
    // The reason first, then the usage line, both to standard error.
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::fprintf(stderr,
                 "Uso: make-demo-db DIR [--campuses N] [--enrolments M] [--seed S] [--csv CSVDIR] "
                 "[--password P] [--wide FILAS] [--today AAAA-MM-DD]\n");
    // Exit status 2 for usage errors, separate from 1 for failures while writing.
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    // QCoreApplication gives access to the arguments through app.arguments().
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as this option's value and moves i past it, or stops with usage
        // when none is left.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                usage(QStringLiteral("Falta el valor de %1").arg(a));
            return args[++i];
        };
        // Parses the value as an integer and stops with usage when it does not parse or lies
        // outside min..max, limits included.
        auto number = [&](qint64 min, qint64 max) -> qint64 {
            const QString v = value();
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok || n < min || n > max)
                usage(QStringLiteral("Valor no válido para %1: %2 (de %3 a %4)").arg(a, v).arg(min).arg(max));
            return n;
        };
        if (a == QLatin1String("--campuses"))
            o.campuses = int(number(1, 500));
        else if (a == QLatin1String("--enrolments"))
            o.enrolments = number(0, 50000000);
        else if (a == QLatin1String("--seed"))
            o.seed = quint64(number(0, std::numeric_limits<qint64>::max()));
        else if (a == QLatin1String("--csv"))
            o.csvDir = value();
        else if (a == QLatin1String("--password"))
            o.password = value();
        else if (a == QLatin1String("--wide"))
            o.wideRows = number(0, 50000000);
        else if (a == QLatin1String("--today")) {
            const QString v = value();
            // Only the ISO form is accepted; any other form gives an invalid date and a usage
            // stop.
            o.today = QDate::fromString(v, Qt::ISODate);
            if (!o.today.isValid() || o.today.year() < 1900 || o.today.year() > 9999)
                usage(QStringLiteral("Fecha no válida para --today: %1 (AAAA-MM-DD)").arg(v));
        }
        else if (a.startsWith(QLatin1String("--")))
            usage(QStringLiteral("Opción desconocida: %1").arg(a));
        else if (o.dir.isEmpty())
            o.dir = a;
        else
            usage(QStringLiteral("Sobra el argumento %1").arg(a));
    }
    if (o.dir.isEmpty())
        usage(QStringLiteral("Falta el directorio de destino"));
    try {
        if (!QDir().mkpath(o.dir))
            throw std::runtime_error(QStringLiteral("No se pudo crear \"%1\"").arg(o.dir).toStdString());
        // The password file goes in DIR before any table, in both modes.
        QFile pw(o.dir + QStringLiteral("/.password"));
        if (!pw.open(QIODevice::WriteOnly | QIODevice::Truncate) || pw.write(o.password.toUtf8()) < 0)
            throw std::runtime_error(QStringLiteral("No se pudo escribir \"%1\"").arg(pw.fileName()).toStdString());
        pw.close();
        // --wide 0 still selects wide mode and writes an empty Ancha.DB.
        if (o.wideRows >= 0)
            writeWide(o);
        else
            writeServer(o);
    } catch (const std::exception& e) {
        // Errors thrown by the writers, such as a file that cannot be opened or a short write, end
        // here with exit status 1.
        std::fprintf(stderr, "make-demo-db: %s\n", e.what());
        return 1;
    }
    return 0;
}
