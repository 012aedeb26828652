// A small hold on SQLite: a connection that closes itself and statements with bound parameters.
// Values always travel as bound parameters, never inside the SQL text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class CSqliteStatement;

class CSqliteDatabase
{
public:
    // Opens (creating when asked) the database file, refusing a path with a symbolic link in
    // it; IsOpen() and Error() tell how it went.
    CSqliteDatabase(const std::filesystem::path& file, bool create);
    ~CSqliteDatabase();
    CSqliteDatabase(const CSqliteDatabase&) = delete;
    CSqliteDatabase& operator=(const CSqliteDatabase&) = delete;

    bool IsOpen() const { return m_db != nullptr; }
    // Runs SQL without parameters (schema, pragmas, transactions). False with Error() set.
    bool Execute(const char* sql);
    // The last error, in one line.
    const std::string& Error() const { return m_error; }
    sqlite3* Handle() const { return m_db; }

private:
    friend class CSqliteStatement;
    void SetError(const std::string& what);

    sqlite3* m_db = nullptr;
    std::string m_error;
};

class CSqliteStatement
{
public:
    // Prepares sql on db; Ok() says whether it could.
    CSqliteStatement(CSqliteDatabase& db, const char* sql);
    ~CSqliteStatement();
    CSqliteStatement(const CSqliteStatement&) = delete;
    CSqliteStatement& operator=(const CSqliteStatement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }

    // Parameters, numbered from 1. An empty optional binds NULL.
    void Bind(int index, const std::string& text);
    void Bind(int index, int64_t value);
    void BindNull(int index);
    // An empty text binds NULL.
    void BindTextOrNull(int index, const std::string& text);
    template <typename T> void Bind(int index, const std::optional<T>& value)
    {
        if (value)
        {
            Bind(index, static_cast<int64_t>(*value));
        }
        else
        {
            BindNull(index);
        }
    }

    // One step: true with a row to read, false when done or on error (then Failed()).
    bool Step();
    bool Failed() const { return m_failed; }
    // Runs a statement that returns no rows. False with the database's error set.
    bool Run();
    void Reset();

    // Columns of the current row, numbered from 0.
    bool IsNull(int column) const;
    int64_t Integer(int column) const;
    // A text column into a string that keeps its room (for rows read one after another).
    void Text(int column, std::string& into) const;

private:
    CSqliteDatabase& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_failed = false;
};
