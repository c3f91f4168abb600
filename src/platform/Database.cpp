/*
 * Wraps one SQLite connection and the statements run on it. open() sets the connection's flags,
 * result codes and lock wait. Database keeps a cache of prepared statements keyed by their SQL
 * text; Query either borrows one of them (Kept::Yes, as exec() with binds does) or prepares and
 * finalizes its own. Failures are copied into the connection's lastError through recordError(),
 * and a Query that failed refuses to step again until reset(). Borrowed statements are only reset
 * and unbound when a Query ends; they are finalized when the cache overflows or the Database is
 * destroyed.
 */
#include "Database.h"

#include <sqlite3.h>

namespace hlv {

std::unique_ptr<Database> Database::open(const QString& path, Mode mode, QString* error)
{
    // NOMUTEX puts the connection in SQLite's multi-thread mode, so it must not be used by two
    // threads at once.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails, which is why its message is
    // preferred and it is still closed; closing a null handle does nothing.
    if (rc != SQLITE_OK) {
        if (error) {
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        }
        sqlite3_close(db);
        return nullptr;
    }
    // The checks below compare against SQLITE_OK, SQLITE_ROW and SQLITE_DONE, which extended
    // result codes leave unchanged.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kDefaultBusyTimeoutMs);
    return std::unique_ptr<Database>(new Database(db, path));
}

Database::Database(sqlite3* db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{}

Database::~Database()
{
    // Kept statements are finalized first so the connection is not left open waiting on them.
    for (sqlite3_stmt* statement : std::as_const(m_kept)) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(m_db);
}

sqlite3_stmt* Database::keptStatement(const QString& sql)
{
    if (sqlite3_stmt* kept = m_kept.value(sql)) {
        return kept;
    }
    // Reaching the limit drops every kept statement at once: the 65th distinct text finalizes all
    // 64, then prepares itself as the only entry.
    if (m_kept.size() >= kMaxKept) {
        for (sqlite3_stmt* statement : std::as_const(m_kept)) {
            sqlite3_finalize(statement);
        }
        m_kept.clear();
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    // PERSISTENT tells SQLite the statement will be kept a long time, and passing the byte count
    // spares it a scan for the terminator.
    if (sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
        recordError();
        sqlite3_finalize(statement);
        return nullptr;
    }
    m_kept.insert(sql, statement);
    return statement;
}

void Database::recordError()
{
    m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool Database::exec(const QString& sql, const QVariantList& binds)
{
    // Without binds, sqlite3_exec runs every statement of the text in turn; its message is
    // allocated by SQLite and must go back through sqlite3_free.
    if (binds.isEmpty()) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            m_lastError = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
            sqlite3_free(message);
            return false;
        }
        return true;
    }
    // With binds, only the first statement of the text is prepared and run.
    Query q(*this, sql, Query::Kept::Yes);
    q.bindAll(binds);
    return q.exec();
}

std::optional<QVariant> Database::scalar(const QString& sql, const QVariantList& binds)
{
    // A statement of its own, finalized on return; value() has already copied the column out by
    // then.
    Query q(*this, sql);
    q.bindAll(binds);
    // No row and a failed step both give nullopt, while a row whose column is NULL gives an
    // invalid QVariant inside the optional.
    if (!q.next()) {
        return std::nullopt;
    }
    return q.value(0);
}

bool Database::begin(bool immediate)
{
    // IMMEDIATE takes the write lock at once, so the busy wait happens here rather than at the
    // first write.
    return exec(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

bool Database::commit()
{
    return exec(QStringLiteral("COMMIT"));
}

void Database::rollback()
{
    // The outcome is not returned, but a failure still lands in lastError.
    exec(QStringLiteral("ROLLBACK"));
}

bool Database::inTransaction() const
{
    // SQLite returns to autocommit once a transaction ends, including when an error rolled it
    // back.
    return sqlite3_get_autocommit(m_db) == 0;
}

void Database::setBusyTimeout(int ms)
{
    sqlite3_busy_timeout(m_db, ms);
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Query::Query(Database& db, const QString& sql)
    : Query(db, sql, Kept::No)
{}

Query::Query(Database& db, const QString& sql, Kept kept)
    : m_db(db)
{
    if (kept == Kept::Yes) {
        m_stmt = db.keptStatement(sql);
        // Only a statement actually obtained is marked kept; a failed lookup leaves the query
        // failed, so next() and exec() return false.
        m_kept = m_stmt != nullptr;
        m_failed = m_stmt == nullptr;
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db.m_db, text.constData(), static_cast<int>(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_db.recordError();
        m_stmt = nullptr;
        m_failed = true;
    }
}

Query::~Query()
{
    // A borrowed statement is reset and unbound so the next query of the same text starts clean;
    // finalizing a null statement does nothing.
    if (m_kept) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    } else {
        sqlite3_finalize(m_stmt);
    }
}

Query& Query::bind(int index, const QVariant& value)
{
    if (!m_stmt) {
        return *this;
    }
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        // Every integer type, bool included (as 0 or 1), is bound as a 64-bit integer.
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because the local array dies at the
        // end of this block.
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        // Every other type is bound as the text QVariant::toString gives it.
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    // A failed bind, such as an index past the statement's parameters, marks the query failed;
    // later binds still run.
    if (rc != SQLITE_OK) {
        m_db.recordError();
        m_failed = true;
    }
    return *this;
}

Query& Query::bindAll(const QVariantList& values)
{
    // Values are bound by position: values[0] goes to parameter 1.
    for (int i = 0; i < values.size(); ++i) {
        bind(i + 1, values.at(i));
    }
    return *this;
}

bool Query::next()
{
    // After any failure the statement is not stepped again until reset().
    if (!m_stmt || m_failed) {
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc != SQLITE_DONE) {
        m_db.recordError();
        m_failed = true;
    }
    return false;
}

bool Query::exec()
{
    if (!m_stmt || m_failed) {
        return false;
    }
    int rc = sqlite3_step(m_stmt);
    // Rows are stepped through and dropped, so a statement that returns rows still runs to its
    // end.
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(m_stmt);
    }
    if (rc != SQLITE_DONE) {
        m_db.recordError();
        m_failed = true;
        return false;
    }
    return true;
}

void Query::reset()
{
    // Clears the failure too, but a query whose prepare failed has no statement and stays invalid.
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_failed = false;
    }
}

int Query::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Query::columnName(int column) const
{
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

QVariant Query::value(int column) const
{
    if (!m_stmt) {
        return {};
    }
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_TEXT:
        // The length is read after the text, as it then gives the size of the text form just
        // produced.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    default:
        return {};
    }
}

QByteArrayView Query::rawText(int column, Kind* kind) const
{
    *kind = Kind::Null;
    if (!m_stmt) {
        return {};
    }
    // The value once, then its type and bytes straight from it: each sqlite3_column_*()
    // call looks the column up again. The type first: asking for the text converts the value.
    sqlite3_value* const value = sqlite3_column_value(m_stmt, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        *kind = Kind::Integer;
        break;
    case SQLITE_FLOAT:
        // Not turned into text: value() still gives the number.
        *kind = Kind::Float;
        return {};
    case SQLITE_TEXT:
        *kind = Kind::Text;
        break;
    case SQLITE_BLOB:
        *kind = Kind::Blob;
        return {};
    default:
        return {};
    }
    // Only integers and text reach here; for an integer SQLite builds its decimal text, so 42
    // gives a view of "42", 2 bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // A null text pointer gives an empty view while kind stays Text.
    return text ? QByteArrayView(text, sqlite3_value_bytes(value)) : QByteArrayView();
}

QByteArrayView Query::rawValue(int column, Kind* kind, qint64* integer) const
{
    *kind = Kind::Null;
    if (!m_stmt) {
        return {};
    }
    sqlite3_value* const value = sqlite3_column_value(m_stmt, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        *kind = Kind::Integer;
        *integer = sqlite3_value_int64(value);
        return {};
    case SQLITE_FLOAT:
        *kind = Kind::Float;
        return {};
    case SQLITE_TEXT: {
        *kind = Kind::Text;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return text ? QByteArrayView(text, sqlite3_value_bytes(value)) : QByteArrayView();
    }
    case SQLITE_BLOB:
        *kind = Kind::Blob;
        return {};
    default:
        return {};
    }
}

} // namespace hlv
