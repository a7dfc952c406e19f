// The clipboard and the save command: dialog presets, the type-change rule,
// which rows and columns are saved, and the grid's filter row and selection.
#include "common/recordingui.h"
#include "engine/dataset.h"
#include "export_fixture.h"
#include "grid/datagrid.h"
#include "output/clipboard.h"
#include "output/export/writers.h"
#include "output/guardar.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace cribanel;
using namespace exporttest;

namespace {

// Builds a two-column table ("Letra" as text, "N" as integer) with one row per given string,
// numbered from 1 by position. For example, {"c", "a"} gives the rows ("c", 1) and ("a", 2). An
// empty list gives the captions and no rows.
TableSource letters(const QStringList& values)
{
    TableSource t;
    t.cols = {{QStringLiteral("Letra"), FieldType::Text, 0}, {QStringLiteral("N"), FieldType::Integer, 0}};
    for (int i = 0; i < values.size(); ++i)
        t.data.append({values.at(i), QVariant(qint64(i + 1))});
    return t;
}

// Rows for the save command: the view's rows and the selected ones.
struct TwoLists {
    TableSource view;
    TableSource selected;
    QList<bool> asked;
    RowsFor rowsFor()
    {
        // The lambda keeps `this`, so the TwoLists must outlive the returned RowsFor. Each call
        // returns a fresh copy of `view` or `selected`, never the member itself.
        return [this](bool todos) -> std::unique_ptr<RowSource> {
            asked.append(todos);
            return std::make_unique<TableSource>(todos ? view : selected);
        };
    }
};

// Returns an empty array when the file cannot be opened, so a missing file fails the byte
// comparisons instead of throwing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fixed table as data set, for the grid.
class FixedDataSet : public DataSet {
public:
    // Each entry is one row and is indexed first by row, then by field. The set always reports
    // itself open.
    QList<FieldDef> defs;
    QList<QVariantList> rows;
    bool isOpen() const override { return true; }
    int fieldCount() const override { return int(defs.size()); }
    FieldDef field(int index) const override { return defs.at(index); }
    int rowCount() const override { return int(rows.size()); }
    QVariant value(int row, int column) const override { return rows.at(row).at(column); }
};

}  // namespace

// Drives the clipboard functions and `guardarRegistros` through `test::RecordingUi`. Its `onSave`
// handler plays the file dialog by editing the SaveRequest in place and returning whether to
// proceed.
class ExportUiTest : public QObject {
    Q_OBJECT
private slots:
    // Captions come first. Fields are joined by tabs and lines by CRLF, with no line break after
    // the last line. A comma stays unquoted. With no rows, only the caption line remains. An empty
    // value leaves nothing before its tab.
    void clipboardText_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("two rows") << QStringList{"a", "b, c"} << "Letra\tN\r\na\t1\r\nb, c\t2";
        QTest::newRow("one row") << QStringList{"ñ"} << "Letra\tN\r\nñ\t1";
        QTest::newRow("none") << QStringList{} << "Letra\tN";
        QTest::newRow("empty value") << QStringList{""} << "Letra\tN\r\n\t1";
    }
    void clipboardText()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, text);
        QCOMPARE(cribanel::clipboardText(letters(values)), text);
    }

    void clipboardHtml()
    {
        // Markup characters in values are escaped and a newline becomes `<br>`. The three `<tr>`
        // are the caption row plus the two data rows.
        const QString html = cribanel::clipboardHtml(letters({QStringLiteral("<b>&"), QStringLiteral("x\ny")}));
        QVERIFY(html.contains(QStringLiteral("<th>Letra</th><th>N</th>")));
        QVERIFY(html.contains(QStringLiteral("<td>&lt;b&gt;&amp;</td><td>1</td>")));
        QVERIFY(html.contains(QStringLiteral("<td>x<br>y</td>")));
        QCOMPARE(html.count(QStringLiteral("<tr>")), 3);
        // `clipboardData` hands over a new QMimeData that the unique_ptr owns. Its plain text
        // equals `clipboardText` for the same rows.
        std::unique_ptr<QMimeData> data(clipboardData(letters({QStringLiteral("a")})));
        QVERIFY(data->hasText() && data->hasHtml());
        QCOMPARE(data->text(), QStringLiteral("Letra\tN\r\na\t1"));
    }

    // The index counts the dialog's types from 1 in filter order: 1 html, 2 xml, 3 xls, 4 txt, 5
    // xlsx. Indexes 0 and 6 are out of range and leave the name as it is. A name without an
    // extension gains one. Only the last path component's extension is changed, so
    // "/tmp/a.b/informe.txt" keeps its dotted folder. An empty name stays empty.
    void typeChange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("result");
        QTest::newRow("todo to html") << "todo.xls" << 1 << "todo.html";
        QTest::newRow("todo to xml") << "todo.xls" << 2 << "todo.xml";
        QTest::newRow("todo to xls") << "todo.xls" << 3 << "todo.xls";
        QTest::newRow("todo to txt") << "todo.xls" << 4 << "todo.txt";
        QTest::newRow("todo to xlsx") << "todo.xls" << 5 << "todo.xlsx";
        QTest::newRow("sele to txt") << "sele.xls" << 4 << "sele.txt";
        QTest::newRow("sele to xlsx") << "sele.xls" << 5 << "sele.xlsx";
        QTest::newRow("xlsx back to xls") << "sele.xlsx" << 3 << "sele.xls";
        QTest::newRow("no extension") << "informe" << 4 << "informe.txt";
        QTest::newRow("full path") << "/tmp/a.b/informe.txt" << 5 << "/tmp/a.b/informe.xlsx";
        QTest::newRow("index 0") << "todo.xls" << 0 << "todo.xls";
        QTest::newRow("index 6") << "todo.xls" << 6 << "todo.xls";
        QTest::newRow("empty name") << "" << 4 << "";
    }
    void typeChange()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, result);
        QCOMPARE(SaveDialog1TypeChange(name, index), result);
    }

    // Every export opens with the preset name, the five types and "Excel XLS";
    // a type change in the dialog renames; cancelling writes nothing.
    void dialogPresetAndCancel_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("todos");
        QTest::newRow("Guardar vista") << "todo.xls" << true;
        QTest::newRow("Guardar selección") << "sele.xls" << false;
    }
    void dialogPresetAndCancel()
    {
        QFETCH(QString, preset);
        QFETCH(bool, todos);
        test::RecordingUi ui;
        QTemporaryDir dir;
        TwoLists lists{letters({"a"}), letters({"b"}), {}};
        QList<SaveRequest> seen;
        // Records the request as the dialog first receives it, then picks type 4 (text) and calls
        // `onTypeChange`. It records the request again to see the rename, then cancels. The name
        // is moved into the temporary folder, so any write that ignored the cancel would land
        // there and be caught below.
        ui.onSave = [&](SaveRequest& r) {
            seen.append(r);
            r.filterIndex = 4;
            if (r.onTypeChange)
                r.onTypeChange(r);
            seen.append(r);
            r.fileName = dir.filePath(r.fileName);
            return false;  // cancel
        };
        // Two rounds show that the second export again starts from the preset name and index 3.
        // The type 4 chosen in the first round is not remembered.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(!guardarRegistros(nullptr, lists.rowsFor(), preset, todos));
            QCOMPARE(seen.size(), 2 * (round + 1));
            const SaveRequest& first = seen.at(2 * round);
            QCOMPARE(first.fileName, preset);
            QCOMPARE(first.filter, QStringLiteral("Hiper Texto HTML|*.html|XML|*.xml|Excel XLS|*.xls|"
                                                  "Texto (separado por comas)|*.txt|Excel XLSX|*.xlsx"));
            // Index 3 is "Excel XLS", the third pair of the filter string, counted from 1.
            QCOMPARE(first.filterIndex, 3);
            QCOMPARE(seen.at(2 * round + 1).fileName, QString(preset).replace(QLatin1String(".xls"), QLatin1String(".txt")));
        }
        // No rows were requested, no file was created and no message was shown, because the dialog
        // was cancelled.
        QVERIFY(lists.asked.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
        QVERIFY(ui.shown.isEmpty());
    }

    // The chosen type decides the format and the extension, whatever was typed.
    void extensionAndFormat_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("start");
        // `start` holds the bytes each format's file begins with: the compound-file signature for
        // XLS, the UTF-8 BOM and the caption line for text, the doctype for HTML, the XML
        // declaration, and the zip "PK" for XLSX.
        QTest::newRow("txt as xls") << "datos.txt" << 3 << "datos.xls" << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("none as xls") << "informe" << 3 << "informe.xls" << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("xls as txt") << "todo.xls" << 4 << "todo.txt" << QByteArray("\xEF\xBB\xBFLetra,N\r\n");
        QTest::newRow("html") << "x.xlsx" << 1 << "x.html" << QByteArray("<!DOCTYPE html>");
        QTest::newRow("xml") << "x" << 2 << "x.xml" << QByteArray("<?xml");
        QTest::newRow("xlsx") << "x.xls" << 5 << "x.xlsx" << QByteArray("PK");
    }
    void extensionAndFormat()
    {
        QFETCH(QString, typed);
        QFETCH(int, index);
        QFETCH(QString, written);
        QFETCH(QByteArray, start);
        test::RecordingUi ui;
        QTemporaryDir dir;
        TwoLists lists{letters({"a", "b"}), letters({"b"}), {}};
        ui.onSave = [&](SaveRequest& r) {
            r.fileName = dir.filePath(typed);
            r.filterIndex = index;
            return true;
        };
        QVERIFY(guardarRegistros(nullptr, lists.rowsFor(), QStringLiteral("todo.xls"), true));
        // Exactly one file exists, and it is named with the chosen type's extension. For example,
        // typed "datos.txt" with index 3 is written as "datos.xls".
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QVERIFY(readAll(dir.filePath(written)).startsWith(start));
    }

    // An index outside 1..5 makes the command return false and write nothing, even though the
    // dialog returned true.
    void indexOutOfRangeWritesNothing()
    {
        test::RecordingUi ui;
        QTemporaryDir dir;
        TwoLists lists{letters({"a"}), letters({}), {}};
        ui.onSave = [&](SaveRequest& r) {
            r.fileName = dir.filePath(QStringLiteral("x.xls"));
            r.filterIndex = 0;
            return true;
        };
        QVERIFY(!guardarRegistros(nullptr, lists.rowsFor(), QStringLiteral("todo.xls"), true));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // "Guardar vista" saves the view; "Guardar selección" the selected rows,
    // or every row when none is selected.
    void whichRows_data()
    {
        // The selected rows are saved in the order given and renumbered by `letters`: {"c", "a"}
        // gives c,1 and a,2. An empty selection must yield the same bytes as the view, all three
        // rows.
        QTest::addColumn<bool>("todos");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QByteArray>("content");
        const QByteArray all("\xEF\xBB\xBFLetra,N\r\na,1\r\nb,2\r\nc,3\r\n");
        QTest::newRow("vista") << true << QStringList{"b"} << all;
        QTest::newRow("selección") << false << QStringList{"c", "a"} << QByteArray("\xEF\xBB\xBFLetra,N\r\nc,1\r\na,2\r\n");
        QTest::newRow("selección vacía") << false << QStringList{} << all;
    }
    void whichRows()
    {
        QFETCH(bool, todos);
        QFETCH(QStringList, selected);
        QFETCH(QByteArray, content);
        test::RecordingUi ui;
        QTemporaryDir dir;
        TwoLists lists{letters({"a", "b", "c"}), letters(selected), {}};
        ui.onSave = [&](SaveRequest& r) {
            r.fileName = dir.filePath(QStringLiteral("f.txt"));
            r.filterIndex = 4;
            return true;
        };
        QVERIFY(guardarRegistros(nullptr, lists.rowsFor(), QStringLiteral("todo.xls"), todos));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("f.txt"))), content);
    }

    // The dialog asks about the name as typed; when the extension changes it
    // to that of an existing file, the command asks before replacing it.
    void askBeforeReplacing_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    // The user types "datos" with type 4. The command turns this into "datos.txt", which already
    // exists, so it asks exactly once and names the file with native separators. "No" makes the
    // call return false and keeps "antes"; "yes" overwrites the file with the export.
    void askBeforeReplacing()
    {
        QFETCH(bool, answer);
        test::RecordingUi ui;
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("datos.txt"));
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antes");
        }
        TwoLists lists{letters({"a"}), letters({}), {}};
        // The queued answer is consumed by the command's single question.
        ui.questionAnswers.enqueue(answer);
        ui.onSave = [&](SaveRequest& r) {
            r.fileName = dir.filePath(QStringLiteral("datos"));
            r.filterIndex = 4;
            return true;
        };
        QCOMPARE(guardarRegistros(nullptr, lists.rowsFor(), QStringLiteral("todo.xls"), true), answer);
        QCOMPARE(ui.texts(QStringLiteral("question")).size(), 1);
        QVERIFY(ui.texts(QStringLiteral("question")).first().contains(QDir::toNativeSeparators(existing)));
        QCOMPARE(readAll(existing), answer ? QByteArray("\xEF\xBB\xBFLetra,N\r\na,1\r\n") : QByteArray("antes"));
    }

    // Through a runner (the main window's worker, here this thread): the
    // writing says how far it got, and a cancel half-way leaves the earlier
    // file as it was and no other file; a write that is not cancelled
    // replaces it.
    void writerCancelledHalfWay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("html") << "v.html" << 1 << QByteArray("<!DOCTYPE html>");
        QTest::newRow("xml") << "v.xml" << 2 << QByteArray("<?xml");
        QTest::newRow("xls") << "v.xls" << 3 << QByteArray("\xD0\xCF\x11\xE0");
        QTest::newRow("txt") << "v.txt" << 4 << QByteArray("\xEF\xBB\xBFLetra,N\r\n");
        QTest::newRow("xlsx") << "v.xlsx" << 5 << QByteArray("PK");
    }
    void writerCancelledHalfWay()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QByteArray, start);
        test::RecordingUi ui;
        QTemporaryDir dir;
        const QString target = dir.filePath(name);
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antes");
        }
        // 5000 rows make the writer report progress more than once. The expected reports are at 0
        // and at 2000 of 5000.
        QStringList many;
        for (int i = 0; i < 5000; ++i)
            many << QStringLiteral("fila %1").arg(i);
        TwoLists lists{letters(many), letters({}), {}};
        ui.onSave = [&](SaveRequest& r) {
            r.fileName = target;
            r.filterIndex = index;
            return true;
        };
        QStringList reports;
        QList<RunOutcome> outcomes;
        bool cancelAtSecond = true;
        // Runs the work on this thread. `onReport` collects each progress text and, in the first
        // call, cancels at the second report. `scope` lives until `runHere` returns, so the whole
        // run happens under `control`. Each outcome is recorded before being passed to the
        // command's `done`.
        const RunWriter here = [&](const RunWork& work, const RunDone& done) {
            RunControl control;
            control.onReport = [&](const QString& r) {
                reports << r;
                if (cancelAtSecond && reports.size() == 2)
                    control.cancel();
            };
            RunScope scope(control);
            runHere(work, [&](const RunOutcome& o) {
                outcomes << o;
                done(o);
            });
        };
        // The command returns true because the dialog was confirmed, even though the single
        // outcome says the run was cancelled.
        QVERIFY(guardarRegistros(nullptr, lists.rowsFor(), QStringLiteral("todo.xls"), true, here));
        QCOMPARE(outcomes.size(), 1);
        QVERIFY(outcomes[0].cancelled);
        const QLocale es(QLocale::Spanish);
        // The counts are formatted with the Spanish locale, matching how the command words its
        // progress.
        QCOMPARE(reports, QStringList({QStringLiteral("Guardando el archivo… 0 de %1 registros").arg(es.toString(5000)),
                                       QStringLiteral("Guardando el archivo… %1 de %2 registros")
                                           .arg(es.toString(2000), es.toString(5000))}));
        QCOMPARE(readAll(target), QByteArray("antes"));
        // Hidden entries and folders are listed too, so a temporary or partial file left beside
        // the target would make this comparison fail.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});
        QCOMPARE(ui.texts(), QStringList());

        // Second call with the same target and no cancel. The export replaces "antes", and the
        // folder still holds just that one file.
        cancelAtSecond = false;
        QVERIFY(guardarRegistros(nullptr, lists.rowsFor(), QStringLiteral("todo.xls"), true, here));
        QCOMPARE(outcomes.size(), 2);
        QVERIFY(outcomes[1].ok());
        QVERIFY(readAll(target).startsWith(start));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});
    }

    // The target lies under folders that do not exist. `guarded` catches the failure and returns
    // false, and exactly one error text is shown.
    void writeFailureReachesCaller()
    {
        test::RecordingUi ui;
        QTemporaryDir dir;
        TwoLists lists{letters({"a"}), letters({}), {}};
        ui.onSave = [&](SaveRequest& r) {
            r.fileName = dir.filePath(QStringLiteral("no/existe/datos.xls"));
            r.filterIndex = 3;
            return true;
        };
        QVERIFY(!guarded(nullptr, [&] { guardarRegistros(nullptr, lists.rowsFor(), QStringLiteral("todo.xls"), true); }));
        QCOMPARE(ui.texts(QStringLiteral("error")).size(), 1);
        QVERIFY(ui.texts(QStringLiteral("error")).first().startsWith(QStringLiteral("No se pudo crear el archivo")));
    }

    // On a real grid: the filter row decides the rows of "Guardar vista", the
    // selection those of copy and "Guardar selección", the display order the columns.
    void onDataGrid()
    {
        FixedDataSet ds;
        ds.defs = {{QStringLiteral("Nombre"), FieldType::Text, 20},
                   {QStringLiteral("Edad"), FieldType::Integer, 0},
                   {QStringLiteral("Alta"), FieldType::Date, 0}};
        ds.rows = {{QStringLiteral("Ana"), QVariant(qint64(20)), QDate(2024, 2, 1)},
                   {QStringLiteral("Beto"), QVariant(qint64(31)), QVariant()},
                   {QStringLiteral("Carla"), QVariant(qint64(20)), QDate(2023, 12, 24)},
                   {QStringLiteral("Dora"), QVariant(qint64(45)), QDate(2022, 5, 6)}};
        DataGrid grid;
        grid.setDataSet(&ds);
        grid.createColumnsFromFields();
        grid.resize(600, 300);
        // Display order: Edad, Nombre, Alta.
        grid.tableView()->horizontalHeader()->moveSection(1, 0);
        // Filtering Edad on "20" keeps Ana and Carla, so the view has 2 of the 4 rows.
        grid.setFilterText(1, QStringLiteral("20"));
        grid.applyFiltersNow();
        QCOMPARE(grid.viewRowCount(), 2);

        test::RecordingUi ui;
        QTemporaryDir dir;
        ui.onSave = [&](SaveRequest& r) {
            r.fileName = dir.filePath(QStringLiteral("g"));
            r.filterIndex = 4;
            return true;
        };
        const QString path = dir.filePath(QStringLiteral("g.txt"));

        // The dialog answers "g" with type 4, so the file is "g.txt". Rows come from the filtered
        // view and columns in display order, with dates shown as dd/MM/yyyy.
        GuardarRegistrosDxDbGrid(nullptr, &grid, QStringLiteral("todo.xls"), true);
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF" "Edad,Nombre,Alta\r\n20,Ana,01/02/2024\r\n20,Carla,24/12/2023\r\n"));

        // Removed before each later save. Otherwise the command would find "g.txt" existing and
        // ask before replacing it, and no answer is queued.
        QFile::remove(path);
        GuardarRegistrosDxDbGrid(nullptr, &grid, QStringLiteral("sele.xls"), false);  // nothing selected: all rows
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF" "Edad,Nombre,Alta\r\n20,Ana,01/02/2024\r\n20,Carla,24/12/2023\r\n"));

        // View row 1 is Carla, the second row left by the filter.
        grid.selectViewRows({1});
        QFile::remove(path);
        GuardarRegistrosDxDbGrid(nullptr, &grid, QStringLiteral("sele.xls"), false);
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF" "Edad,Nombre,Alta\r\n20,Carla,24/12/2023\r\n"));

        QApplication::clipboard()->setText(QStringLiteral("antes"));
        copiar(nullptr);  // a tab without a grid: the clipboard keeps its contents
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("antes"));
        grid.selectViewRows({0, 1});
        copiar(&grid);
        // The clipboard holds the two selected view rows in display order, tab separated, with no
        // CRLF after the last row.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Edad\tNombre\tAlta\r\n20\tAna\t01/02/2024\r\n20\tCarla\t24/12/2023"));
        QVERIFY(QApplication::clipboard()->mimeData()->hasHtml());

        // No grid: no dialog either.
        int dialogs = 0;
        ui.onSave = [&](SaveRequest&) { ++dialogs; return false; };
        GuardarRegistrosDxDbGrid(nullptr, nullptr, QStringLiteral("todo.xls"), true);
        QCOMPARE(dialogs, 0);
    }
};

// QTEST_MAIN creates a QApplication, which the DataGrid widget and the system clipboard need.
QTEST_MAIN(ExportUiTest)
#include "export_ui_test.moc"
