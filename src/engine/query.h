#pragma once
// A query in the Local SQL dialect over Paradox tables, run by the engine.
#include "dataset.h"

#include <QStringList>
#include <memory>

namespace cribanel {

class Session;

// The engine's part of Query::open(), detached from the query so that it can
// run on a worker thread: it reads the tables and runs the text, touching
// neither the query nor anything bound to it.
class QueryRun {
public:
    ~QueryRun();
    QueryRun(const QueryRun&) = delete;
    QueryRun& operator=(const QueryRun&) = delete;

    // Reads the tables and runs the text. Throws Error (Spanish message, line
    // and column where known), or Cancelled when its run is cancelled.
    // Reports "Leyendo <tabla>… i de n tablas" and "Ejecutando la consulta…".
    void execute();

private:
    friend class Query;
    QueryRun();
    struct Private;
    std::unique_ptr<Private> d;
};

class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    void setSessionName(const QString& name);
    QString sessionName() const;
    // Directory against which relative table paths resolve.
    void setDatabaseName(const QString& dir);
    QString databaseName() const;

    // Replacing the SQL closes the query and discards its result.
    void setSql(const QStringList& lines);
    QStringList sql() const;

    // Runs the text; throws Error (Spanish message, line and column where known).
    void open();
    // open() in three steps: prepare() takes the session, directory and text
    // (on the query's thread); QueryRun::execute() does the work anywhere;
    // adopt() back on the query's thread closes the query, installs the
    // result and notifies the bound controls once. `lines` replace the SQL.
    std::unique_ptr<QueryRun> prepare(const QStringList& lines) const;
    void adopt(QueryRun& run);
    void close();
    bool isOpen() const override;

    int fieldCount() const override;
    FieldDef field(int index) const override;
    int rowCount() const override;
    QVariant value(int row, int column) const override;

    // First row whose field equals `value` without regard to letter case;
    // makes it current and returns true, else leaves the cursor and returns false.
    bool locate(const QString& fieldName, const QVariant& value);
    // Bookmarks are row numbers of the current result.
    int bookmark() const { return recNo(); }
    void gotoBookmark(int bookmark) { moveTo(bookmark); }

    // The SQLite text the last open ran (for tools and tests).
    QString translatedSql() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace cribanel
