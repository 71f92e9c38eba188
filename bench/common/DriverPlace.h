#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CachedPlace.h"

class CVXClassFactory;
class CVXDatabase;
class CVXSession;
class CVXTable;

// The driver's table over the pages of a cached place, reached in the
// integration server's calling order through the framework's class factory.
class DriverPlace {
public:
    explicit DriverPlace(const CachedPlace& place);
    ~DriverPlace();
    DriverPlace(const DriverPlace&) = delete;
    DriverPlace& operator=(const DriverPlace&) = delete;

    const CachedPlace& Place() const { return m_place; }

    // Steps 1 to 5 of the host: session, database, open, tables, the
    // table's columns. Nothing is open before; a failure ends the process.
    void Open();
    // Releases what Open made.
    void Close();
    bool IsOpen() const { return m_table != nullptr; }

    // Steps 6 to 10 of the host: a select of the key and the five fields
    // (the title sorted ascending when `sorted`) into host buffers, prepare,
    // execute, open the record set, fetch to the end, close. Rows fetched;
    // a row count, NULL count or order other than the place's ends the
    // process.
    long SelectAll(bool sorted);

    // Steps 6 to 10 of the host for one rich-text column of `table` (the
    // statement's rich-text type `richTextType`): each row's value read whole,
    // piece after piece as the host reads a long text, and handed to `each`.
    // Rows fetched; a failed row, a NULL value or a row count other than the
    // place's ends the process.
    long SelectRichText(const char* table, const char* column, int richTextType,
                        const std::function<void(const std::string&)>& each);

    // One insert of a page with the five fields through an insert statement
    // (the new key returned to the host), as a host writes one record.
    void InsertPage(std::size_t index);

private:
    const CachedPlace& m_place;
    std::unique_ptr<CVXClassFactory> m_factory;
    CVXSession* m_session = nullptr;                // released through the factory
    CVXDatabase* m_database = nullptr;              // released through the factory
    CVXTable* m_table = nullptr;                    // the database's
    std::map<std::string, CVXTable*> m_otherTables; // the database's, with their columns
};
