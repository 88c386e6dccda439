/*
 * A table holds a row count, a cursor, the current columns and a callback. QueryRows calls the
 * callback once for each row it reads, with the columns set at that moment. SeekRow keeps the
 * cursor within 0 to the row count.
 */
#include "platform/mapi/mapi_table.h"

#include <algorithm>

namespace mapi {

Table::Table(size_t rowCount, PropTagArray defaultColumns, RowSource source)
    : m_rowCount(rowCount), m_columns(std::move(defaultColumns)), m_source(std::move(source)) {}

HRESULT Table::SetColumns(const PropTagArray& columns, uint32_t) {
    if (columns.empty()) {
        return MAPI_E_INVALID_PARAMETER;
    }
    m_columns = columns;
    return S_OK;
}

HRESULT Table::GetRowCount(uint32_t, uint32_t& count) const {
    count = static_cast<uint32_t>(m_rowCount);
    return S_OK;
}

HRESULT Table::QueryRows(int32_t rowCount, uint32_t, RowSet& rows) {
    rows.clear();
    if (rowCount <= 0) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // With 10 rows, cursor 8 and rowCount 5, end is 10: two rows come back and the cursor stops at
    // 10; a further call returns none.
    const size_t end = std::min(m_rowCount, m_cursor + static_cast<size_t>(rowCount));
    rows.reserve(end - m_cursor);
    for (; m_cursor < end; ++m_cursor) {
        Row row;
        m_source(m_cursor, m_columns, row);
        rows.push_back(std::move(row));
    }
    return S_OK;
}

HRESULT Table::SeekRow(uint32_t origin, int32_t rowCount, int32_t* sought) {
    int64_t base = 0;
    switch (origin) {
        case BOOKMARK_BEGINNING:
            base = 0;
            break;
        case BOOKMARK_CURRENT:
            base = static_cast<int64_t>(m_cursor);
            break;
        case BOOKMARK_END:
            base = static_cast<int64_t>(m_rowCount);
            break;
        default:
            return MAPI_E_INVALID_BOOKMARK;
    }
    // With cursor 8 of 10 rows, BOOKMARK_CURRENT +5 lands on 10, and `sought` reports 2.
    const int64_t target = std::clamp<int64_t>(base + rowCount, 0, static_cast<int64_t>(m_rowCount));
    if (sought) {
        *sought = static_cast<int32_t>(target - base);
    }
    m_cursor = static_cast<size_t>(target);
    return S_OK;
}

HRESULT HrQueryAllRows(Table& table, const PropTagArray& columns, size_t maxRows, RowSet& rows) {
    rows.clear();
    if (!columns.empty()) {
        if (HRESULT hr = table.SetColumns(columns); FAILED(hr)) {
            return hr;
        }
    }
    // Rewinds first, so rows already read do not shorten the result.
    if (HRESULT hr = table.SeekRow(BOOKMARK_BEGINNING, 0, nullptr); FAILED(hr)) {
        return hr;
    }
    uint32_t count = 0;
    (void)table.GetRowCount(0, count);  // cannot fail
    if (maxRows != 0 && count > maxRows) {
        count = static_cast<uint32_t>(maxRows);
    }
    // QueryRows rejects a count of zero, so an empty table returns here with `rows` empty.
    if (count == 0) {
        return S_OK;
    }
    return table.QueryRows(static_cast<int32_t>(count), 0, rows);
}

}  // namespace mapi
