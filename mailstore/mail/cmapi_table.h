// A table of the store and the rows last read from it. Owns both. One thread at a time.
#pragma once

#include <memory>

#include "platform/mapi/mapi_table.h"

class CMAPITable {
public:
    CMAPITable() = default;
    explicit CMAPITable(std::unique_ptr<mapi::Table> table) : m_pTable(std::move(table)) {}

    void Attach(std::unique_ptr<mapi::Table> table) {
        m_pTable = std::move(table);
        m_rows.clear();
    }
    bool IsValid() const { return m_pTable != nullptr; }

    // Reads every row (at most `maxRows` when non-zero) with `columns` into Rows().
    // MAPI_E_INVALID_OBJECT without a table; the MAPIERR line is written on failure.
    mapi::HRESULT QueryAllRows(const mapi::PropTagArray& columns, size_t maxRows = 0);
    const mapi::RowSet& Rows() const { return m_rows; }

private:
    std::unique_ptr<mapi::Table> m_pTable;
    mapi::RowSet m_rows;
};
