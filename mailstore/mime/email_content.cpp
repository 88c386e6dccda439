/*
 * Reports a part as an attachment whenever its disposition text contains "attachment".
 */
#include "mailstore/mime/email_content.h"

bool CEmailContent::isAttachment() const {
    return m_strDisposition.find("attachment") != std::string::npos;
}
