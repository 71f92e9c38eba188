// QzDatabase's bridge to the procedural interface.
#include "QzDatabase.h"

#include "nSCRIVA.h"

DWORD QzDatabase::GetDatabaseHandle(int /*kind*/) const {
    return ScvDatabaseHandle(m_body);
}
