// A table of rows (stores, folders, messages, recipients, attachments) with a cursor, as the
// session, folders and messages hand them out. The rows are fixed when the table is made (a
// snapshot of the listing); their values are computed when a row is read, for the columns set
// at that time, so a contents table of thousands of messages costs only what is read from it.
//
// Ownership: the caller owns the table (unique_ptr). The table keeps what it needs to compute
// its rows alive by itself, so it may outlive the folder or message it came from.
// Threads: one thread at a time, like every object of this layer.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/mapi/prop_value.h"

namespace mapi {

class Table {
public:
    // Fills `row` with one value per column (PT_ERROR values for those the row lacks).
    using RowSource = std::function<void(size_t index, const PropTagArray& columns, Row& row)>;

    Table(size_t rowCount, PropTagArray defaultColumns, RowSource source);

    // Sets the columns of the rows read from now on. S_OK; MAPI_E_INVALID_PARAMETER when empty.
    HRESULT SetColumns(const PropTagArray& columns, uint32_t flags = 0);
    const PropTagArray& columns() const { return m_columns; }

    // Number of rows of the snapshot.
    HRESULT GetRowCount(uint32_t flags, uint32_t& count) const;

    // Reads up to `rowCount` rows from the cursor and advances it. At the end `rows` is empty
    // and the result S_OK. MAPI_E_INVALID_PARAMETER when rowCount is not positive.
    HRESULT QueryRows(int32_t rowCount, uint32_t flags, RowSet& rows);

    // Moves the cursor: origin BOOKMARK_BEGINNING / _CURRENT / _END plus `rowCount`, clamped to
    // the table; `sought` (optional) receives the rows actually moved.
    HRESULT SeekRow(uint32_t origin, int32_t rowCount, int32_t* sought);

private:
    size_t m_rowCount;
    size_t m_cursor = 0;
    PropTagArray m_columns;
    RowSource m_source;
};

// Reads every row of `table` from its start with `columns` (the table's own when empty), at
// most `maxRows` of them when non-zero. The cursor ends after the last row read.
HRESULT HrQueryAllRows(Table& table, const PropTagArray& columns, size_t maxRows, RowSet& rows);

}  // namespace mapi
