/*
 * Resets a folder record by assigning a freshly constructed one.
 */
#include "mailstore/folders/email_folder.h"

void EMailFolder::Init() {
    *this = EMailFolder();
}
