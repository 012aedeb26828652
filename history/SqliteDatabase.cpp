#include "SqliteDatabase.h"

CSqliteDatabase::CSqliteDatabase(const std::filesystem::path& file, bool create)
{
    const int flags =
        (create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE) |
        SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK)
    {
        m_error = db != nullptr && sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK
                      ? "it is a symbolic link, or a link leads to it"
                  : db != nullptr ? sqlite3_errmsg(db)
                                  : sqlite3_errstr(rc);
        sqlite3_close(db);
        return;
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
}

CSqliteDatabase::~CSqliteDatabase()
{
    sqlite3_close(m_db);
}

bool CSqliteDatabase::Execute(const char* sql)
{
    if (m_db == nullptr)
    {
        return false;
    }
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK)
    {
        m_error = message != nullptr ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

void CSqliteDatabase::SetError(const std::string& what)
{
    m_error = what;
}

CSqliteStatement::CSqliteStatement(CSqliteDatabase& db, const char* sql) : m_db(db)
{
    if (db.m_db == nullptr)
    {
        return;
    }
    if (sqlite3_prepare_v2(db.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
    {
        db.SetError(sqlite3_errmsg(db.m_db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

CSqliteStatement::~CSqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void CSqliteStatement::Bind(int index, const std::string& text)
{
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void CSqliteStatement::Bind(int index, int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void CSqliteStatement::BindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
}

void CSqliteStatement::BindTextOrNull(int index, const std::string& text)
{
    if (text.empty())
    {
        BindNull(index);
    }
    else
    {
        Bind(index, text);
    }
}

bool CSqliteStatement::Step()
{
    if (m_stmt == nullptr)
    {
        m_failed = true;
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
    {
        return true;
    }
    if (rc != SQLITE_DONE)
    {
        m_failed = true;
        m_db.SetError(sqlite3_errmsg(m_db.m_db));
    }
    return false;
}

bool CSqliteStatement::Run()
{
    while (Step())
    {
    }
    return !m_failed;
}

void CSqliteStatement::Reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_failed = false;
}

bool CSqliteStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int64_t CSqliteStatement::Integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

void CSqliteStatement::Text(int column, std::string& into) const
{
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (text == nullptr)
    {
        into.clear();
    }
    else
    {
        into.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    }
}
