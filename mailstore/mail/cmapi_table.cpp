/*
 * Reads rows from the held table into m_rows.
 */
#include "mailstore/mail/cmapi_table.h"

#include "mailstore/mail/mapi_error_log.h"

mapi::HRESULT CMAPITable::QueryAllRows(const mapi::PropTagArray& columns, size_t maxRows) {
    // Rows are cleared first, so after any failure Rows() is empty rather than stale.
    m_rows.clear();
    if (m_pTable == nullptr)
        return mapi::MAPI_E_INVALID_OBJECT;
    return LogMapiError(mapi::HrQueryAllRows(*m_pTable, columns, maxRows, m_rows));
}
