// cribanel-sql: runs one Local SQL query through the program's engine and
// prints the result as CSV (or TSV).
//
//   cribanel-sql --db DIR [--format csv|tsv] [--password-env NAME] [SQL | -]
//   cribanel-sql --db DIR [--format csv|tsv] --table "UVHG\Alumnos"
//
// The table password comes from the environment variable
// CRIBANEL_TABLE_PASSWORD, or from the variable named by --password-env. It is
// never printed. Errors go to stderr in Spanish and the exit status is 1
// (2 for a wrong command line).
#include "engine/query.h"
#include "engine/session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QTime>

#include <cstdio>

using namespace cribanel;

namespace {

// Prints the reason and both usage forms to stderr, then returns 2. Callers can therefore write
// `return usage(...)` to exit with the command-line error status. --help reuses it only for the
// text and returns 0 itself.
int usage(const char* why)
{
    std::fprintf(stderr,
                 "%s\nUso: cribanel-sql --db DIR [--format csv|tsv] [--password-env VARIABLE] [SQL | -]\n"
                 "     cribanel-sql --db DIR [--format csv|tsv] --table \"UVHG\\Alumnos\"\n",
                 why);
    return 2;
}

// Turns one value into cell text according to its field type. Invalid or null values become an
// empty cell. Floats and currency keep up to 15 significant digits. Binary values are shown as
// their size plus the first 16 hex digits of their SHA-256, e.g. three bytes give "3 bytes
// sha256:" followed by 16 hex characters, so raw bytes never reach the output.
QString cell(const QVariant& v, FieldType t)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (t) {
    case FieldType::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Timestamp: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case FieldType::Float:
    case FieldType::Currency: return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Binary: {
        const QByteArray b = v.toByteArray();
        return QStringLiteral("%1 bytes sha256:%2")
            .arg(QString::number(b.size()),
                 QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().left(16)));
    }
    default: return v.toString();
    }
}

// Quotes only when the text holds the separator, a double quote, CR or LF, and doubles each
// embedded quote, so a"b becomes "a""b". TSV uses the same rule with tab as the separator.
QString quoted(const QString& s, QChar sep)
{
    if (!s.contains(sep) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))
        && !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString db, format = QStringLiteral("csv"), table, sql, passwordEnv = QStringLiteral("CRIBANEL_TABLE_PASSWORD");
    bool haveSql = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument by advancing i, so the loop skips it. Past the end it returns an
        // empty string. The options below treat that as missing, and they treat an explicitly
        // empty argument the same way.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                return QString();
            return args[++i];
        };
        if (a == QLatin1String("--db")) {
            db = value();
            if (db.isEmpty())
                return usage("Falta el directorio después de --db");
        } else if (a == QLatin1String("--format")) {
            format = value().toLower();
            if (format != QLatin1String("csv") && format != QLatin1String("tsv"))
                return usage("El formato debe ser csv o tsv");
        } else if (a == QLatin1String("--table")) {
            table = value();
            if (table.isEmpty())
                return usage("Falta la tabla después de --table");
        } else if (a == QLatin1String("--password-env")) {
            passwordEnv = value();
            if (passwordEnv.isEmpty())
                return usage("Falta el nombre de la variable después de --password-env");
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage("cribanel-sql: ejecuta una consulta Local SQL sobre tablas Paradox.");
            return 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            // Only arguments starting with "--" are rejected here. A lone "-" falls through as the
            // positional query and later means "read from stdin".
            return usage(qPrintable(QStringLiteral("Opción desconocida: %1").arg(a)));
        } else {
            // A second positional argument is an error rather than replacing or joining the first.
            if (haveSql)
                return usage("Sobra un argumento: dé una sola consulta");
            sql = a;
            haveSql = true;
        }
    }
    if (db.isEmpty())
        return usage("Falta --db DIR");
    if (haveSql && !table.isEmpty())
        return usage("Dé una consulta o --table, no las dos");
    // --table is turned into SELECT * with the name in double quotes, doubling any quote inside
    // it. For example, UVHG\Alumnos becomes SELECT * FROM "UVHG\Alumnos".
    if (!table.isEmpty()) {
        QString t = table;
        t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        sql = QStringLiteral("SELECT * FROM \"%1\"").arg(t);
    } else if (!haveSql || sql == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return usage("No se pudo leer la consulta de la entrada estándar");
        sql = QString::fromUtf8(in.readAll());
    }

    Session session(QStringLiteral("cribanel-sql"));
    try {
        session.open();
        // The variable name is converted to the local 8-bit encoding for the lookup. An unset or
        // empty variable adds no password, and the value is never printed.
        const QByteArray pw = qgetenv(passwordEnv.toLocal8Bit().constData());
        if (!pw.isEmpty())
            session.addPassword(QString::fromUtf8(pw));
        Query q;
        q.setSessionName(session.name());
        q.setDatabaseName(db);
        // The SQL is handed over as one string per line, split on LF.
        q.setSql(sql.split(QLatin1Char('\n')));
        q.open();

        const QChar sep = format == QLatin1String("tsv") ? QLatin1Char('\t') : QLatin1Char(',');
        QFile out;
        // If stdout can't be opened, the tool exits 1 without writing any message.
        if (!out.open(stdout, QIODevice::WriteOnly))
            return 1;
        QByteArray buf;
        QStringList header;
        for (int c = 0; c < q.fieldCount(); ++c)
            header << quoted(q.field(c).name, sep);
        buf += header.join(sep).toUtf8() + '\n';
        const int n = q.rowCount(), m = q.fieldCount();
        // Field types are collected once so the row loop doesn't fetch field metadata for every
        // cell.
        QList<FieldType> types;
        for (int c = 0; c < m; ++c)
            types << q.field(c).type;
        for (int r = 0; r < n; ++r) {
            QString line;
            for (int c = 0; c < m; ++c) {
                if (c)
                    line += sep;
                line += quoted(cell(q.value(r, c), types[c]), sep);
            }
            buf += line.toUtf8() + '\n';
            // Output is written whenever the buffer exceeds 1 MiB (1 << 20 bytes), which bounds
            // memory on large results. Whatever remains is written after the loop.
            if (buf.size() > (1 << 20)) {
                out.write(buf);
                buf.clear();
            }
        }
        out.write(buf);
        out.flush();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
