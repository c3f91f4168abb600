#include "store/JobLogSchema.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include "platform/Database.h"
#include "store/JobLogTable.h"

namespace hlv::joblog {

namespace {

// The tables the programs keep beside the rows: a view that reads one of them is made anew
// in a log whose view does not.
const QStringList kSideTables = {QStringLiteral("HLV_DateForms"), QStringLiteral("HLV_SubmitDays")};

struct SchemaObject
{
    QString type;
    QString name;
    QString sql;
};

QList<SchemaObject> schemaOf(Database& db, bool* ok)
{
    QList<SchemaObject> objects;
    Query query(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view') AND "
                                   "sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    while (query.next()) {
        objects.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    }
    *ok = !query.failed();
    return objects;
}

const SchemaObject* find(const QList<SchemaObject>& objects, const QString& name)
{
    for (const SchemaObject& object : objects) {
        if (object.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &object;
        }
    }
    return nullptr;
}

bool readsTable(const QString& sql, const QString& table)
{
    static const QRegularExpression forms(QStringLiteral("\\bHLV_DateForms\\b"));
    static const QRegularExpression days(QStringLiteral("\\bHLV_SubmitDays\\b"));
    return sql.contains(table == kSideTables.at(0) ? forms : days);
}

QMutex g_mutex;
// The template's tables and views, read once for each template.
QHash<QString, QList<SchemaObject>> g_templates;
// The logs whose trouble was told.
QSet<QString> g_told;

void tellOnce(const QString& path, const QString& text)
{
    {
        const QMutexLocker lock(&g_mutex);
        if (g_told.contains(path)) {
            return;
        }
        g_told.insert(path);
    }
    qWarning().noquote() << QStringLiteral("job log %1: cannot be brought up to date: %2").arg(path, text);
}

} // namespace

bool bringUpToDate(const QString& path, const QString& templatePath, const QDeadlineTimer* waitUntil)
{
    QList<SchemaObject> wanted;
    {
        const QMutexLocker lock(&g_mutex);
        wanted = g_templates.value(templatePath);
    }
    if (wanted.isEmpty()) {
        QString error;
        const std::unique_ptr<Database> model = Database::open(templatePath, Database::Mode::ReadOnly, &error);
        bool ok = model != nullptr;
        wanted = ok ? schemaOf(*model, &ok) : QList<SchemaObject>();
        if (!ok || wanted.isEmpty()) {
            tellOnce(path, QStringLiteral("the template %1 cannot be read").arg(templatePath));
            return false;
        }
        const QMutexLocker lock(&g_mutex);
        g_templates.insert(templatePath, wanted);
    }
    // Read every time: a log may be replaced by another of any age between two opens.
    QString error;
    bool ok = false;
    const std::unique_ptr<Database> db = openLog(path, waitUntil, &error);
    const QList<SchemaObject> held = db ? schemaOf(*db, &ok) : QList<SchemaObject>();
    if (!db || !ok) {
        return false; // a lock or a damaged file: the caller's own steps tell it
    }
    // What the log lacks: tables, and views it lacks or whose reading of the side tables
    // is older than the template's.
    QStringList steps;
    QSet<QString> added;
    for (const SchemaObject& object : wanted) {
        const SchemaObject* have = find(held, object.name);
        if (object.type == QLatin1String("table") && !have) {
            QString create = object.sql;
            create.replace(QRegularExpression(QStringLiteral("^CREATE TABLE ")),
                           QStringLiteral("CREATE TABLE IF NOT EXISTS "));
            steps << create;
            added.insert(object.name);
        } else if (object.type == QLatin1String("view")) {
            bool older = !have;
            for (const QString& table : kSideTables) {
                older = older || (readsTable(object.sql, table) && (!have || !readsTable(have->sql, table)));
            }
            if (have && have->type != QLatin1String("view")) {
                older = false; // a table of the operator's by that name is kept
            }
            if (older) {
                steps << QStringLiteral("DROP VIEW IF EXISTS \"%1\"").arg(object.name) << object.sql;
            }
        }
    }
    if (!steps.isEmpty()) {
        // One transaction: a program of either age sees the log as it was or as it is now.
        bool done = db->begin(true);
        for (const QString& step : std::as_const(steps)) {
            done = done && db->exec(step);
        }
        done = done && db->commit();
        if (!done) {
            const QString why = db->lastError();
            db->rollback();
            if (!lockedOut(*db)) {
                tellOnce(path, why);
            }
            return false;
        }
        qWarning().noquote() << QStringLiteral("job log %1: brought up to date (%2 added)")
                                    .arg(path,
                                         added.isEmpty()
                                             ? QStringLiteral("views")
                                             : QStringList(added.begin(), added.end()).join(QStringLiteral(", ")));
    }
    const QMutexLocker lock(&g_mutex);
    g_told.remove(path);
    return true;
}

} // namespace hlv::joblog
